/*
 * Lists a directory in a scrolling picker and passes a chosen file's path to a text entry in the
 * same window. read_directory fills, filters and sorts the name arrays and derives the width in
 * characters. Directories come first in the list: an index below dir_count is a directory, and a
 * file's place is the index less dir_count. note_selection uses that split either to write a path
 * into the entry or to change cd and read again. The arrays and their names are owned by the
 * picker and released with free.
 */
#include "gui/filedlg.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "gui/widgets.h"
#include "media/font.h"
#include "media/image.h"
#include "platform/directory.h"

// The end of a string is tested before the bytes are compared, so a prefix sorts first: "ab" comes
// before "ABC". Equal strings give false both ways round, as a sort's ordering must.
bool compare_strings_ignore_case(const char *a, const char *b) {
    for (;; a++, b++) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (!*a) return *b != 0;
        if (!*b) return false;
        if (ca != cb) return ca < cb;
    }
}

namespace {

bool ends_with_ignore_case(const char *name, const std::string &tail) {
    const size_t n = std::strlen(name);
    // Must come before the subtraction below, which would otherwise wrap for a name shorter than
    // the tail.
    if (n < tail.size()) return false;
    const char *p = name + (n - tail.size());
    for (size_t k = 0; k < tail.size(); k++)
        if (std::tolower(static_cast<unsigned char>(p[k])) != std::tolower(static_cast<unsigned char>(tail[k])))
            return false;
    return true;
}

// The sort is stable, so names differing only in case keep the order in which they were read.
void sort_names(char **names, int count) {
    if (!names || count < 2) return;
    std::stable_sort(names, names + count, [](const char *a, const char *b) { return compare_strings_ignore_case(a, b); });
}

// Copies as much of text as fits in a buffer of size bytes, zero included,
// without splitting a UTF-8 sequence at the cut.
void copy_bounded(char *out, size_t size, const std::string &text) {
    // size must be at least 1, or the subtraction wraps.
    size_t n = std::min(text.size(), size - 1);
    // text[n] is the first byte left out. If it is a continuation byte, the cut lies inside a
    // sequence and moves back to the lead byte, which is dropped too. With size 4 and "ab"
    // followed by a two-byte letter, n goes from 3 to 2 and "ab" is copied.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n--;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

int clamp_width(long w) { return static_cast<int>(std::clamp(w, 0L, static_cast<long>(IMAGE_MAX_SIDE))); }

}  // namespace

file_picker::file_picker(int x, int y, int target_id, int rows, const char *directory, int width, const char *filter_,
                         ifield *next_)
    : spicker(x, y, 0, rows, 1, 1, 0, next_), target(target_id), filter(filter_ ? filter_ : "") {
    copy_bounded(cd, sizeof cd, directory && *directory ? directory : ".");
    read_directory();
    // The width argument is a minimum in characters. read_directory has already laid the picker
    // out for the names alone, so a second reconfigure follows.
    wid = std::max(wid, width);
    reconfigure();
}

file_picker::~file_picker() { free_up(); }

void file_picker::free_up() {
    for (int k = 0; k < file_count; k++) std::free(files[k]);
    for (int k = 0; k < dir_count; k++) std::free(dirs[k]);
    std::free(files);
    std::free(dirs);
    files = dirs = nullptr;
    file_count = dir_count = 0;
}

// Compacts the array in place: kept never runs ahead of k, so no name is overwritten before it is
// tested. If no name matches, the array itself is freed and files becomes null.
void file_picker::filter_files() {
    if (filter.empty() || !files) return;
    int kept = 0;
    for (int k = 0; k < file_count; k++) {
        if (ends_with_ignore_case(files[k], filter)) files[kept++] = files[k];
        else std::free(files[k]);
    }
    file_count = kept;
    if (kept == 0) {
        std::free(files);
        files = nullptr;
    }
}

void file_picker::read_directory() {
    get_directory(cd, files, file_count, dirs, dir_count);
    // The loops here and in free_up trust the counts, so a null array must go with a count of
    // zero.
    if (!files) file_count = 0;
    if (!dirs) dir_count = 0;
    filter_files();
    sort_names(dirs, dir_count);
    sort_names(files, file_count);
    long w = 0;
    for (int k = 0; k < file_count; k++) w = std::max(w, static_cast<long>(std::strlen(files[k])));
    for (int k = 0; k < dir_count; k++) {
        const long n = static_cast<long>(std::strlen(dirs[k]));
        // A directory needs its length plus two. With w at 10, a name of 8 fits and changes
        // nothing, while one of 9 raises w to 11.
        if (n + 1 >= w) w = n + 2;  // room for the angle brackets
    }
    wid = clamp_width(w);
    reconfigure();
}

int file_picker::item_width() {
    const long cw = wm && wm->font() ? wm->font()->Width() : 0;
    return clamp_width(cw * wid);
}

int file_picker::item_height() { return (wm && wm->font() ? wm->font()->Height() : 0) + 1; }

void file_picker::draw_item(image *screen, int x, int y, int index, int selected) {
    if (!screen || index < 0 || index >= total()) return;
    if (selected)
        screen->Bar({x, y}, {x + item_width() - 1, y + item_height() - 1},
                    static_cast<unsigned char>(wm ? wm->black() : 0));
    if (!wm || !wm->font()) return;
    const int bright = wm->bright_color();
    if (index < dir_count) {
        std::string shown = "<";
        shown += dirs[index];
        shown += '>';
        wm->font()->PutString(screen, {x, y}, shown, bright);
    } else {
        wm->font()->PutString(screen, {x, y}, files[index - dir_count], bright);
    }
}

void file_picker::note_selection(image *screen, InputManager *im, int index) {
    if (index < 0 || index >= total()) return;
    if (index >= dir_count) {
        char path[PATH_SIZE];
        copy_bounded(path, sizeof path, std::string(cd) + "/" + files[index - dir_count]);
        if (!im) return;
        // The cast gives null when the target id finds no widget or one that is not a text field,
        // and the choice then has no effect.
        if (auto *entry = dynamic_cast<text_field *>(im->get(target)))
            entry->change_data(path, static_cast<int>(std::strlen(path)), 1, screen);
        return;
    }
    if (std::strcmp(dirs[index], ".") == 0) return;
    // Painted over before the reread, while the picker still has its old size; a narrower new list
    // would not cover the old one.
    if (screen) {
        int x1, y1, x2, y2;
        area(x1, y1, x2, y2);
        screen->Bar({x1, y1}, {x2, y2}, static_cast<unsigned char>(wm ? wm->medium_color() : 0));
    }
    // The absolute form of the chosen directory, symbolic links resolved,
    // worked out without touching the process's working directory.  A
    // directory that cannot be reached, or whose absolute name does not fit,
    // leaves the picker where it was.
    std::string joined = cd;
    joined += '/';
    joined += dirs[index];
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::canonical(joined, ec);
    if (!ec && std::filesystem::is_directory(abs, ec) && !ec) {
        const std::string s = abs.string();
        // Checked first so that the name is not cut short into a different directory: with 300
        // bytes, a name of 299 is taken and one of 300 is not.
        if (s.size() < sizeof cd) copy_bounded(cd, sizeof cd, s);
    }
    // The old names must go before read_directory stores new arrays in the same pointers.
    free_up();
    read_directory();
    sx = 0;
    draw_first(screen);
}

// The widgets are built from last to first, because each constructor takes its successor; the
// window gets the head of the chain, info. entry_id is both the text field's id and the picker's
// target, which links the two. Rows follow the font height: at 10 pixels the prompt is at 5, the
// entry at 20, the buttons at 42 and the picker at 62.
Qwindow *file_dialog(const char *prompt, const char *default_name, int ok_id, const char *ok_label, int cancel_id,
                     const char *cancel_label, const char *window_name, int entry_id, const char *directory,
                     int width, const char *filter) {
    if (!wm || !wm->font()) return nullptr;
    const int ch = wm->font()->Height();
    const std::string format(static_cast<size_t>(std::max(width, 0)), '*');
    auto *picker = new file_picker(15, 3 * ch + 32, entry_id, 8, directory, width, filter, nullptr);
    auto *cancel = new button(100, 2 * ch + 22, cancel_id, cancel_label ? cancel_label : "", picker);
    auto *ok = new button(50, 2 * ch + 22, ok_id, ok_label ? ok_label : "", cancel);
    auto *entry = new text_field(0, ch + 10, entry_id, ">", format.c_str(), default_name ? default_name : "", ok);
    auto *info = new info_field(5, 5, 0, prompt ? prompt : "", entry);
    return wm->CreateWindow({0, 0}, {-1, -1}, info, window_name);
}
