// A forward-only checker of TOML 1.0 syntax, with bounded depth.  Each
// function reads one production at the cursor and returns false with the
// problem noted when the text does not hold it.
#include "platform/settings_syntax.h"

#include <cstddef>
#include <cstdint>

namespace {

// Walks the text with a cursor, i_, by recursive descent and yields an empty string or a one-line
// message. run goes line by line: expression reads a table header or a key with its value, then
// newline must find the line's end. Nested values recurse through value, array, inline_table and
// keyval, which hand down a depth held against max_depth_. The first problem noted in problem_
// stops the walk, and report turns its position into a line number. A Checker serves one run, as
// cursor and problem are not reset.
class Checker {
public:
    // Keeps a view, not a copy, so the caller's characters must outlive the checker.
    Checker(std::string_view text, int max_depth) : t_(text), max_depth_(max_depth) {}

    std::string run() {
        if (t_.size() >= 3 && t_.substr(0, 3) == "\xEF\xBB\xBF")
            i_ = 3;  // a byte-order mark
        while (!at_end()) {
            if (!expression())
                return report();
            if (at_end())
                break;
            // expression stops at the first thing it cannot use, so leftovers surface here: the 2
            // in "a = 1 2", or a carriage return without its line feed.
            if (!newline()) {
                fail("the line goes on after its end");
                return report();
            }
        }
        return {};
    }

private:
    // ---------------------------------------------------------------- cursor

    bool at_end() const { return i_ >= t_.size(); }
    // Past the end this gives NUL, which lets callers look ahead without a bounds check. A real
    // NUL in the text looks the same, so code that must tell the two apart asks at_end().
    char peek(size_t ahead = 0) const { return i_ + ahead < t_.size() ? t_[i_ + ahead] : '\0'; }
    // substr throws if its start lies beyond the size. That cannot happen while i_ moves only over
    // characters already seen, so keep i_ at or below t_.size().
    bool looking_at(std::string_view s) const { return t_.substr(i_, s.size()) == s; }

    bool fail(const char *what) { return fail_at(i_, what); }
    // The first problem wins, so an outer function may call fail again without hiding the more
    // exact cause found further in. Returning false lets callers write "return fail(...)".
    bool fail_at(size_t at, const char *what) {
        if (!problem_) {
            problem_ = what;
            problem_at_ = at;
        }
        return false;
    }

    std::string report() const {
        size_t line = 1, start = 0;
        // Counts the line feeds before the problem. In "a=1\nb?" the key b is followed by no "="
        // at offset 5, so one line feed is passed, line is 2 and start is 4.
        for (size_t k = 0; k < problem_at_ && k < t_.size(); ++k)
            if (t_[k] == '\n') {
                line++;
                start = k + 1;
            }
        size_t end = start;
        while (end < t_.size() && t_[end] != '\n' && t_[end] != '\r' && end - start < 80)
            end++;
        std::string shown;
        for (size_t k = start; k < end; ++k) {
            const unsigned char c = static_cast<unsigned char>(t_[k]);
            // Control characters become "?" so that the message stays on one line; bytes from 0x80
            // up pass unchanged.
            shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
        }
        return "line " + std::to_string(line) + ": " + (problem_ ? problem_ : "bad syntax") + ": " + shown;
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }
    static bool hexdigit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    static bool bare_key_char(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digit(c) || c == '-' || c == '_';
    }

    void ws() {
        while (peek() == ' ' || peek() == '\t')
            i_++;
    }

    // Takes "\n" or "\r\n". A lone "\r" gives false with no problem noted, and the caller decides
    // what that means.
    bool newline() {
        if (peek() == '\n') {
            i_++;
            return true;
        }
        if (peek() == '\r' && peek(1) == '\n') {
            i_ += 2;
            return true;
        }
        return false;
    }

    // One UTF-8 sequence of a character above U+007F, well formed.
    bool non_ascii() {
        const unsigned char c = static_cast<unsigned char>(peek());
        int more;
        uint32_t cp;
        // 0xC0 and 0xC1 could begin only overlong forms of ASCII, and bytes above 0xF4 only codes
        // past U+10FFFF. They fall through to the failure, as does a continuation byte with no
        // lead byte.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return fail("the text is not valid UTF-8");
        }
        for (int k = 1; k <= more; ++k) {
            // A sequence cut off by the end of the text reads NUL here and fails the continuation
            // test.
            const unsigned char n = static_cast<unsigned char>(peek(static_cast<size_t>(k)));
            if ((n & 0xC0) != 0x80)
                return fail("the text is not valid UTF-8");
            // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then
            // 0x20AC.
            cp = (cp << 6) | (n & 0x3F);
        }
        // Refuses overlong three- and four-byte forms, codes past U+10FFFF and surrogates. E0 80
        // 80, for one, decodes to 0, which is below 0x800.
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return fail("the text is not valid UTF-8");
        i_ += static_cast<size_t>(more) + 1;
        return true;
    }

