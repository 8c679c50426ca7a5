#pragma once
// Choosing a file: `file_picker` lists the sub-directories and the files of
// one directory, walks into a directory chosen twice and puts the path of a
// file chosen twice into a text entry of the same window; `file_dialog`
// builds the whole window around it.

#include <string>

#include "gui/scroller.h"

class Qwindow;

// Case-blind byte order: true when a sorts before b.
bool compare_strings_ignore_case(const char *a, const char *b);

class file_picker : public spicker {
public:
    // Bytes the current directory may take, its terminating zero included.
    static constexpr int DIRECTORY_SIZE = 300;
    // Bytes the path handed to the entry may take, zero included.
    static constexpr int PATH_SIZE = 600;

    // A null or empty directory is "."; with a non-empty filter only the
    // files whose names end with it (in any case) are listed.
    file_picker(int x, int y, int target_id, int rows, const char *directory, int width, const char *filter,
                ifield *next);
    ~file_picker() override;
    file_picker(const file_picker &) = delete;
    file_picker &operator=(const file_picker &) = delete;

    void draw_item(image *screen, int x, int y, int index, int selected) override;
    int total() override { return file_count + dir_count; }
    int item_width() override;
    int item_height() override;
    void note_selection(image *screen, InputManager *im, int index) override;

    void filter_files();
    void free_up();

    const char *directory() const { return cd; }

    char **files = nullptr;
    int file_count = 0;
    char **dirs = nullptr;
    int dir_count = 0;
    int wid = 0;
    int target = 0;
    std::string filter;

private:
    // Lists the current directory, filters, sorts and works out the width.
    void read_directory();

    char cd[DIRECTORY_SIZE] = {};
};

// The file-selection window: a prompt, an entry holding the name, OK and
// cancel buttons posting their ids, and a picker below them.
Qwindow *file_dialog(const char *prompt, const char *default_name, int ok_id, const char *ok_label, int cancel_id,
                     const char *cancel_label, const char *window_name, int entry_id, const char *directory,
                     int width, const char *filter);
