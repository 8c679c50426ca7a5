#pragma once
// The system built-ins for strings, characters, arrays, files and loading
// script files.  The dispatcher of the system built-ins calls these with
// the unevaluated argument list (a registered collector root).
//
// Script files are read through the file layer's rules for the files that
// scripts name (open_script_file): `load` and `compile-file` through the
// installed opener, `local_load` from the local disk or main archive only.
// Such a name is found only inside the game's directories (save, data, the
// main archive); a name that may not be used there is refused with a
// message and the built-in gives nil.  Only the names the player gave on
// the command line are also looked for in the working directory.

#include "interpreter/lisp.h"

LObject *sys_concatenate(LObject *&args);  // 25
LObject *sys_char_code(LObject *&args);    // 26
LObject *sys_code_char(LObject *&args);    // 27
LObject *sys_digstr(LObject *&args);       // 42
LObject *sys_compile_file(LObject *&args); // 43
LObject *sys_open_file(LObject *&args);    // 65
LObject *sys_load(LObject *&args);         // 66
LObject *sys_make_array(LObject *&args);   // 70
LObject *sys_aref(LObject *&args);         // 71
LObject *sys_search(LObject *&args);       // 77
LObject *sys_elt(LObject *&args);          // 78
LObject *sys_schar(LObject *&args);        // 83
LObject *sys_num2str(LObject *&args);      // 85
LObject *sys_substr(LObject *&args);       // 97
LObject *sys_local_load(LObject *&args);   // 98

// What loading reports to the game.  Each hook may be left null.  (The
// progress of a load goes where all progress goes: base/progress.h.)
struct LispFileHooks {
    // Every script file name that is loaded (the game keeps a table of the
    // files it read, for comparing copies between network peers).
    void (*note_file)(const char *name) = nullptr;
};
extern LispFileHooks lisp_file_hooks;

// 1 when a script may hand the name to the file layer: a relative name
// without a drive prefix and without a ".." component.
int lisp_file_name_allowed(const char *name);

// A script file the player named on the command line (the start-up script
// chosen with an option): `load` looks for exactly this name as the
// game's own opens do, in the working directory as well.
void lisp_files_player_named(const char *name);
void lisp_files_forget_player_names();
