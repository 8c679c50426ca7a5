/*
 * Lists a directory in two stages. SDL calls add_entry for the entries, which sorts their names
 * into the two vectors of a Listing; copy_entries then turns each vector into a malloc'd array
 * that outlives the call. The outputs are cleared first and cleared again if copying fails, so a
 * caller never sees half a result.
 */
#include "platform/directory.h"

#include <SDL3/SDL_filesystem.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

struct Listing {
    std::vector<std::string> files;
    std::vector<std::string> dirs;
};

SDL_EnumerationResult SDLCALL add_entry(void *userdata, const char *dirname, const char *fname) {
    if (std::strcmp(fname, ".") == 0 || std::strcmp(fname, "..") == 0)
        return SDL_ENUM_CONTINUE;
    Listing &listing = *static_cast<Listing *>(userdata);
    try {
        // SDL hands over dirname with its trailing separator, so the name can be appended
        // directly.
        std::string full = std::string(dirname) + fname;
        SDL_PathInfo info;
        // An entry that cannot be examined, such as a dangling link, is left out without failing
        // the listing.
        if (!SDL_GetPathInfo(full.c_str(), &info))
            return SDL_ENUM_CONTINUE;
        if (info.type == SDL_PATHTYPE_DIRECTORY)
            listing.dirs.emplace_back(fname);
        else
            listing.files.emplace_back(fname);
    } catch (const std::bad_alloc &) {
        // An exception must not unwind through SDL's C code, so it becomes a failure result that
        // ends the enumeration.
        return SDL_ENUM_FAILURE;
    }
    return SDL_ENUM_CONTINUE;
}

void free_entries(char **names, int count) {
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

// Copies the names into a malloc'd array; false when an allocation fails
// (whatever was copied stays counted in `count` for the caller to free).
bool copy_entries(const std::vector<std::string> &names, char **&out, int &count) {
    out = nullptr;
    count = 0;
    if (names.empty())
        return true;
    out = static_cast<char **>(std::malloc(names.size() * sizeof(char *)));
    if (!out)
        return false;
    for (const std::string &name : names) {
        char *copy = static_cast<char *>(std::malloc(name.size() + 1));
        if (!copy)
            return false;
        std::memcpy(copy, name.c_str(), name.size() + 1);
        // Counting only after the copy exists keeps free_entries away from slots that were never
        // filled.
        out[count++] = copy;
    }
    return true;
}

}  // namespace

void get_directory(const char *path, char **&files, int &file_count, char **&dirs, int &dir_count) {
    files = nullptr;
    dirs = nullptr;
    file_count = 0;
    dir_count = 0;
    if (!path)
        return;
    Listing listing;
    try {
        listing.dirs = {".", ".."};
    } catch (const std::bad_alloc &) {
        return;
    }
    if (!SDL_EnumerateDirectory(path, add_entry, &listing))
        return;
    if (!copy_entries(listing.files, files, file_count) || !copy_entries(listing.dirs, dirs, dir_count)) {
        free_entries(files, file_count);
        free_entries(dirs, dir_count);
        files = nullptr;
        dirs = nullptr;
        file_count = 0;
        dir_count = 0;
    }
}
