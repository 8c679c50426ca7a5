// The printer: objects to text, on standard output or into the print file
// of a running open_file.
//
// Nested lists and arrays are walked with an explicit work list instead of
// native recursion, so that a deep structure cannot exhaust the stack.

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "interpreter/lisp.h"

LPrintFile *current_print_file = nullptr;
int print_level = 0;

namespace {

void out(char const *text, size_t length) {
    if (current_print_file) current_print_file->write(current_print_file->stream, text, length);
    else std::fwrite(text, 1, length, stdout);
}

void out(char const *text) { out(text, std::strlen(text)); }

// Some output goes to standard output even while a print file is set.
void out_stdout(char const *text) { std::fputs(text, stdout); }

struct Step {
    enum Kind : uint8_t { Object, ListRest, ArrayRest, Text } kind;
    LObject *object;     // the object, the rest of a list, or the array
    size_t index;        // next element of an array
    char const *text;    // for Text
};

// Prints one object whose text needs no further steps, or opens the
// steps of a list, an array or a forwarding record.
void print_object(LObject *x, std::vector<Step> &work) {
    char buffer[64];
    if (!x) {
        out("nil");
        return;
    }
    bool to_file = current_print_file != nullptr;
    switch (x->tag) {
    case LType::Cons: {
        LList *c = static_cast<LList *>(x);
        out("(");
        work.push_back({Step::ListRest, c->cdr, 0, nullptr});
        work.push_back({Step::Object, c->car, 0, nullptr});
        return;
    }
    case LType::Number:
        std::snprintf(buffer, sizeof buffer, "%" PRId32, static_cast<LNumber *>(x)->num);
        out(buffer);
        return;
    case LType::Symbol: {
        LString *name = static_cast<LSymbol *>(x)->name;
        out(name ? name->Text() : "");
        return;
    }
    case LType::String:
        if (to_file) {
            out(static_cast<LString *>(x)->Text());
        } else {
            out("\"");
            out(static_cast<LString *>(x)->Text());
            out("\"");
        }
        return;
    case LType::Char: {
        uint16_t code = static_cast<LChar *>(x)->ch;
        char byte = static_cast<char>(code & 0xff);
        if (to_file) {
            out(&byte, 1);
        } else {
            out("#\\");
            if (code == 10) out("newline");
            else if (code == 32) out("space");
            else out(&byte, 1);
        }
        return;
    }
    case LType::FixedPoint: {
        int32_t v = static_cast<LFixedPoint *>(x)->x;
        double value = static_cast<double>(v & 0xffff) / 65536.0 + static_cast<double>(v >> 16);
        std::snprintf(buffer, sizeof buffer, "%g", value);
        out(buffer);
        return;
    }
    case LType::Pointer:
        std::snprintf(buffer, sizeof buffer, "%p", static_cast<LPointer *>(x)->addr);
        out(buffer);
        return;
    case LType::ObjectVar:
        lisp_obj_print(static_cast<LObjectVar *>(x)->index);
        return;
    case LType::Array: {
        LArray *a = static_cast<LArray *>(x);
        out("#(");
        if (a->GetLength() == 0) {
            out(")");
        } else {
            work.push_back({Step::ArrayRest, a, 1, nullptr});
            work.push_back({Step::Object, a->GetData()[0], 0, nullptr});
        }
        return;
    }
    case LType::CFunction:
        out("C function, returns number\n");
        return;
    case LType::CBoolFunction:
        out("C boolean function\n");
        return;
    case LType::LispFunction:
        out("External lisp function\n");
        return;
    case LType::SysFunction:
    case LType::ScriptFunction:
        out("err... function?");
        return;
    case LType::Forward:
        out("GC_reference->");
        work.push_back({Step::Object, static_cast<LForward *>(x)->ref, 0, nullptr});
        return;
    default:
        out_stdout("Shouldn't happen\n");
        return;
    }
}

void print_tree(LObject *root) {
    std::vector<Step> work;
    work.reserve(16);
    work.push_back({Step::Object, root, 0, nullptr});
    while (!work.empty()) {
        Step step = work.back();
        work.pop_back();
        switch (step.kind) {
        case Step::Object:
            print_object(step.object, work);
            break;
        case Step::ListRest: {
            LObject *rest = step.object;
            if (!rest) {
                out(")");
            } else if (rest->tag == LType::Cons) {
                LList *c = static_cast<LList *>(rest);
                out(" ");
                work.push_back({Step::ListRest, c->cdr, 0, nullptr});
                work.push_back({Step::Object, c->car, 0, nullptr});
            } else {
                out(" . ");
                work.push_back({Step::Text, nullptr, 0, ")"});
                work.push_back({Step::Object, rest, 0, nullptr});
            }
            break;
        }
        case Step::ArrayRest: {
            LArray *a = static_cast<LArray *>(step.object);
            if (step.index >= a->GetLength()) {
                out(")");
            } else {
                out(" ");
                work.push_back({Step::ArrayRest, a, step.index + 1, nullptr});
                work.push_back({Step::Object, a->GetData()[step.index], 0, nullptr});
            }
            break;
        }
        case Step::Text:
            out(step.text);
            break;
        }
    }
}

}  // namespace

void lprint(LObject *object) {
    // The level drops again even when printing an object variable breaks.
    struct Level {
        Level() { ++print_level; }
        ~Level() { --print_level; }
    };
    {
        Level level;
        print_tree(object);
    }
    if (print_level == 0 && !current_print_file) out("\n");
}

void LObject::Print() { lprint(this); }
