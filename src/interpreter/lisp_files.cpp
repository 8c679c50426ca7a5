// The string, array, file and loading built-ins.

#include "interpreter/lisp_files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/progress.h"
#include "media/file.h"

LispFileHooks lisp_file_hooks;

namespace {

// The evaluated value, which must be a string.
LString *eval_string(LObject *form) {
    LObject *v = leval(form);
    if (!v || v->tag != LType::String) {
        lprint(v);
        std::printf("\n");
        lbreak(" is not a string\n");
    }
    return static_cast<LString *>(v);
}

LString *as_string(LObject *v) {
    if (!v || v->tag != LType::String) {
        lprint(v);
        std::printf("\n");
        lbreak(" is not a string\n");
    }
    return static_cast<LString *>(v);
}

bool refuse_name(const char *name, const char *what) {
    if (lisp_file_name_allowed(name)) return false;
    std::printf("%s : file name \"%s\" refused: scripts may name only relative files inside the "
                "game's directories (no absolute name, drive or \"..\")\n",
                what, name);
    return true;
}

// Script files are read whole; a size beyond what the interpreter's
// counters hold is not a script file.
constexpr long kLargestScript = 0x7fffffffL - 1;

LObject *load_file(LObject *&args, bool local) {
    LObject *fn = eval_string(lcar(args));
    PtrRef r1(fn);
    const std::string name = static_cast<LString *>(fn)->GetString();
    if (refuse_name(name.c_str(), "load")) return nullptr;

    std::unique_ptr<bFILE> fp(local ? new qFILE(name.c_str(), "rb") : open_file(name.c_str(), "rb"));
    if (fp->open_failure()) {
        fp.reset();
        LObject *w = load_warning ? load_warning->value : nullptr;
        if (w != l_undefined && w)
            std::printf("Warning : file %s does not exist\n", name.c_str());
        return nullptr;
    }
    long size = fp->file_size();
    if (size < 0 || size > kLargestScript) {
        std::printf("load : %s reports a size of %ld bytes, which cannot be a script file\n",
                    name.c_str(), size);
        return nullptr;
    }
    std::unique_ptr<char, decltype(&std::free)> text(
        static_cast<char *>(std::malloc(static_cast<size_t>(size) + 1)), &std::free);
    if (!text) {
        std::printf("Malloc error in load_script\n");
        std::exit(1);
    }
    // A short read ends the text at the bytes actually read.
    size_t got = size > 0 ? fp->read(text.get(), static_cast<size_t>(size)) : 0;
    text.get()[got] = 0;
    fp.reset();

    const std::string status = "(load \"" + name + "\")";
    ferox::progress_push(status.c_str());
    if (lisp_file_hooks.note_file) lisp_file_hooks.note_file(name.c_str());

    const char *start = text.get();
    const char *s = start;
    const long long total = got > 0 ? static_cast<long long>(got) : 1;
    while (!end_of_program(s)) {
        ferox::progress_update(static_cast<int>((s - start) * 100LL / total));
        LSpaceMark mark = LSpace::Tmp.Mark();
        LObject *form = LObject::Compile(s);
        {
            PtrRef r2(form);
            leval(form);
        }
        LSpace::Tmp.Restore(mark);
    }
    ferox::progress_update(100);
    ferox::progress_pop();
    return fn;
}

size_t print_write(void *stream, void const *data, size_t count) {
    return static_cast<bFILE *>(stream)->write(data, count);
}

}  // namespace

int lisp_file_name_allowed(const char *name) {
    if (!name || !*name) return 0;
    if (name[0] == '/' || name[0] == '\\') return 0;
    if (name[1] == ':' && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
        return 0;
    // No ".." component, with either separator.
    const char *p = name;
    while (*p) {
        const char *end = p;
        while (*end && *end != '/' && *end != '\\') end++;
        if (end - p == 2 && p[0] == '.' && p[1] == '.') return 0;
        p = *end ? end + 1 : end;
    }
    return 1;
}

LObject *sys_load(LObject *&args) { return load_file(args, false); }
LObject *sys_compile_file(LObject *&args) { return load_file(args, false); }
LObject *sys_local_load(LObject *&args) { return load_file(args, true); }

LObject *sys_open_file(LObject *&args) {
    // The name and the mode are evaluated once.
    LObject *fn = eval_string(lcar(args));
    PtrRef r1(fn);
    const std::string name = static_cast<LString *>(fn)->GetString();
    LObject *mode_value = eval_string(lcar(lcdr(args)));
    const std::string mode = static_cast<LString *>(mode_value)->GetString();
    if (refuse_name(name.c_str(), "open_file")) return nullptr;

    std::unique_ptr<bFILE> fp(open_file(name.c_str(), mode.c_str()));
    if (fp->open_failure()) return nullptr;

    LPrintFile out{fp.get(), print_write};
    struct Restore {
        LPrintFile *saved = current_print_file;
        ~Restore() { current_print_file = saved; }
    } restore;
    current_print_file = &out;
    // The last form evaluated gives the result: the mode when there is no
    // body.
    LObject *result = mode_value;
    LObject *body = lcdr(lcdr(args));
    PtrRef r2(body), r3(result);
    for (; body; body = lcdr(body)) result = leval(lcar(body));
    return result;
}

LObject *sys_concatenate(LObject *&args) { return concatenate(args); }

LObject *sys_char_code(LObject *&args) {
    LObject *v = leval(lcar(args));
    if (v && v->tag == LType::String)
        return LNumber::Create(static_cast<signed char>(static_cast<LString *>(v)->GetString()[0]));
    if (v && v->tag == LType::Char) return LNumber::Create(static_cast<LChar *>(v)->ch);
    lprint(v);
    std::printf("\n");
    lbreak(" is not character type\n");
}

LObject *sys_code_char(LObject *&args) {
    LObject *v = leval(lcar(args));
    if (!v || v->tag != LType::Number) {
        lprint(v);
        std::printf("\n");
        lbreak(" is not number type\n");
    }
    return LChar::Create(static_cast<unsigned short>(static_cast<LNumber *>(v)->num & 0xffff));
}

LObject *sys_num2str(LObject *&args) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(lnumber_value(leval(lcar(args)))));
    return LString::Create(buf);
}

