#include "shell/lisp_prompt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interpreter/lisp.h"
#include "world/chars.h"

namespace {

// One physical line of at most this many characters is read at a time; a
// longer line is taken in pieces.
constexpr int kLineChars = 999;

// Appends `add` to the malloc'ed string `text` (which may be null).
char *append(char *text, size_t &length, const char *add) {
    size_t more = std::strlen(add);
    char *grown = static_cast<char *>(std::realloc(text, length + more + 1));
    if (!grown) {
        std::fprintf(stderr, "lisp prompt: out of memory\n");
        std::exit(1);
    }
    std::memcpy(grown + length, add, more + 1);
    length += more;
    return grown;
}

}  // namespace

char *get_line(int depth) {
    char *text = nullptr;
    size_t length = 0;
    // Lines are joined while parentheses stay open; the loop stands for
    // reading the next line at the depth reached so far.
    for (;;) {
        char line[kLineChars + 1];
        if (!std::fgets(line, sizeof line, stdin)) line[0] = 0;
        text = append(text, length, line);

        char prev = ' ';
        for (const char *s = line; *s; ++s) {
            if (*s == ';' && prev == ' ') break;  // the rest is a comment
            if (*s == '(') ++depth;
            else if (*s == ')') --depth;
            prev = *s;
        }
        if (depth < 0) {
            std::fprintf(stderr, "\nToo many)'s\n");
            return text;
        }
        if (depth == 0) return text;
        // Still inside an expression: read on, unless the input has ended
        // (the reader then reports the unfinished expression).
        if (line[0] == 0 && std::feof(stdin)) return text;
    }
}

void check_for_lisp(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-lisp") != 0) continue;

        Lisp::Init();
        std::fprintf(stderr, "Ferox Lisp interpreter\n");
        std::fprintf(stderr, "Expressions are read, evaluated and printed one by one\n");
        std::fprintf(stderr, "Type (%s) to exit\n", "Ctrl-D");

        while (!std::feof(stdin)) {
            std::fprintf(stderr, "Lisp> ");
            std::fflush(stderr);
            char *line = get_line(0);
            // A mistake is reported and costs only the rest of its line.
            const char *s = line;
            while (!end_of_program(s) && lisp_eval_typed(s, lprint)) {
            }
            std::free(line);
        }
        std::fprintf(stderr, "End of input : bye\n");
        // The object types a script defined here are the game's to free,
        // and no game runs after the prompt.
        ferox::delete_object_types();
        std::exit(0);
    }
}