    // A character of a comment or a literal string: a tab, printable ASCII
    // or any other character.  Controls are not allowed.
    bool text_char(char stop) {
        const unsigned char c = static_cast<unsigned char>(peek());
        // A stop of NUL excludes nothing, because c is at least 0x20 where it is compared. False
        // with no problem noted means the stop character, a control character or the end; callers
        // look at problem_ to tell this from bad UTF-8.
        if (c == '\t' || (c >= 0x20 && c < 0x7F && c != static_cast<unsigned char>(stop))) {
            i_++;
            return true;
        }
        if (c >= 0x80)
            return non_ascii();
        return false;
    }

    void comment_if_any() {
        if (peek() != '#')
            return;
        i_++;
        // The line end is left in place for run or array_space to take with newline().
        while (!at_end() && peek() != '\n' && peek() != '\r') {
            if (!text_char('\0')) {
                fail("a comment holds a control character");
                return;
            }
        }
    }

    // ----------------------------------------------------------- expressions

    bool expression() {
        ws();
        // Blank lines and lines with just a comment take neither branch.
        if (peek() == '[') {
            if (!table_header())
                return false;
        } else if (!at_end() && peek() != '#' && peek() != '\n' && peek() != '\r') {
            if (!keyval(0))
                return false;
        }
        ws();
        comment_if_any();
        // comment_if_any returns nothing, so a bad comment shows only in problem_.
        return !problem_;
    }

    bool table_header() {
        // The two brackets must touch: "[ [a]]" is taken as a plain header, and key then fails at
        // the second "[".
        const bool array = peek(1) == '[';
        i_ += array ? 2 : 1;
        ws();
        int parts = 0;
        if (!key(parts))
            return false;
        // Parts are counted here, not dots: with a limit of 2, [a.b] passes and [a.b.c] fails.
        if (parts > max_depth_)
            return fail("the table header has too many dotted parts");
        ws();
        if (array ? !looking_at("]]") : peek() != ']')
            return fail("a table header ends before its \"]\"");
        i_ += array ? 2 : 1;
        return true;
    }

    // key = value; the value nests one level below each dot of the key.
    bool keyval(int depth) {
        int parts = 0;
        if (!key(parts))
            return false;
        ws();
        if (peek() != '=')
            return fail("a key is not followed by \"=\"");
        i_++;
        ws();
        // The first part of a key adds no level. At depth 0, "a.b.c = 1" has three parts, so its
        // value is checked at depth 2.
        return value(depth + parts - 1);
    }

    // Adds to parts, so callers start it at zero. A loop rather than recursion keeps a long dotted
    // key from using stack; the callers hold the count against the limit afterwards.
    bool key(int &parts) {
        for (;;) {
            if (!simple_key())
                return false;
            parts++;
            ws();
            if (peek() != '.')
                return true;
            i_++;
            ws();
        }
    }

    bool simple_key() {
        if (peek() == '"') {
            // Without this test the first two quotes would pass as an empty key and the third
            // would draw a misleading message.
            if (looking_at("\"\"\""))
                return fail("a key cannot be a multi-line string");
            return basic_string();
        }
        if (peek() == '\'') {
            if (looking_at("'''"))
                return fail("a key cannot be a multi-line string");
            return literal_string();
        }
        // Ensures at least one character, as the loop below would accept an empty key.
        if (!bare_key_char(peek()))
            return fail("a key is missing or holds a character keys cannot have");
        while (bare_key_char(peek()))
            i_++;
        return true;
    }

    // ---------------------------------------------------------------- values

    bool value(int depth) {
        // Needed besides the checks in array and inline_table, since a dotted key can raise the
        // depth by several levels at once, even for a plain number.
        if (depth > max_depth_)
            return fail("tables, arrays or keys are nested too deeply");
        const char c = peek();
        if (c == '"')
            return looking_at("\"\"\"") ? multiline_basic_string() : basic_string();
        if (c == '\'')
            return looking_at("'''") ? multiline_literal_string() : literal_string();
        if (c == '[')
            return array(depth + 1);
        if (c == '{')
            return inline_table(depth + 1);
        // What follows the word is not looked at: "truest" leaves "st", which the caller refuses
        // because it is no line end, comma or closing bracket.
        if (looking_at("true")) {
            i_ += 4;
            return true;
        }
        if (looking_at("false")) {
            i_ += 5;
            return true;
        }
        return number_or_date();
    }

    // Blanks, comments and line ends between the parts of an array.
    bool array_space() {
        for (;;) {
            ws();
            comment_if_any();
            if (problem_)
                return false;
            if (!newline())
                return true;
        }
    }