LObject *sys_digstr(LObject *&args) {
    int32_t n = lnumber_value(leval(lcar(args)));
    int32_t width = lnumber_value(leval(lcar(lcdr(args))));
    // The digits of the magnitude (none for 0), zero-padded to the width; a
    // negative number has its sign in front, counted in the width (as
    // printf's zero padding does).
    char digits[16];
    int nd = 0;
    uint32_t mag = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    while (mag) {
        digits[nd++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    }
    int neg = n < 0 ? 1 : 0;
    long pad = static_cast<long>(width) - nd - neg;
    if (pad < 0) pad = 0;
    long len = neg + pad + nd;
    if (len > 0x7ffffff0L) lbreak("digstr : width %d is too large\n", width);
    LString *s = LString::Create(static_cast<int>(len + 1));
    char *t = s->Text();
    long at = 0;
    if (neg) t[at++] = '-';
    for (long i = 0; i < pad; i++) t[at++] = '0';
    while (nd) t[at++] = digits[--nd];
    t[at] = 0;
    return s;
}

LObject *sys_search(LObject *&args) {
    LObject *needle = eval_string(lcar(args));
    PtrRef r1(needle);
    LString *text = eval_string(lcar(lcdr(args)));
    const char *hay = text->GetString();
    const char *found = std::strstr(hay, static_cast<LString *>(needle)->GetString());
    return found ? LNumber::Create(found - hay) : nullptr;
}

namespace {

LObject *char_of(LString *s, long index) {
    auto byte = static_cast<signed char>(s->GetString()[index]);
    return LChar::Create(static_cast<unsigned short>(static_cast<int16_t>(byte)));
}

}  // namespace

LObject *sys_elt(LObject *&args) {
    LObject *text = eval_string(lcar(args));
    PtrRef r1(text);
    int32_t i = lnumber_value(leval(lcar(lcdr(args))));
    long len = static_cast<long>(std::strlen(static_cast<LString *>(text)->GetString()));
    if (i < 0 || i >= len) lbreak("elt: out of range of string\n");
    return char_of(static_cast<LString *>(text), i);
}

LObject *sys_schar(LObject *&args) {
    LObject *text = eval_string(lcar(args));
    PtrRef r1(text);
    int32_t i = lnumber_value(leval(lcar(lcdr(args))));
    long len = static_cast<long>(std::strlen(static_cast<LString *>(text)->GetString()));
    if (i < 0 || i >= len) lbreak("SCHAR: index %d out of bounds\n", i);
    return char_of(static_cast<LString *>(text), i);
}

LObject *sys_substr(LObject *&args) {
    int32_t x1 = lnumber_value(leval(lcar(args)));
    int32_t x2 = lnumber_value(leval(lcar(lcdr(args))));
    if (x1 < 0 || x1 > x2) lbreak("substr: bad x1 or x2 value");
    LObject *text = as_string(leval(lcar(lcdr(lcdr(args)))));
    PtrRef r1(text);
    long len = static_cast<long>(std::strlen(static_cast<LString *>(text)->GetString()));
    if (x2 >= len) lbreak("substr: bad x1 or x2 value");
    int n = x2 - x1 + 1;
    // The new string may move the old one: copy from it only afterwards.
    LString *s = LString::Create(n + 1);
    std::memcpy(s->Text(), static_cast<LString *>(text)->GetString() + x1, static_cast<size_t>(n));
    s->Text()[n] = 0;
    return s;
}

LObject *sys_make_array(LObject *&args) {
    int32_t size = lnumber_value(leval(lcar(args)));
    if (size < 1 || size > 0x1ffff) lbreak("bad array size %d\n", size);
    return LArray::Create(static_cast<size_t>(size), lcdr(args));
}

LObject *sys_aref(LObject *&args) {
    int32_t i = lnumber_value(leval(lcar(lcdr(args))));
    LObject *a = leval(lcar(args));
    if (!a || a->tag != LType::Array) {
        lprint(a);
        std::printf("\n");
        lbreak("is not an array\n");
    }
    return static_cast<LArray *>(a)->Get(i);
}
