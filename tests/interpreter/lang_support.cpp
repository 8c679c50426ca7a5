/*
 * Runs or reads script text for the tests and hands back what it printed as a string or, through
 * Catch, together with the break it raised.
 */
#include "lang_support.h"

#include <cstring>

std::string LangTest::ReadPrint(char const *text) {
    std::string out = StdoutOf([&] {
        char const *cursor = text;
        LObject *x = LObject::Compile(cursor);
        lprint(x);
    });
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

BreakResult LangTest::RunBreak(char const *text) {
    return Catch([&] { Run(text); });
}

BreakResult LangTest::ReadBreak(char const *text) {
    return Catch([&] {
        char const *cursor = text;
        LObject::Compile(cursor);
    });
}

BreakResult LangTest::Catch(std::function<void()> const &f) {
    BreakResult r;
    testing::internal::CaptureStdout();
    try {
        f();
    } catch (LispBreak const &e) {
        r.broke = true;
        r.message = e.what();
    }
    r.printed = testing::internal::GetCapturedStdout();
    // The restart gets a capture of its own, thrown away, so that nothing it prints reaches
    // r.printed or the test log.
    testing::internal::CaptureStdout();
    restart_lisp();
    testing::internal::GetCapturedStdout();
    return r;
}

std::string literal_regex(std::string const &text) {
    std::string out;
    for (char c : text) {
        // The backslash goes in front of the special character: a.b becomes a\.b.
        if (std::strchr(".[]{}()\\*+?|^$", c)) out += '\\';
        out += c;
    }
    return out;
}
