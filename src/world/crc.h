#pragma once
// File checksums and the table of resource files.
//
// Every resource file that the cache sees gets a number in `crc_manager`,
// the position of its name in the table; cache items store that number.
// Network play exchanges the table as "#net_crc" so that a joining machine
// can tell whether its copy of a file is the same as the host's.
//
// These checksums are a cheap MATCH TEST between cooperating peers: they
// detect files that differ by accident (another version of the data).  They
// are not cryptographic, trivially forged, and must never be used as an
// integrity or trust check of data from another machine.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class bFILE;

// Checksum of a memory block: a running byte sum a (mod 256) and the 32-bit
// sum b of a's values; the result is b << 8 | a.  "abc" gives 84518.
uint32_t calc_crc(const void *data, size_t length);

// Four cascaded byte sums of the whole stream (s4 << 24 | s3 << 16 | s2 << 8
// | s1).  The stream's position is restored afterwards.
uint32_t crc_file(bFILE *stream);

struct CrcedFile {
    int crc_known = 0;
    uint32_t crc = 0;
    std::string filename;
};

class CrcManager {
public:
    CrcManager() = default;
    CrcManager(const CrcManager &) = delete;
    CrcManager &operator=(const CrcManager &) = delete;

    // Index of the name (exact comparison), appended without a checksum
    // when new.
    int get_filenumber(const char *filename);
    // Index of the name (exact comparison), or -1; adds nothing.
    int find_filenumber(const char *filename) const;
    // The name of a file number; a bad number fails the internal check.
    const char *get_filename(int filenumber) const;
    // The checksum; when it is not known yet returns 0 with failed = 1.
    uint32_t get_crc(int filenumber, int &failed) const;
    void set_crc(int filenumber, uint32_t crc);

    // Reads a "#net_crc" table through the installed opener; 0 when the
    // file cannot be opened.  Damaged tables store the records that are
    // complete and ignore the rest.
    int load_crc_file(const char *filename);
    // The same from bytes already in memory (the fuzzed reader).
    void load_crc_data(const uint8_t *data, size_t size);
    // Computes the missing checksums (plain local files only, never the
    // network opener) and writes the table; 0 when it cannot be created.
    // Names longer than 254 bytes cannot be written and are left out.
    int write_crc_file(const char *filename);

    void clean_up();
    int total() const { return static_cast<int>(files.size()); }

private:
    std::vector<CrcedFile> files;
};

extern CrcManager crc_manager;

// The longest name that the one-byte length fields of "#net_crc" and the
// cache profile can hold (the length counts the terminating zero).
constexpr size_t kMaxStoredNameLength = 254;
