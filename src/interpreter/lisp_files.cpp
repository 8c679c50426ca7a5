// The string, array, file and loading built-ins.  They need the file
// layer and the resource cache, which this build of the interpreter does
// not have yet: each one breaks with a message naming it, so that a script
// that uses one stops at once instead of going on with a wrong value.

#include "interpreter/lisp_files.h"

namespace {

[[noreturn]] void not_available(char const *name) {
    lbreak("%s : not available yet in this build\n", name);
}

}  // namespace

LObject *sys_concatenate(LObject *&) { not_available("concatenate"); }
LObject *sys_char_code(LObject *&) { not_available("char-code"); }
LObject *sys_code_char(LObject *&) { not_available("code-char"); }
LObject *sys_digstr(LObject *&) { not_available("digstr"); }
LObject *sys_compile_file(LObject *&) { not_available("compile-file"); }
LObject *sys_open_file(LObject *&) { not_available("open_file"); }
LObject *sys_load(LObject *&) { not_available("load"); }
LObject *sys_make_array(LObject *&) { not_available("make-array"); }
LObject *sys_aref(LObject *&) { not_available("aref"); }
LObject *sys_search(LObject *&) { not_available("search"); }
LObject *sys_elt(LObject *&) { not_available("elt"); }
LObject *sys_schar(LObject *&) { not_available("schar"); }
LObject *sys_num2str(LObject *&) { not_available("num2str"); }
LObject *sys_substr(LObject *&) { not_available("substr"); }
LObject *sys_local_load(LObject *&) { not_available("local_load"); }
