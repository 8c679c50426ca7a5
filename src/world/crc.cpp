/*
 * Keeps a table of file names and their checksums, in which a file's number is simply its
 * position. Names enter as the interpreter loads scripts, through direct lookups, or from a stored
 * table; a checksum may come later than its name, so each entry records whether it is known.
 * Writing the table first fills in missing checksums by reading the files, then stores the entries
 * that have one. Loading goes through the same lookup and set_crc, so it merges into the entries
 * already present.
 */
#include "world/crc.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/check.h"
#include "base/progress.h"
#include "interpreter/lisp_files.h"
#include "media/file.h"
#include "world/services.h"

CrcManager crc_manager;

namespace {

// Every script file the interpreter loads is a file of the game's data:
// it goes into the table, so that network peers can compare their copies.
void note_loaded_script(const char *name) { crc_manager.get_filenumber(name); }

// Runs during static initialization; crc_manager is defined above it in the same file and so is
// constructed before the hook can use it.
const bool script_hooks_installed = [] {
    lisp_file_hooks.note_file = note_loaded_script;
    return true;
}();

}  // namespace

// Packs a running byte sum (low 8 bits) under a sum of those sums, which makes the order of bytes
// count. Bytes 1, 2 give a = 1, 3 and b = 1, 4, so the result is 0x403. The top 8 bits of b are
// shifted out.
uint32_t calc_crc(const void *data, size_t length) {
    const auto *p = static_cast<const uint8_t *>(data);
    uint8_t a = 0;
    uint32_t b = 0;
    for (size_t i = 0; i < length; i++) {
        a = static_cast<uint8_t>(a + p[i]);
        b += a;
    }
    return (b << 8) | a;
}

// Chains four byte sums, each adding up the one before it, modulo 256. Bytes 1, 2 leave s1..s4 at
// 3, 4, 5, 6, so the result is 0x06050403. The whole stream is read from its start, whatever the
// caller's position, which is put back at the end.
uint32_t crc_file(bFILE *stream) {
    uint8_t s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    long size = stream->file_size();
    long pos = stream->tell();
    stream->seek(0, 0);
    uint8_t buffer[4096];
    long done = 0;
    while (done < size) {
        long want = size - done;
        if (want > static_cast<long>(sizeof buffer)) want = sizeof buffer;
        long got = static_cast<long>(stream->read(buffer, static_cast<size_t>(want)));
        // Without this a file that yields fewer bytes than its stated size would loop forever.
        if (got <= 0) break;
        for (long i = 0; i < got; i++) {
            s1 = static_cast<uint8_t>(s1 + buffer[i]);
            s2 = static_cast<uint8_t>(s2 + s1);
            s3 = static_cast<uint8_t>(s3 + s2);
            s4 = static_cast<uint8_t>(s4 + s3);
        }
        done += got;
    }
    stream->seek(pos, 0);
    return (static_cast<uint32_t>(s4) << 24) | (static_cast<uint32_t>(s3) << 16) |
           (static_cast<uint32_t>(s2) << 8) | s1;
}

// Finds or adds: an unknown name is appended, so numbers already given out stay valid. Names are
// compared exactly, so two spellings of one path get two entries.
int CrcManager::get_filenumber(const char *filename) {
    for (size_t i = 0; i < files.size(); i++)
        if (files[i].filename == filename) return static_cast<int>(i);
    CrcedFile f;
    f.filename = filename;
    files.push_back(std::move(f));
    return static_cast<int>(files.size() - 1);
}

int CrcManager::find_filenumber(const char *filename) const {
    for (size_t i = 0; i < files.size(); i++)
        if (files[i].filename == filename) return static_cast<int>(i);
    return -1;
}

// The pointer belongs to the table's own string; don't keep it across calls that add names or
// clear the table.
const char *CrcManager::get_filename(int filenumber) const {
    FEROX_CHECK(filenumber >= 0 && static_cast<size_t>(filenumber) < files.size(), "Check stop");
    return files[static_cast<size_t>(filenumber)].filename.c_str();
}

// A returned 0 means something only when failed is 0, since 0 can also be a real checksum.
uint32_t CrcManager::get_crc(int filenumber, int &failed) const {
    FEROX_CHECK(filenumber >= 0 && static_cast<size_t>(filenumber) < files.size(), "Check stop");
    const CrcedFile &f = files[static_cast<size_t>(filenumber)];
    if (!f.crc_known) {
        failed = 1;
        return 0;
    }
    failed = 0;
    return f.crc;
}

