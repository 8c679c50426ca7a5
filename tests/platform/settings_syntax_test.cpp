// The syntax check in front of the TOML library: every form TOML 1.0 allows
// passes it (and the library reads it), every syntax error is refused with
// its line, and the nesting is bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <toml.hpp>

#include "platform/settings_syntax.h"

namespace {

// Each text goes through two readers, the syntax check and the library itself, so the check can be
// neither stricter than the format nor looser than the parser it stands in front of. A new form
// belongs in the list only if TOML 1.0 allows it, since the library is asked to read it under that
// version.
TEST(SettingsSyntax, EveryFormOfTomlPasses) {
    // Where a hex escape is followed by a letter that is also a hex digit, the literal is split in
    // two, as in the byte order mark before "a = 1": the escape would otherwise swallow the "a".
    const std::vector<std::string> valid = {
        "",
        "\xEF\xBB\xBF" "a = 1\n",
        "# only a comment\n\n   \t\n",
        "a = 1\r\nb = 2\r\n",
        "bare_key-1 = 'x'\n\"quoted key\" = 1\n'literal key' = 2\n1234 = 3\n",
        "a.b.c = 1\na . d = 2\nsite.\"google.com\" = true\n",
        "s = \"tab\\t quote\\\" slash\\\\ \\u00e9 \\U0001F600 \\b\\f\\n\\r\"\n",
        "s = 'C:\\Users\\no escapes'\n",
        "s = \"\"\"\nRoses\n  are \"red\" \"\" \\\n    joined\"\"\"\"\"\n",
        "s = '''\nfirst line\n  ' and '' inside'''''\n",
        "s = \"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\" # caf\xC3\xA9\n",
        "i = +99\nj = 42\nk = 0\nl = -17\nm = 1_000\nn = 5_349_221\n",
        "h = 0xDEADBEEF\no = 0o755\nb = 0b1101_0110\nhh = 0xdead_beef\n",
        "f = +1.0\ng = 3.1415\nh = -0.01\ni = 5e+22\nj = 1e06\nk = -2E-2\nl = 6.626e-34\nm = 224_617.445_991\n",
        "x = 0e0\ny = -0.0\nz = +0.0\ni1 = inf\ni2 = +inf\ni3 = -inf\nn1 = nan\nn2 = +nan\nn3 = -nan\n",
        "t = true\nf = false\n",
        "odt1 = 1979-05-27T07:32:00Z\nodt2 = 1979-05-27T00:32:00-07:00\nodt3 = 1979-05-27T00:32:00.999999+07:00\n"
        "odt4 = 1979-05-27 07:32:00Z\nldt = 1979-05-27T07:32:00\nld = 1979-05-27\nlt = 07:32:00.5\nlt2 = 00:32:00\n",
        "a = [ 1, 2, 3 ]\nb = [ \"red\", 'yellow', \"\"\"green\"\"\" ]\nc = [ [ 1, 2 ], [3, 4, 5] ]\n"
        "d = [ 0.1, 0.2, 0.5, 1, 2, 5 ]\ne = [ \"all\", 'strings', \"\"\"are the same\"\"\", '''type''' ]\n",
        "f = [ { x = 1, y = 2, z = 3 }, { x = 7, y = 8, z = 9 }, { x = 2, y = 4, z = 8 } ]\n",
        "g = [\n  1, # one\n  2,\n  # nothing\n  3,\n]\nh = []\ni = [ ]\nj = [\n]\n",
        "p = { x = 1, y = 2 }\nq = {}\nr = { type.name = \"pug\", a = [1,\n2] }\n",
        "[table]\n[table-1]\nkey1 = \"some string\"\n[dog.\"tater.man\"]\ntype.name = \"pug\"\n[ j . \"k\" . 'l' ]\n",
        "[[products]]\nname = \"Hammer\"\n[[products]]\n[[ fruits ]]\n[[fruits.varieties]]\n",
        "[a]\nb = 1 # trailing\n[c] # after a header\n",
    };
    // An empty result means no problem was found. The limit of 32 levels is far above what these
    // texts nest, so none of them can fail for its depth.
    for (const std::string &text : valid) {
        EXPECT_EQ(settings_syntax_problem(text, 32), "") << text;
        // The library reports a syntax error by throwing. Catching it here ties the failure to the
        // text that caused it and lets the loop go on with the remaining texts.
        try {
            (void)toml::parse_str<toml::ordered_type_config>(text, toml::spec::v(1, 0, 0));
        } catch (const std::exception &e) {
            ADD_FAILURE() << "the library refuses what passed: " << text << "\n" << e.what();
        }
    }
}

TEST(SettingsSyntax, SyntaxErrorsAreRefusedWithTheirLine) {
    const struct {
        const char *text;
        const char *problem;
    } invalid[] = {
        {"a = 1\nb =\n", "line 2: a value is missing or is none of the kinds a value can be: b ="},
        {"a = 1 2\n", "line 1: the line goes on after its end: a = 1 2"},
        {"= 1\n", "line 1: a key is missing or holds a character keys cannot have: = 1"},
        {"a\n", "line 1: a key is not followed by \"=\": a"},
        {"a.b. = 1\n", "line 1: a key is missing or holds a character keys cannot have: a.b. = 1"},
        {"\"\"\"k\"\"\" = 1\n", "line 1: a key cannot be a multi-line string: \"\"\"k\"\"\" = 1"},
        {"[video\nx = 1\n", "line 1: a table header ends before its \"]\": [video"},
        {"[[a]\n", "line 1: a table header ends before its \"]\": [[a]"},
        {"[a]]\n", "line 1: the line goes on after its end: [a]]"},
        {"s = \"open\n", "line 1: a string ends before its closing quote: s = \"open"},
        {"s = 'open\n", "line 1: a string ends before its closing quote: s = 'open"},
        {"s = \"\\x41\"\n", "line 1: a string holds an unknown escape: s = \"\\x41\""},
        {"s = \"\\uD800\"\n", "line 1: a string escapes a code that is not a character: s = \"\\uD800\""},
        {"s = \"\"\"never closed\n", "line 1: a multi-line string has no end: s = \"\"\"never closed"},
        {"s = \"a\x01\"\n", "line 1: a string ends before its closing quote: s = \"a?\""},
        {"# bell \x07\n", "line 1: a comment holds a control character: # bell ?"},
        {"s = \"\xC3\"\n", "line 1: the text is not valid UTF-8: s = \"\xC3\""},
        {"s = \"\xED\xA0\x80\"\n", "line 1: the text is not valid UTF-8: s = \"\xED\xA0\x80\""},
        {"a = 01\n", "line 1: a number has a leading zero: a = 01"},
        {"a = 1__0\n", "line 1: the line goes on after its end: a = 1__0"},
        {"a = 1.\n", "line 1: a number is malformed: a = 1."},
        {"a = .5\n", "line 1: a value is missing or is none of the kinds a value can be: a = .5"},
        {"a = 0x\n", "line 1: a number is malformed: a = 0x"},
        {"a = +0x1\n", "line 1: the line goes on after its end: a = +0x1"},
        {"a = 1979-05-27T07:32\n", "line 1: a time is malformed: a = 1979-05-27T07:32"},
        {"a = 1979-5-27\n", "line 1: a date is malformed: a = 1979-5-27"},
        {"a = TRUE\n", "line 1: a value is missing or is none of the kinds a value can be: a = TRUE"},
        {"a = [1 2]\n", "line 1: an array goes on without a \",\" or ends without its \"]\": a = [1 2]"},
        {"a = [1,\nb = 2\n", "line 2: a value is missing or is none of the kinds a value can be: b = 2"},
        {"a = {x = 1,}\n", "line 1: a key is missing or holds a character keys cannot have: a = {x = 1,}"},
        {"a = {x = 1\n}\n", "line 1: an inline table goes on without a \",\" or ends without its \"}\" on its "
                            "line: a = {x = 1"},
        {"u=[[x]{[=\n", "line 1: a value is missing or is none of the kinds a value can be: u=[[x]{[="},
        {"a = 1\rb = 2\n", "line 1: the line goes on after its end: a = 1"},
    };
    for (const auto &c : invalid) EXPECT_EQ(settings_syntax_problem(c.text, 32), c.problem) << c.text;
}

TEST(SettingsSyntax, NestingIsBoundedAndCounted) {
    // Builds the nested inputs by repetition, so that the depth of a case can be read from its
    // number.
    auto repeat = [](const std::string &part, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += part;
        return out;
    };
    const std::string deep = "tables, arrays or keys are nested too deeply";
    // Arrays, inline tables and dotted key parts each count one level.
    const struct {
        // The text has no line end; the loop adds it. Brackets inside a string or a comment are no
        // nesting, which is why the case with fifty of them in each passes.
        std::string text;
        // Whether the text stays within a limit of 4. In "x = {a = {b = [1]}}" two tables and one
        // array make three levels; the single-part keys x, a and b add none, or the case would be
        // over the limit.
        bool passes;
    } cases[] = {
        {"x = " + repeat("[", 4) + repeat("]", 4), true},
        {"x = " + repeat("[", 5) + repeat("]", 5), false},
        {"a.b.c.d = 1", true},
        {"a.b.c.d.e = [1]", false},
        {"x = {a = {b = [1]}}", true},
        {"x = {a.b = {c = 1}}", true},
        {"x = {a.b = {c.d = [1]}}", false},
        {"[a.b.c.d.e]", false},
        {"[a.b.c.d]", true},
        {"s = \"" + repeat("[{", 50) + "\" # " + repeat("[", 50), true},
    };
    for (const auto &c : cases) {
        const std::string problem = settings_syntax_problem(c.text + "\n", 4);
        EXPECT_EQ(problem.empty(), c.passes) << c.text << ": " << problem;
        // A header such as "[a.b.c.d.e]" has its own message about dotted parts, so the first
        // character of the text decides which wording to look for. Without this check a text
        // refused for some other reason would count as a success.
        if (!c.passes) {
            EXPECT_NE(problem.find(c.text[0] == '[' ? "too many dotted parts" : deep), std::string::npos)
                << problem;
        }
    }
    // Thousands of levels are refused early, without deep recursion.
    EXPECT_NE(settings_syntax_problem("x = " + repeat("[", 100000), 32), "");
    // Apart from its depth this line is valid TOML, so nothing but the bound can refuse it. The
    // arrays above are also never closed, and there the point is that the call returns at all.
    EXPECT_NE(settings_syntax_problem(repeat("a.", 100000) + "a = 1", 32), "");
}

}  // namespace
