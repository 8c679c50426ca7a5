// Listing one directory into its file names and sub-directory names.
#pragma once

// Fills two arrays made with malloc, each name a separate malloc'd copy
// without its directory part; the caller frees every name and both arrays.
// The directory list starts with "." and "..".  An empty list is a null
// array with a count of 0; on any failure all four outputs are null and 0.
void get_directory(const char *path, char **&files, int &file_count, char **&dirs, int &dir_count);
