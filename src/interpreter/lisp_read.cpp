// The reader: script text to objects.
//
// Tokens go through a fixed buffer; a token that does not fit is refused
// with a reading error instead of being cut or overrunning the buffer.
// String literals are not tokens: they are copied straight from the text.

#include <cstdio>
#include <cstring>

#include "base/check.h"
#include "base/wrap.h"
#include "interpreter/lisp.h"
#include "interpreter/lisp_read.h"

char n[kTokenBufferSize];

namespace {

bool is_blank(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == 0x1a || c == ' ';
}

// Characters that end an ordinary token.
bool ends_token(char c) {
    return c == 0 || is_blank(c) || c == '(' || c == ')' || c == ';';
}

// Skips blanks, ';' comments and "/*" comments.
void skip_space(char const *&s) {
    for (;;) {
        if (is_blank(*s)) {
            ++s;
        } else if (*s == ';') {
            while (*s && *s != '\n' && *s != '\r' && *s != 0x1a) ++s;
        } else if (s[0] == '/' && s[1] == '*') {
            skip_c_comment(s);
        } else {
            return;
        }
    }
}

// Reads a decimal integer the way "%ld" does, with the digits wrapping in
// 32 bits: a leading '-', then digits up to the first non-digit.
int32_t read_number(char const *s) {
    bool negative = false;
    if (*s == '-') {
        negative = true;
        ++s;
    }
    int32_t value = 0;
    for (; *s >= '0' && *s <= '9'; ++s)
        value = ferox::wrap_add(ferox::wrap_mul(value, 10), *s - '0');
    return negative ? ferox::wrap_neg(value) : value;
}

// Reads the body of a string literal; the cursor stands after the opening
// double quote and ends after the closing one (or at the end of the text).
LObject *read_string(char const *&s) {
    long count = str_token_len(s);
    size_t bytes = static_cast<size_t>(count) + 2;
    if (bytes < 16) bytes = 16;
    // The space hands out whole records: the tag, then the characters.
    LString *str = static_cast<LString *>(LSpace::Current->Alloc(bytes));
    str->tag = LType::String;
    char *out = str->Text();
    char *const limit = out + (count - 1);  // the count includes the NUL
    for (;;) {
        char c = *s;
        if (c == 0) break;  // unterminated: the literal ends with the text
        if (c == '"') {
            if (s[1] == '"') {
                *out++ = '"';
                s += 2;
                continue;
            }
            ++s;
            break;
        }
        if (c == '\\') {
            char e = s[1];
            if (e == 0) {
                // A backslash at the very end: the literal ends here.
                ++s;
                break;
            }
            switch (e) {
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            default: c = e; break;  // \\, \" and any other: the character itself
            }
            *out++ = c;
            s += 2;
            continue;
        }
        *out++ = c;
        ++s;
    }
    FEROX_CHECK(out <= limit, "string literal longer than its count");
    *out = 0;
    return str;
}

LObject *read_list(char const *&s) {
    LList *first = nullptr, *last = nullptr, *cell = nullptr;
    PtrRef r1(first), r2(last), r3(cell);
    for (;;) {
        char const *peek = s;
        if (!read_ltoken(peek, n)) lerror(nullptr, "unexpected end of program");
        if (n[0] == ')' && n[1] == 0) {
            s = peek;
            return comp_optimize(first);
        }
        if (n[0] == '.' && n[1] == 0) {
            if (!first) lerror(s, "token '.' not allowed here\n");
            s = peek;
            LObject *tail = LObject::Compile(s);
            lisp_store(last, last->cdr, tail);
            peek = s;
            if (!read_ltoken(peek, n)) lerror(nullptr, "unexpected end of program");
            if (!(n[0] == ')' && n[1] == 0)) lerror(s, "illegal end of dotted list\n");
            s = peek;
            return comp_optimize(first);
        }
        cell = LList::Create();
        if (first) lisp_store(last, last->cdr, cell);
        else first = cell;
        last = cell;
        LObject *element = LObject::Compile(s);
        lisp_store(last, last->car, element);
    }
}

// (head x), with x read from the text.
LObject *read_wrapped(LSymbol *head, char const *&s) {
    LList *outer = LList::Create();
    PtrRef r1(outer);
    lisp_store(outer, outer->car, head);
    LList *inner = LList::Create();
    lisp_store(outer, outer->cdr, inner);
    LObject *x = LObject::Compile(s);
    // outer moved if the read collected; inner is reachable through it.
    lisp_store(outer->cdr, static_cast<LList *>(outer->cdr)->car, x);
    return outer;
}

}  // namespace

