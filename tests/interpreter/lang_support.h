#pragma once
// Helpers of the reader, printer and built-in suites, on top of the shared
// interpreter fixture.

#include <functional>
#include <string>

#include "core_support.h"

// A script text and the printed form of its last value (the printer's
// standard form without the final newline).
struct ScriptCase {
    char const *script;
    char const *printed;
};

// A script text and the message of the break it raises.
struct BreakCase {
    char const *script;
    char const *message;
};

// What a script that breaks printed before it broke, and the break's message.
struct BreakResult {
    bool broke = false;
    std::string printed;
    std::string message;
};

class LangTest : public LispTest {
public:
    // For the table helpers outside the fixture.
    static std::string RunPrintPublic(char const *text) { return RunPrint(text); }
    static BreakResult RunBreakPublic(char const *text) { return RunBreak(text); }

protected:
    // Reads one expression and prints it without evaluating it.
    static std::string ReadPrint(char const *text);
    // Runs the script, catching its break; the interpreter starts again.
    static BreakResult RunBreak(char const *text);
    // Reads one expression (without evaluating it), catching the break.
    static BreakResult ReadBreak(char const *text);
    static BreakResult Catch(std::function<void()> const &f);
};

// The text as a POSIX regular expression that matches it literally.
std::string literal_regex(std::string const &text);
