// The string, array, file and loading built-ins.

#include "interpreter/lisp_files.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

void say_refused(const char *what, const char *name, const char *why) {
    std::printf("%s : file name \"%s\" refused: %s\n", what, name, why);
}

// Script files are read whole; anything larger than this is not one (the
// game's scripts are a few hundred kilobytes at most).
constexpr long kLargestScript = 16L << 20;

// The names the player gave on the command line.
std::vector<std::string> &player_names() {
    static std::vector<std::string> names;
    return names;
}

bool named_by_player(const std::string &name) {
    for (const std::string &n : player_names())
        if (n == name) return true;
    return false;
}

LObject *load_file(LObject *&args, bool local) {
    LObject *fn = eval_string(lcar(args));
    PtrRef r1(fn);
    const std::string name = static_cast<LString *>(fn)->GetString();
    if (const char *why = script_name_refusal(name.c_str())) {
        say_refused("load", name.c_str(), why);
        return nullptr;
    }

    // A name the player typed is looked for where the player meant it, the
    // working directory included; a script's own names stay inside the
    // game's directories.
    const char *why = nullptr;
    std::unique_ptr<bFILE> fp;
    if (named_by_player(name))
        fp.reset(local ? new qFILE(name.c_str(), "rb") : open_file(name.c_str(), "rb"));
    else
        fp.reset(open_script_file(name.c_str(), "rb", !local, &why));
    if (fp->open_failure()) {
        fp.reset();
        if (why) {
            say_refused("load", name.c_str(), why);
            return nullptr;
        }
        LObject *w = load_warning ? load_warning->value : nullptr;
        if (w != l_undefined && w)
            std::printf("Warning : file %s does not exist\n", name.c_str());
        return nullptr;
    }
    long size = fp->file_size();
    if (size < 0 || size > kLargestScript) {
        std::printf("load : %s is refused: it reports %ld bytes, and a script file has at most %ld\n",
                    name.c_str(), size, kLargestScript);
        return nullptr;
    }
    std::unique_ptr<char, decltype(&std::free)> text(
        static_cast<char *>(std::malloc(static_cast<size_t>(size) + 1)), &std::free);
    if (!text) {
        std::printf("Malloc error in load_script\n");
        std::exit(1);
    }
    // Bytes that are not there mean a damaged file (a cut archive entry, a
    // short copy): running half of it would fail in some later place, or
    // not at all.
    size_t got = size > 0 ? fp->read(text.get(), static_cast<size_t>(size)) : 0;
    fp.reset();
    if (got != static_cast<size_t>(size)) {
        std::printf("load : %s is damaged: only %zu of its %ld bytes could be read\n", name.c_str(), got,
                    size);
        return nullptr;
    }
    text.get()[got] = 0;

    const std::string status = "(load \"" + name + "\")";
    // The task ends however the load does: a break in the script, which a
    // typed expression catches, must not leave it open.
    struct ProgressTask {
        explicit ProgressTask(const char *text) { ferox::progress_push(text); }
        ~ProgressTask() { ferox::progress_pop(); }
    } task(status.c_str());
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
    return fn;
}

// The printer's view of the stream an open_file body writes to.
struct PrintTarget {
    bFILE *stream;
    const char *name;
    const char *mode;
    bool writable;
};

size_t print_write(void *target, void const *data, size_t count) {
    auto *t = static_cast<PrintTarget *>(target);
    if (!t->writable)
        lbreak("open_file : %s was opened for reading (mode \"%s\"): nothing can be printed to it\n", t->name,
               t->mode);
    return t->stream->write(data, count);
}

// The modes a script may give: a read, a write or an append, with "b" or
// "t" after it, in either case ("r", "rb", "wt", "A", ...).
enum class ScriptMode { unknown, reads, writes };

ScriptMode script_mode(const std::string &mode) {
    if (mode.empty() || mode.size() > 2) return ScriptMode::unknown;
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    if (mode.size() == 2 && lower(mode[1]) != 'b' && lower(mode[1]) != 't') return ScriptMode::unknown;
    switch (lower(mode[0])) {
    case 'r':
        return ScriptMode::reads;
    case 'w':
    case 'a':
        return ScriptMode::writes;
    default:
        return ScriptMode::unknown;
    }
}

}  // namespace

int lisp_file_name_allowed(const char *name) { return script_name_refusal(name) ? 0 : 1; }

void lisp_files_player_named(const char *name) {
    if (name && !named_by_player(name)) player_names().emplace_back(name);
}

void lisp_files_forget_player_names() { player_names().clear(); }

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
    const ScriptMode kind = script_mode(mode);
    if (kind == ScriptMode::unknown)
        lbreak("open_file : unknown mode \"%s\" for %s (modes are r, w or a, with b or t after it)\n",
               mode.c_str(), name.c_str());

    const char *why = nullptr;
    std::unique_ptr<bFILE> fp(open_script_file(name.c_str(), mode.c_str(), true, &why));
    if (why) say_refused("open_file", name.c_str(), why);
    if (fp->open_failure()) return nullptr;

    PrintTarget target{fp.get(), name.c_str(), mode.c_str(), kind == ScriptMode::writes};
    LPrintFile out{&target, print_write};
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
