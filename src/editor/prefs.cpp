/*
 * Keeps named numbers and strings in a linked list and moves them between memory and a text file
 * of name = value lines. Loading splits the file into lines and stores each through the same set
 * overloads that other callers use, so a later line of the same name overwrites the earlier one in
 * place. Saving builds the whole text from the list before it touches the disk. An entry holds one
 * kind of value at a time, and asking for the other kind yields the caller's default.
 */
#include "editor/prefs.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/file.h"

namespace ferox {

namespace {

// Converting an out-of-range double to an integer is undefined, so the bounds are tested before
// the cast. NaN compares false with both bounds and needs its own test. 2.9 gives 2, -2.9 gives -2
// and 1e12 gives INT32_MAX.
int32_t to_int(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    if (v <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(v);  // toward zero
}

// The prefix is joined on without a separator, so it has to bring its own.
std::string save_target(const char *file) {
    const char *prefix = get_save_filename_prefix();
    return std::string(prefix ? prefix : "") + file;
}

// One line of the file (without its line end).  False, with the reason in
// why, when the line is malformed.
bool parse_line(property_manager &p, const std::string &line, const char *&why, std::string &name) {
    // The first = splits the line, so a value may contain one but a name may not. Spaces inside a
    // name survive: fore x = -30 stores -30 under "fore x".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
        why = "missing =";
        name = line;
        return false;
    }
    size_t end = eq;
    while (end > 0 && line[end - 1] == ' ') end--;
    name = line.substr(0, end);
    size_t i = eq + 1;
    while (i < line.size() && line[i] == ' ') i++;
    if (i < line.size() && line[i] == '"') {
        const size_t close = line.find('"', i + 1);
        if (close == std::string::npos) {
            why = "missing closing quote";
            return false;
        }
        p.set(name.c_str(), line.substr(i + 1, close - i - 1).c_str());
        return true;
    }
    // Nothing after the = counts as the number 0, not as an error.
    if (i == line.size()) {
        p.set(name.c_str(), 0.0);
        return true;
    }
    const char *start = line.c_str() + i;
    char *stop = nullptr;
    const double v = std::strtod(start, &stop);
    // strtod leaves stop at start when it converts nothing. Text after a valid number is ignored,
    // so 12abc gives 12.
    if (stop == start) {
        why = "bad number/string";
        return false;
    }
    p.set(name.c_str(), v);
    return true;
}

}  // namespace

property_manager::~property_manager() {
    while (first_) {
        entry *e = first_;
        first_ = e->next;
        delete e;
    }
}

property_manager::entry *property_manager::find(const char *name) const {
    for (entry *e = first_; e; e = e->next)
        if (e->name == name) return e;
    return nullptr;
}

int property_manager::get(const char *name, int def) const {
    const entry *e = find(name);
    return e && !e->is_string ? e->number : def;
}

// The returned pointer refers to the entry's own text and lasts only until that name is set again
// or the manager is destroyed.
const char *property_manager::get(const char *name, const char *def) const {
    const entry *e = find(name);
    return e && e->is_string ? e->text.c_str() : def;
}

void property_manager::set(const char *name, double value) {
    entry *e = find(name);
    if (!e) {
        e = new entry;
        e->name = name;
        e->next = first_;
        first_ = e;
    }
    // An existing name may change kind, so the flag and both value fields are updated together.
    e->is_string = false;
    e->text.clear();
    e->number = to_int(value);
}

void property_manager::set(const char *name, const char *value) {
    entry *e = find(name);
    if (!e) {
        e = new entry;
        e->name = name;
        e->next = first_;
        first_ = e;
    }
    e->is_string = true;
    e->text = value ? value : "";
    e->number = 0;
}

void property_manager::load(const char *file) {
    FILE *f = prefix_fopen(file, "rb");
    if (!f) return;
    std::string line;
    int number = 0;
    auto finish = [&] {
        number++;
        // Files with CR LF line ends read the same as files with LF alone.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const char *why = nullptr;
        std::string name;
        if (!parse_line(*this, line, why, name))
            std::fprintf(stderr, "%s line %d: %s, skipped\n", file, number, why);
        line.clear();
    };
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            finish();
        } else if (c == '\0') {
            // A line with a NUL in it cannot be a name or value: keep the
            // text before it and drop the rest of the line.
            while ((c = std::fgetc(f)) != EOF && c != '\n') {}
            finish();
            // This line was already finished above; leaving here keeps the loop from reading past
            // the end.
            if (c == EOF) break;
        } else if (line.size() < kMaxLine) {
            line.push_back(static_cast<char>(c));
        }
    }
    // Handles a last line that has no line end.
    if (!line.empty()) finish();
    std::fclose(f);
}

// Loading the result into an empty manager reverses the list, because each new name goes to the
// front.
bool property_manager::save(const char *file) const {
    std::string text;
    for (const entry *e = first_; e; e = e->next) {
        text += e->name;
        text += " = ";
        if (e->is_string) {
            text += '"';
            text += e->text;
            text += "\"\n";
        } else {
            text += std::to_string(e->number);
            text += '\n';
        }
    }
    const std::string target = save_target(file);
    const std::string temporary = target + ".tmp";
    int error = 0;
    const ReplaceStep failed = replace_file_contents(target.c_str(), temporary.c_str(), text.data(), text.size(), error);
    if (failed == ReplaceStep::none) return true;
    // After a failure in a later step the temporary may exist, so it is removed.
    if (failed != ReplaceStep::create) std::remove(temporary.c_str());
    std::printf("Error opening %s to save properties\n", file);
    return false;
}

}  // namespace ferox