    // depth is this array's own level, and its elements are read at the same depth. With a limit
    // of 2, "a = [[1]]" passes, while "a = [[[1]]]" is refused at the third bracket.
    bool array(int depth) {
        if (depth > max_depth_)
            return fail("tables, arrays or keys are nested too deeply");
        i_++;  // '['
        for (;;) {
            if (!array_space())
                return false;
            // Tested before a value is read, so this ends both an empty array and one with a comma
            // after its last element.
            if (peek() == ']') {
                i_++;
                return true;
            }
            if (!value(depth))
                return false;
            if (!array_space())
                return false;
            if (peek() == ',') {
                i_++;
                continue;
            }
            if (peek() == ']') {
                i_++;
                return true;
            }
            return fail("an array goes on without a \",\" or ends without its \"]\"");
        }
    }

    bool inline_table(int depth) {
        if (depth > max_depth_)
            return fail("tables, arrays or keys are nested too deeply");
        i_++;  // '{'
        ws();
        // An empty table can close only here. After a comma keyval must find a key, so "{a = 1,}"
        // fails.
        if (peek() == '}') {
            i_++;
            return true;
        }
        for (;;) {
            ws();
            if (!keyval(depth))
                return false;
            // Skips blanks but not line ends, unlike array_space, so a line break here reaches the
            // failure below.
            ws();
            if (peek() == ',') {
                i_++;
                continue;
            }
            if (peek() == '}') {
                i_++;
                return true;
            }
            return fail("an inline table goes on without a \",\" or ends without its \"}\" on its line");
        }
    }

    // --------------------------------------------------------------- strings