void CrcManager::set_crc(int filenumber, uint32_t crc) {
    FEROX_CHECK(filenumber >= 0 && static_cast<size_t>(filenumber) < files.size(), "Check stop");
    CrcedFile &f = files[static_cast<size_t>(filenumber)];
    f.crc_known = 1;
    f.crc = crc;
}

void CrcManager::load_crc_data(const uint8_t *data, size_t size) {
    // u16 count (unsigned, as written), then per record u32 checksum, u8 n,
    // n bytes of name with its zero.  A record that does not fit in the
    // bytes present ends the table.
    if (size < 2) return;
    unsigned count = data[0] | (static_cast<unsigned>(data[1]) << 8);
    size_t at = 2;
    for (unsigned i = 0; i < count; i++) {
        // `at` never passes `size`, so this unsigned subtraction cannot wrap.
        if (size - at < 5) return;
        uint32_t crc = data[at] | (static_cast<uint32_t>(data[at + 1]) << 8) |
                       (static_cast<uint32_t>(data[at + 2]) << 16) |
                       (static_cast<uint32_t>(data[at + 3]) << 24);
        size_t n = data[at + 4];
        at += 5;
        if (size - at < n) return;
        // The name ends at its zero byte; the field's last byte is that
        // zero, so a name never takes the whole field.
        size_t len = 0;
        while (len + 1 < n && data[at + len] != 0) len++;
        std::string name(reinterpret_cast<const char *>(data + at), len);
        at += n;
        // A name already in the table, or repeated in the data, takes the checksum of the latest
        // record.
        set_crc(get_filenumber(name.c_str()), crc);
    }
}

int CrcManager::load_crc_file(const char *filename) {
    std::unique_ptr<bFILE> fp(open_file(filename, "rb"));
    if (fp->open_failure()) return 0;
    long size = fp->file_size();
    // The largest table that can be written: 65535 records of 4 + 1 + 255.
    const long kLargest = 2 + 65535L * 260;
    if (size < 0) size = 0;
    if (size > kLargest) size = kLargest;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    size_t got = size > 0 ? fp->read(bytes.data(), bytes.size()) : 0;
    // Only the bytes really read are parsed, so a short read just ends the table early.
    load_crc_data(bytes.data(), got);
    return 1;
}

int CrcManager::write_crc_file(const char *filename) {
    if (ferox::progress_services.push) {
        auto symbol_str = ferox::world_services.symbol_str;
        const char *title = symbol_str ? symbol_str("calc_crc") : nullptr;
        ferox::progress_push(title ? title : "calc_crc");
    }
    size_t total = files.size();
    for (size_t i = 0; i < total; i++) {
        CrcedFile &f = files[i];
        // Checksums already known are kept without rereading the file; a file that can't be opened
        // stays unknown and is left out below.
        if (!f.crc_known) {
            qFILE fp(f.filename.c_str(), "rb");
            if (!fp.open_failure()) {
                f.crc = crc_file(&fp);
                f.crc_known = 1;
            }
        }
        ferox::progress_update(static_cast<int>(static_cast<long long>(i) * 100 / static_cast<long long>(total)));
    }
    ferox::progress_pop();

    // Written beside the table and moved over it once complete: a peer
    // that asks for the table never gets half of one.
    std::unique_ptr<qFILE> fp(qFILE::open_replacing(filename));
    if (fp->open_failure()) return 0;
    unsigned count = 0;
    // The count precedes the records, so this test must match the skips in the writing loop.
    for (const CrcedFile &f : files)
        if (f.crc_known && f.filename.size() <= kMaxStoredNameLength) count++;
    if (count > 65535) count = 65535;
    fp->write_uint16(static_cast<uint16_t>(count));
    unsigned written = 0;
    for (const CrcedFile &f : files) {
        if (!f.crc_known) continue;
        if (f.filename.size() > kMaxStoredNameLength) {
            std::printf("Warning : file name too long for %s, left out : %.60s...\n", filename,
                        f.filename.c_str());
            continue;
        }
        if (written == count) break;
        fp->write_uint32(f.crc);
        // The length includes the closing zero: "abc" is stored as 4, then four bytes.
        fp->write_uint8(static_cast<uint8_t>(f.filename.size() + 1));
        fp->write(f.filename.c_str(), f.filename.size() + 1);
        written++;
    }
    return fp->write_ok();
}

// Numbers handed out earlier lose their meaning here, as numbering restarts at 0.
void CrcManager::clean_up() { files.clear(); }
