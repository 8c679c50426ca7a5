#pragma once
// The editor's preferences ("defaults.prp"): named numbers and strings that
// the editor, its tool windows and a few dialogs keep between runs.

#include <cstdint>
#include <string>

namespace ferox {

class property_manager {
public:
    property_manager() = default;
    ~property_manager();
    property_manager(const property_manager &) = delete;
    property_manager &operator=(const property_manager &) = delete;

    struct entry {
        std::string name;
        bool is_string = false;
        std::string text;
        int32_t number = 0;
        entry *next = nullptr;
    };

    // The first entry of that name (names match exactly), or null.
    entry *find(const char *name) const;
    // The entry's number, or def when absent or holding a string.
    int get(const char *name, int def) const;
    // The entry's string, or def when absent or holding a number.
    const char *get(const char *name, const char *def) const;
    // A number (toward zero, clamped into int range; NaN gives 0) or a copy
    // of a string; a new name goes to the front.
    void set(const char *name, double value);
    void set(const char *name, const char *value);

    // Adds the lines of a file read through the save directory, then the
    // data directory; a missing file adds nothing.  Malformed lines are
    // skipped with a warning on standard error.
    void load(const char *file);
    // Writes every entry (newest first) to the save directory, through a
    // temporary moved over the file; false, with a message, when it could
    // not.
    bool save(const char *file) const;

    entry *first() const { return first_; }
    // Longer lines are cut here (the rest of the line is dropped).
    static constexpr size_t kMaxLine = 4096;

private:
    entry *first_ = nullptr;
};

}  // namespace ferox