    bool escape() {
        i_++;  // '\'
        const char c = peek();
        if (c == 'b' || c == 't' || c == 'n' || c == 'f' || c == 'r' || c == '"' || c == '\\') {
            i_++;
            return true;
        }
        const int n = c == 'u' ? 4 : c == 'U' ? 8 : 0;
        if (!n)
            return fail("a string holds an unknown escape");
        i_++;
        uint32_t cp = 0;
        for (int k = 0; k < n; ++k, ++i_) {
            const char h = peek();
            if (!hexdigit(h))
                return fail("a string holds an unknown escape");
            cp = cp * 16 + static_cast<uint32_t>(digit(h) ? h - '0' : (h | 0x20) - 'a' + 10);
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return fail("a string escapes a code that is not a character");
        return true;
    }

    bool basic_string() {
        i_++;
        for (;;) {
            const char c = peek();
            if (c == '"') {
                i_++;
                return true;
            }
            if (c == '\\') {
                if (!escape())
                    return false;
            } else if (!text_char('"')) {
                // A line end, another control character or the end of the text leads here; a
                // problem already noted by non_ascii is kept.
                return problem_ ? false : fail("a string ends before its closing quote");
            }
        }
    }

    bool literal_string() {
        i_++;
        for (;;) {
            if (peek() == '\'') {
                i_++;
                return true;
            }
            // A backslash is ordinary text here, so "'" ends the string even right after one.
            if (!text_char('\''))
                return problem_ ? false : fail("a string ends before its closing quote");
        }
    }

    bool multiline_basic_string() {
        // Kept so that an unclosed string is reported at its opening quotes, not on the last line
        // of the text.
        const size_t start = i_;
        i_ += 3;
        for (;;) {
            if (looking_at("\"\"\"")) {
                // For a string ending in five quotes, the first three match here and the loop
                // takes the other two, so they do not look like leftovers after the value.
                i_ += 3;
                // Up to two more quotes belong to the text.
                for (int k = 0; k < 2 && peek() == '"'; ++k)
                    i_++;
                return true;
            }
            if (at_end())
                return fail_at(start, "a multi-line string has no end");
            if (newline())
                continue;
            if (peek() == '"') {  // one or two quotes inside the text
                i_++;
                continue;
            }
            if (peek() == '\\') {
                // A backslash at a line's end joins the lines.
                size_t k = i_ + 1;
                while (k < t_.size() && (t_[k] == ' ' || t_[k] == '\t'))
                    k++;
                // Blanks may stand between the backslash and the line end. The cursor is set on
                // the line end itself, which newline() takes on the next pass; blanks followed by
                // anything else go to escape, which refuses them.
                if (k < t_.size() && (t_[k] == '\n' || (t_[k] == '\r' && k + 1 < t_.size() && t_[k + 1] == '\n'))) {
                    i_ = k;
                    continue;
                }
                if (!escape())
                    return false;
                continue;
            }
            if (!text_char('\0'))
                return problem_ ? false : fail("a string holds a control character");
        }
    }

    bool multiline_literal_string() {
        const size_t start = i_;
        i_ += 3;
        for (;;) {
            if (looking_at("'''")) {
                i_ += 3;
                for (int k = 0; k < 2 && peek() == '\''; ++k)
                    i_++;
                return true;
            }
            if (at_end())
                return fail_at(start, "a multi-line string has no end");
            if (newline())
                continue;
            if (!text_char('\0'))
                return problem_ ? false : fail("a string holds a control character");
        }
    }

    // ------------------------------------------------------ numbers and dates

    // n digits exactly.
    bool digits(int n) {
        // On failure the cursor stays at the offending character and no problem is noted; the
        // caller words it.
        for (int k = 0; k < n; ++k, ++i_)
            if (!digit(peek()))
                return false;
        return true;
    }

    // Digits of the given kind with single underscores between them.
    bool digit_run(bool (*kind)(char)) {
        if (!kind(peek()))
            return false;
        // An underscore counts only with a digit after it. "1_000" is read whole, but "1__0" stops
        // after the 1 and the caller refuses the rest.
        while (kind(peek()) || (peek() == '_' && kind(peek(1))))
            i_ += peek() == '_' ? 2 : 1;
        return true;
    }

    bool time_of_day() {
        // Seconds are required, so "07:32" fails. Only the shape is read, not the ranges of the
        // numbers.
        if (!digits(2) || peek() != ':')
            return false;
        i_++;
        if (!digits(2) || peek() != ':')
            return false;
        i_++;
        if (!digits(2))
            return false;
        if (peek() == '.') {
            i_++;
            if (!digit(peek()))
                return false;
            while (digit(peek()))
                i_++;
        }
        return true;
    }

    bool number_or_date() {
        const size_t start = i_;
        // Dates and times begin with four or two digits and a "-" or ":".
        if (digit(peek()) && digit(peek(1)) && digit(peek(2)) && digit(peek(3)) && peek(4) == '-') {
            i_ += 5;
            if (!digits(2) || peek() != '-')
                return fail("a date is malformed");
            i_++;
            if (!digits(2))
                return fail("a date is malformed");
            const char sep = peek();
            // A space joins date and time only when a digit follows; otherwise it is a blank after
            // a plain date, as in "1979-05-27 # note".
            if (sep == 'T' || sep == 't' || (sep == ' ' && digit(peek(1)))) {
                i_++;
                if (!time_of_day())
                    return fail("a time is malformed");
                // The offset is optional and belongs to a date with a time. A time alone leaves a
                // "Z" unread, and the caller refuses it.
                if (peek() == 'Z' || peek() == 'z') {
                    i_++;
                } else if (peek() == '+' || peek() == '-') {
                    i_++;
                    if (!digits(2) || peek() != ':')
                        return fail("a time offset is malformed");
                    i_++;
                    if (!digits(2))
                        return fail("a time offset is malformed");
                }
            }
            return true;
        }
        if (digit(peek()) && digit(peek(1)) && peek(2) == ':') {
            if (!time_of_day())
                return fail("a time is malformed");
            return true;
        }
        i_ = start;
        // Must come before the sign is taken and the leading-zero test: prefixed numbers start
        // with 0 and take no sign.
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
            const char base = peek(1);
            i_ += 2;
            bool (*kind)(char) = base == 'x'   ? hexdigit
                                 : base == 'o' ? [](char c) { return c >= '0' && c <= '7'; }
                                               : [](char c) { return c == '0' || c == '1'; };
            if (!digit_run(kind))
                return fail("a number is malformed");
            return true;
        }
        if (peek() == '+' || peek() == '-')
            i_++;
        if (looking_at("inf") || looking_at("nan")) {
            i_ += 3;
            return true;
        }
        // Decimal: no leading zero unless the number is zero.
        if (peek() == '0' && (digit(peek(1)) || peek(1) == '_'))
            return fail("a number has a leading zero");
        // Whatever matched no other kind of value ends up here, including nothing at all after
        // "=".
        if (!digit_run(digit))
            return fail("a value is missing or is none of the kinds a value can be");
        if (peek() == '.') {
            i_++;
            if (!digit_run(digit))
                return fail("a number is malformed");
        }
        if (peek() == 'e' || peek() == 'E') {
            i_++;
            if (peek() == '+' || peek() == '-')
                i_++;
            if (!digit_run(digit))
                return fail("a number is malformed");
        }
        return true;
    }

    std::string_view t_;
    size_t i_ = 0;
    int max_depth_;
    // Points to a string literal, so there is nothing to free; null means no problem so far.
    const char *problem_ = nullptr;
    size_t problem_at_ = 0;
};

}  // namespace

std::string settings_syntax_problem(std::string_view text, int max_depth) {
    return Checker(text, max_depth).run();
}