void skip_c_comment(char const *&s) {
    // The cursor stands at "/*".
    s += 2;
    int depth = 1;
    while (*s) {
        if (s[0] == '/' && s[1] == '*') {
            ++depth;
            s += 2;
        } else if (s[0] == '*' && s[1] == '/') {
            s += 2;
            if (--depth == 0) return;
        } else {
            ++s;
        }
    }
}

int read_ltoken(char const *&s, char *buffer) {
    skip_space(s);
    if (*s == 0) return 0;

    char c = *s;
    if (c == '(' || c == ')' || c == '\'' || c == '`' || c == ',' || c == '"') {
        buffer[0] = c;
        buffer[1] = 0;
        ++s;
        return 1;
    }
    if (c == '#') {
        buffer[0] = '#';
        if (s[1] == 0 || s[1] == '\'') {
            buffer[1] = 0;
            ++s;
        } else {
            buffer[1] = s[1];
            buffer[2] = 0;
            s += 2;
        }
        return 1;
    }
    size_t len = 0;
    char const *start = s;
    while (!ends_token(*s)) {
        if (len + 1 >= kTokenBufferSize) {
            buffer[0] = 0;
            lerror(start, "token too long\n");
        }
        buffer[len++] = *s++;
    }
    buffer[len] = 0;
    return 1;
}

int end_of_program(char const *s) {
    return read_ltoken(s, n) ? 0 : 1;
}

long str_token_len(char const *st) {
    long count = 1;
    while (*st) {
        if (*st == '"') {
            if (st[1] != '"') break;
            st += 2;
        } else if (*st == '\\') {
            if (st[1] == 0) break;  // the literal ends at the end of the text
            st += 2;
        } else {
            ++st;
        }
        ++count;
    }
    return count;
}

LObject *LObject::Compile(char const *&s) {
    if (!read_ltoken(s, n)) lerror(nullptr, "unexpected end of program");

    if (std::strcmp(n, "nil") == 0) return nullptr;
    if ((n[0] == 'T' || n[0] == 't') && n[1] == 0) return true_symbol;
    if (n[0] == '"' && n[1] == 0) return read_string(s);
    if (n[0] == '#') {
        if (n[1] == '\\') {
            if (!read_ltoken(s, n)) lerror(nullptr, "unexpected end of program");
            unsigned short code;
            if (std::strcmp(n, "newline") == 0) code = 10;
            else if (std::strcmp(n, "space") == 0) code = 32;
            else code = static_cast<unsigned char>(n[0]);
            return LChar::Create(code);
        }
        if (n[1] == 0) return read_wrapped(LSymbol::FindOrCreate("function"), s);
        lbreak("Unknown #\\ notation : %s\n", n);
    }
    if (n[0] == '\'' && n[1] == 0) return read_wrapped(quote_symbol, s);
    if (n[0] == '`' && n[1] == 0) return read_wrapped(backquote_symbol, s);
    if (n[0] == ',' && n[1] == 0) return read_wrapped(comma_symbol, s);
    if (n[0] == '(' && n[1] == 0) return read_list(s);
    if (n[0] == ')' && n[1] == 0) lerror(s, "mismatched )");
    if ((n[0] >= '0' && n[0] <= '9') || (n[0] == '-' && n[1] >= '0' && n[1] <= '9'))
        return LNumber::Create(read_number(n));
    return LSymbol::FindOrCreate(n);
}

void lerror(char const *loc, char const *cmd) {
    if (loc) {
        int lines = 0;
        for (char const *p = loc; *p && lines < 10; ++p) {
            std::printf("%c", *p);
            if (*p == '\n') ++lines;
        }
        std::printf("\nPROGRAM LOCATION : \n");
    }
    if (cmd) std::printf("ERROR MESSAGE : %s\n", cmd);
    lbreak("%s", "");
}
