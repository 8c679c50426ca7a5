#pragma once
// The system built-ins for strings, characters, arrays, files and loading
// script files.  The dispatcher of the system built-ins calls these with
// the unevaluated argument list (a registered collector root).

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
