// Reader, optimiser and printer.

#include <cstring>
#include <string>

#include "interpreter/lisp_read.h"
#include "lang_support.h"

namespace {

using LISP_SUITE(ReaderTest) = LangTest;

// Source text -> the expression read, printed.
TEST_F(LISP_SUITE(ReaderTest), ReadsAtomsListsAndQuotes) {
    // Lower-case nil alone is the empty list: NIL and Nil stay ordinary symbols, while t and T
    // both print as T. Numbers end at the first non-digit and wrap modulo 2^32, so 4294967297
    // reads as 1. A comma after the dot gives (a comma b), because the tail is the list (comma b)
    // and its cells simply continue the outer list. Block comments nest, and a quote character
    // inside a symbol belongs to that symbol.
    ScriptCase const cases[] = {
        {"nil", "nil"},
        {"NIL", "NIL"},
        {"Nil", "Nil"},
        {"t", "T"},
        {"T", "T"},
        {"-", "-"},
        {"-x", "-x"},
        {"+5", "+5"},
        {".", "."},
        {"-12", "-12"},
        {"12abc", "12"},
        {"1.5", "1"},
        {"0", "0"},
        {"2147483647", "2147483647"},
        {"2147483648", "-2147483648"},  // wraps in 32 bits
        {"4294967297", "1"},
        {"(a . b)", "(a . b)"},
        {"(a b . c)", "(a b . c)"},
        {"()", "nil"},
        {"(a (b (c)) d)", "(a (b (c)) d)"},
        {"'x", "(quote x)"},
        {"`(a ,b)", "(backquote (a (comma b)))"},
        {"(a . ,b)", "(a comma b)"},
        {"#'car", "(function (quote car))"},
        {"#\\a", "#\\a"},
        {"#\\abc", "#\\a"},
        {"#\\space", "#\\space"},
        {"#\\newline", "#\\newline"},
        {"#\\(", "#\\("},
        {"a'b", "a'b"},
        {"a\"b", "a\"b"},
        {"(a;comment\nb)", "(a b)"},
        {"; a comment line\n42", "42"},
        {"/* a /* b */ c */ 42", "42"},
        {"/* ends in a star **/ 7", "7"},
        {"\x1a\t\r\n 9", "9"},
        {"a/b", "a/b"},
        {"(/ 4 2)", "(/ 4 2)"},
    };
    for (auto const &c : cases) EXPECT_EQ(ReadPrint(c.script), c.printed) << c.script;
}

TEST_F(LISP_SUITE(ReaderTest), CursorStopsAfterTheExpression) {
    char const *text = "(a b) c";
    char const *cursor = text;
    LObject::Compile(cursor);
    // Compile takes the cursor by reference and leaves it directly behind the expression. The
    // blank before c is not skipped, so a caller can go on from there.
    EXPECT_STREQ(cursor, " c");
    cursor = "\"ab\"cd";
    LObject::Compile(cursor);
    EXPECT_STREQ(cursor, "cd");
}

TEST_F(LISP_SUITE(ReaderTest), CharacterCodes) {
    struct {
        char const *text;
        int code;
    } const cases[] = {{"#\\a", 97}, {"#\\abc", 97}, {"#\\space", 32}, {"#\\newline", 10}, {"#\\ z", 122}};
    // A full name such as space or newline gives its character; other text gives its first letter,
    // so abc is 97. Blanks after the backslash are skipped, which is why the last row yields z,
    // 122, and not a blank.
    for (auto const &c : cases) {
        char const *cursor = c.text;
        LObject *x = LObject::Compile(cursor);
        ASSERT_TRUE(x && x->tag == LType::Char) << c.text;
        EXPECT_EQ(static_cast<LChar *>(x)->ch, c.code) << c.text;
    }
}

// Source text of a literal (after its opening quote) -> the string's bytes.
TEST_F(LISP_SUITE(ReaderTest), StringLiterals) {
    struct {
        char const *text;
        char const *bytes;
    } const cases[] = {
        {"\"abc\"", "abc"},
        {"\"\"", ""},
        {"\"a\"\"b\"", "a\"b"},
        {"\"x\\ty\"", "x\ty"},
        {"\"\\n\\r\\\\\"", "\n\r\\"},
        {"\"a\\\"b\" ", "a\"b"},
        {"\"a\\qb\"", "aqb"},     // an unknown escape gives the character itself
        {"\"\\\\q\"", "\\q"},
        {"\"open", "open"},       // unterminated: ends with the text
        {"\"ab\\", "ab"},         // a backslash at the very end ends the literal
        {"\"(a ; b)\"", "(a ; b)"},
    };
    // The texts are written with C++ escapes on top of the Lisp ones. Inside a literal a doubled
    // quote stands for one quote, as does a backslash before a quote, and neither ends the string.
    for (auto const &c : cases) {
        char const *cursor = c.text;
        LObject *x = LObject::Compile(cursor);
        ASSERT_TRUE(x && x->tag == LType::String) << c.text;
        EXPECT_STREQ(static_cast<LString *>(x)->Text(), c.bytes) << c.text;
        // The cursor has to have passed the closing quote or reached the end of the text. Stopping
        // early at an inner quote, as in a"b, would leave it on another character.
        EXPECT_EQ(*cursor == 0 || *cursor == ' ', true) << c.text;
    }
}

TEST_F(LISP_SUITE(ReaderTest), StringLengthCountMatchesTheCopy) {
    struct {
        char const *body;
        long count;
    } const cases[] = {
        {"abc\"", 4}, {"\"", 1}, {"a\"\"b\"", 4}, {"x\\ty\"", 4}, {"a\\qb\"", 4}, {"ab\\", 3}, {"open", 5},
    };
    // The count starts after the opening quote and includes the terminating zero: abc gives 3 + 1
    // = 4, and an empty body gives 1. A doubled quote or an escape counts once, so x\ty is also 4,
    // and a final backslash adds nothing.
    for (auto const &c : cases) EXPECT_EQ(str_token_len(c.body), c.count) << c.body;
}

// A literal takes the larger of 16 bytes and its count plus two.
TEST_F(LISP_SUITE(ReaderTest), StringLiteralSizes) {
    struct {
        size_t chars;
        size_t bytes;
    } const cases[] = {{0, 16}, {13, 16}, {14, 24}, {21, 24}, {22, 32}};
    // The count includes the terminator and the total rounds up to a multiple of eight: 13
    // characters need 14 + 2 = 16 bytes, 14 need 17 and take 24, 21 fit 24 exactly, and 22 need 25
    // and take 32.
    for (auto const &c : cases) {
        std::string text = "\"" + std::string(c.chars, 'x') + "\"";
        // Clearing first makes GetUsed report this one literal and not the sum of the rows so far.
        LSpace::Tmp.Clear();
        char const *cursor = text.c_str();
        LObject::Compile(cursor);
        EXPECT_EQ(LSpace::Tmp.GetUsed(), c.bytes) << c.chars;
    }
}

TEST_F(LISP_SUITE(ReaderTest), LongStringsAreNotTokens) {
    std::string body(5000, 'q');
    std::string text = "\"" + body + "\"";
    char const *cursor = text.c_str();
    LObject *x = LObject::Compile(cursor);
    // Comparing with a std::string checks the contents and the full length, so a shortened copy
    // would fail.
    EXPECT_EQ(static_cast<LString *>(x)->Text(), body);
}

TEST_F(LISP_SUITE(ReaderTest), TokenBufferLimit) {
    // One byte of the buffer belongs to the terminating zero, so the longest token is one
    // character shorter than the buffer.
    std::string longest(kTokenBufferSize - 1, 'a');
    EXPECT_EQ(ReadPrint(longest.c_str()), longest);

    std::string too_long(kTokenBufferSize, 'a');
    BreakResult r = RunBreak(("(quote " + too_long + ")").c_str());
    EXPECT_TRUE(r.broke);
    EXPECT_NE(r.printed.find("ERROR MESSAGE : token too long"), std::string::npos) << r.printed;

    // A run of digits this long has to break as well, instead of being wrapped to 32 bits like the
    // short numbers in the atom table.
    std::string huge = std::string(100000, '7');
    r = RunBreak(huge.c_str());
    EXPECT_TRUE(r.broke);
}

TEST_F(LISP_SUITE(ReaderTest), ReadingErrors) {
    struct {
        char const *text;
        char const *report;  // what lerror shows
    } const cases[] = {
        {"", "ERROR MESSAGE : unexpected end of program\n"},
        {"   ; only a comment", "ERROR MESSAGE : unexpected end of program\n"},
        {"/* unterminated", "ERROR MESSAGE : unexpected end of program\n"},
        {"(a b", "ERROR MESSAGE : unexpected end of program\n"},
        {"#\\", "ERROR MESSAGE : unexpected end of program\n"},
        {"#\\  ", "ERROR MESSAGE : unexpected end of program\n"},
        {"'", "ERROR MESSAGE : unexpected end of program\n"},
        {"#", "ERROR MESSAGE : unexpected end of program\n"},
        {")", "\nPROGRAM LOCATION : \nERROR MESSAGE : mismatched )\n"},
        {"(. a)", ". a)\nPROGRAM LOCATION : \nERROR MESSAGE : token '.' not allowed here\n\n"},
        {"(a . b c)", " c)\nPROGRAM LOCATION : \nERROR MESSAGE : illegal end of dotted list\n\n"},
        {"(a . b . c)", " . c)\nPROGRAM LOCATION : \nERROR MESSAGE : illegal end of dotted list\n\n"},
    };
    // Reading errors report on standard output and leave the exception's message empty, so both
    // are checked. For errors with a location, the report opens with the text still unread: after
    // (a . b the reader has reached " c)", while a lone ) leaves nothing to show.
    for (auto const &c : cases) {
        BreakResult r = ReadBreak(c.text);
        EXPECT_TRUE(r.broke) << c.text;
        EXPECT_EQ(r.printed, c.report) << c.text;
        EXPECT_EQ(r.message, "") << c.text;
    }
    // An unknown character after # is reported the other way round, with its text carried in the
    // exception.
    BreakResult r = ReadBreak("#x");
    EXPECT_EQ(r.message, "Unknown #\\ notation : #x\n");
}

// Nesting is bounded by the collector's root stack, which every level of
// the reader uses: deep text breaks instead of exhausting the native stack.
TEST_F(LISP_SUITE(ReaderTest), DeepNestingBreaks) {
    for (std::string text : {std::string(100000, '('), std::string(100000, '\'') + "x",
                             std::string(50000, '(') + "if (not " + std::string(50000, ')')}) {
        // The three texts take different routes into the reader: nested lists, nested quotes, and
        // an if form at the bottom of deep nesting.
        BreakResult r = ReadBreak(text.c_str());
        EXPECT_TRUE(r.broke);
        // rfind with start position 0 tests for a prefix, so the remainder of the message may
        // vary.
        EXPECT_EQ(r.message.rfind("error: stack overflow (", 0), 0u) << r.message;
    }
    // Nesting well within the bound reads.
    std::string ok = std::string(300, '(') + std::string(300, ')');
    // The innermost () reads as nil, which leaves 299 opening parentheses in the printed form; six
    // are enough to show that the text was read as a nested list.
    EXPECT_EQ(ReadPrint(ok.c_str()).substr(0, 6), "((((((");
}

TEST_F(LISP_SUITE(ReaderTest), ErrorLocationShowsTenLines) {
    // The leading ) fails at once, so all twelve lines are still unread when the location is
    // shown. Ten are printed, line0 to line9, and the last two are left out.
    std::string text = ")";
    for (int i = 0; i < 12; ++i) text += "line" + std::to_string(i) + "\n";
    BreakResult r = RunBreak(text.c_str());
    std::string shown = r.printed.substr(0, r.printed.find("\nPROGRAM LOCATION"));
    EXPECT_EQ(shown, "line0\nline1\nline2\nline3\nline4\nline5\nline6\nline7\nline8\nline9\n");
}

TEST_F(LISP_SUITE(ReaderTest), EndOfProgram) {
    EXPECT_EQ(end_of_program(""), 1);
    // Blanks, line comments and block comments do not count as program text, so the result is 1
    // when nothing else is left.
    EXPECT_EQ(end_of_program("  ; c\n /* x */ \n"), 1);
    EXPECT_EQ(end_of_program(" x"), 0);
    EXPECT_STREQ(n, "x");
}

TEST_F(LISP_SUITE(ReaderTest), Tokens) {
    char buffer[kTokenBufferSize];
    char const *s = "  (ab'c #'x #\\y \"q\" ,z";
    std::string seen;
    while (read_ltoken(s, buffer)) seen += std::string("[") + buffer + "]";
    EXPECT_EQ(seen, "[(][ab'c][#]['][x][#\\][y][\"][q\"][,][z]");
}

// Every list the reader builds passes through the optimiser.
TEST_F(LISP_SUITE(ReaderTest), OptimisesIfForms) {
    // A not around the test is removed by swapping the branches, and a missing branch becomes nil,
    // as in (if x nil a). Two nested nots swap twice and cancel out. The digits in the new names
    // tell which branch holds a bare list of forms: 1 for then, 2 for else, 12 for both.
    ScriptCase const cases[] = {
        {"'(if (not a) b c)", "(quote (if a c b))"},
        {"(if (not x) a)", "(if x nil a)"},
        {"(if (not (not x)) a b)", "(if x a b)"},
        {"(if x (progn a b) c)", "(if-1progn x (a b) c)"},
        {"(if x (progn a b))", "(if-1progn x (a b) nil)"},
        {"(if x (progn a) (progn b))", "(if-12progn x (a) (b))"},
        {"(if x a (progn b c))", "(if-2progn x a (b c))"},
        {"(if x (progn a) (b))", "(if x (progn a) (b))"},
        {"(if (not x) (progn a) b)", "(if-2progn x b (a))"},
        {"(if x a b)", "(if x a b)"},
        {"(when x a)", "(when x a)"},
    };
    for (auto const &c : cases) EXPECT_EQ(ReadPrint(c.script), c.printed) << c.script;
}

TEST_F(LISP_SUITE(ReaderTest), OptimiserLeavesTheFormItReadUnchanged) {
    // (if (not x) (progn a) b), built without the reader.
    LObject *raw = nullptr, *progn = nullptr, *cond = nullptr;
    // Each push allocates and may start a collection, so the partly built lists are registered as
    // roots before the first one.
    PtrRef r1(raw), r2(progn), r3(cond);
    // push_onto_list adds at the front, so the form is built from its last element to its first:
    // b, then (progn a), then (not x), then if.
    push_onto_list(LSymbol::FindOrCreate("b"), raw);
    push_onto_list(LSymbol::FindOrCreate("a"), progn);
    push_onto_list(progn_symbol, progn);
    push_onto_list(progn, raw);
    push_onto_list(LSymbol::FindOrCreate("x"), cond);
    push_onto_list(not_symbol, cond);
    push_onto_list(cond, raw);
    push_onto_list(if_symbol, raw);
    LObject *optimised = comp_optimize(raw);
    PtrRef r4(optimised);
    // Dropping the not swaps the branches to x, b, (progn a), and the progn, now in the else
    // branch, turns into the bare list (a).
    EXPECT_EQ(StdoutOf([&] { lprint(optimised); }), "(if-2progn x b (a))\n");
    // The original still prints in full, so the optimiser must build new cells rather than rewrite
    // the ones it was given.
    EXPECT_EQ(StdoutOf([&] { lprint(raw); }), "(if (not x) (progn a) b)\n");
    // Forms that are not if forms come back as they are.
    EXPECT_EQ(comp_optimize(cond), cond);
    EXPECT_EQ(comp_optimize(nullptr), nullptr);
}

class PrinterFixture : public LangTest {
protected:
    // Printed into a print file: the bytes that reached the file, and
    // what went to standard output meanwhile.
    struct FileOutput {
        std::string file;
        std::string out;
    };
    // This is the write callback of a print file: the stream pointer is the std::string being
    // filled, and returning count reports that all bytes were taken. The data is appended by
    // length, so it needs no terminating zero.
    static size_t collect(void *stream, void const *data, size_t count) {
        static_cast<std::string *>(stream)->append(static_cast<char const *>(data), count);
        return count;
    }
    static FileOutput PrintToFile(LObject *x) {
        FileOutput r;
        LPrintFile file{&r.file, collect};
        current_print_file = &file;
        r.out = StdoutOf([&] { lprint(x); });
        // The file object lives on this function's stack, so the global pointer has to be cleared
        // before returning; later printing would otherwise go through a dangling pointer.
        current_print_file = nullptr;
        return r;
    }
};

using LISP_SUITE(PrinterTest) = PrinterFixture;

TEST_F(LISP_SUITE(PrinterTest), StandardFormAndFileForm) {
    LObject *x = Run("(list 1 \"two\" #\\c 'sym (cons 1 2) nil #\\space #\\newline)");
    PtrRef r(x);
    EXPECT_EQ(StdoutOf([&] { lprint(x); }), "(1 \"two\" #\\c sym (1 . 2) nil #\\space #\\newline)\n");
    FileOutput f = PrintToFile(x);
    // In a file, strings and characters appear as raw text, and no newline is added at the end.
    // The three blanks after nil are a separator, the space character itself and another
    // separator, followed by the newline character.
    EXPECT_EQ(f.file, "(1 two c sym (1 . 2) nil   \n)");
    EXPECT_EQ(f.out, "");
}

TEST_F(LISP_SUITE(PrinterTest), NumbersAndFixedPoint) {
    struct {
        int32_t bits;
        char const *printed;
    } const cases[] = {
        {0x18000, "1.5"}, {-0x8000, "-0.5"}, {0x10000, "1"}, {0, "0"}, {65535, "0.999985"}, {-65535, "-0.999985"},
    };
    // The bits hold the value times 65536: 0x18000 is 98304, which gives 1.5, and 65535 / 65536
    // prints with six digits as 0.999985.
    for (auto const &c : cases) {
        EXPECT_EQ(StdoutOf([&] { lprint(LFixedPoint::Create(c.bits)); }), std::string(c.printed) + "\n");
    }
    // The lowest number is written as a subtraction because 2147483648 does not fit an int before
    // the minus sign is applied.
    EXPECT_EQ(StdoutOf([&] { lprint(LNumber::Create(-2147483647 - 1)); }), "-2147483648\n");
}

TEST_F(LISP_SUITE(PrinterTest), FunctionRecordsAndOtherKinds) {
    ScriptCase const cases[] = {
        {"#'car", "err... function?"},
        {"(progn (perm-space) (defun f () 1) (tmp-space) #'f)", "err... function?"},
        {"#'c-add", "C function, returns number\n"},
        {"#'c-even", "C boolean function\n"},
        {"#'l-quote", "External lisp function\n"},
        {"(symbol-name 'abc)", "\"abc\""},
    };
    // The C function descriptions bring a newline of their own, which remains in the result after
    // RunPrint has dropped the final one.
    for (auto const &c : cases) EXPECT_EQ(RunPrint(c.script), c.printed) << c.script;

    // The address is made up; the printer shows it without reading the memory behind it.
    void *p = reinterpret_cast<void *>(0x1234);
    EXPECT_EQ(StdoutOf([&] { lprint(LPointer::Create(p)); }), "0x1234\n");
}

TEST_F(LISP_SUITE(PrinterTest), ObjectVariablePrintsTheCurrentValue) {
    test_game.vars[3] = 17;
    LObject *var = LSymbol::FindOrCreate("objvar")->GetValue();
    // The symbol's value is an object-variable record, not a number, and printing it looks up slot
    // 3 at that moment.
    EXPECT_EQ(StdoutOf([&] { lprint(var); }), "17\n");
    // Into a print file the value still goes to standard output.
    FileOutput f = PrintToFile(var);
    EXPECT_EQ(f.file, "");
    EXPECT_EQ(f.out, "17");

    test_game.has_object = false;
    std::string message;
    // The exception is caught inside the lambda, so StdoutOf ends its capture in the normal way
    // and the message is kept for the check below.
    StdoutOf([&] {
        try {
            lprint(LSymbol::FindOrCreate("objvar")->GetValue());
        } catch (LispBreak const &e) {
            message = e.what();
        }
    });
    EXPECT_EQ(message, "access : variable does not exist for this class\n");
    // The printer's level is back at the top: the next print ends its line.
    EXPECT_EQ(print_level, 0);
    EXPECT_EQ(StdoutOf([] { lprint(nullptr); }), "nil\n");
}

TEST_F(LISP_SUITE(PrinterTest), ArraysGoWhollyIntoTheFile) {
    LArray *a = LArray::Create(3, nullptr);
    PtrRef r(a);
    a->GetData()[0] = LNumber::Create(1);
    // The string is created before the element's address is taken, because an allocation may
    // collect and move the array's storage.
    LString *s = LString::Create("s");
    a->GetData()[1] = s;
    EXPECT_EQ(StdoutOf([&] { lprint(a); }), "#(1 \"s\" nil)\n");
    FileOutput f = PrintToFile(a);
    EXPECT_EQ(f.file, "#(1 s nil)");
    EXPECT_EQ(f.out, "");
    LArray *empty = LArray::Create(0, nullptr);
    EXPECT_EQ(StdoutOf([&] { lprint(empty); }), "#()\n");
}

TEST_F(LISP_SUITE(PrinterTest), BadTagsAndForwardingRecords) {
    LNumber *target = LNumber::Create(5);
    PtrRef r1(target);
    // The record is built by hand in the temporary space, and the same 16 bytes are then given
    // other tags to reach the printer's remaining cases.
    auto *fwd = static_cast<LForward *>(LSpace::Tmp.Alloc(16));
    fwd->tag = LType::Forward;
    fwd->ref = target;
    EXPECT_EQ(StdoutOf([&] { lprint(fwd); }), "GC_reference->5\n");
    fwd->tag = LType::Bad;
    EXPECT_EQ(StdoutOf([&] { lprint(fwd); }), "Shouldn't happen\n\n");
    // A tag value outside the known kinds gets the same text as Bad. With a print file set, the
    // text still goes to standard output, without the extra line end that closes a normal print,
    // and the file stays empty.
    fwd->tag = static_cast<LType>(200);
    FileOutput f = PrintToFile(fwd);
    EXPECT_EQ(f.out, "Shouldn't happen\n");
    EXPECT_EQ(f.file, "");
}

// Deeply nested structures print without native recursion.
TEST_F(LISP_SUITE(PrinterTest), DeepNestingPrints) {
    constexpr int kDepth = 200000;
    bool stress = Lisp::stress;
    Lisp::stress = false;  // a collection per allocation would make the building quadratic
    LObject *x = nullptr;
    PtrRef r(x);
    // Each round puts the list so far into the car of a new cell, so depth grows through car,
    // where following the cdr chain does not help. x is registered as a root, and nothing is
    // allocated between creating c and storing it there.
    for (int i = 0; i < kDepth; ++i) {
        LList *c = LList::Create();
        c->car = x;
        x = c;
    }
    // A long list walks its cdr chain.
    LObject *list = Run("(do ((i 0 (setq i (+ i 1))) (l nil (setq l (cons (+ i 0) l)))) ((>= i 2000) l))");
    PtrRef r2(list);
    // The saved setting comes back once both structures exist, so the printing below runs under
    // the mode the build started with.
    Lisp::stress = stress;

    std::string out = StdoutOf([&] { lprint(x); });
    EXPECT_EQ(out, std::string(kDepth, '(') + "nil" + std::string(kDepth, ')') + "\n");

    // The do steps run in order, so i is already 1 at the first cons and 2000 at the last. The
    // newest number is at the front, which gives 2000 down to 1.
    out = StdoutOf([&] { lprint(list); });
    EXPECT_EQ(out.substr(0, 12), "(2000 1999 1");
    EXPECT_EQ(out.substr(out.size() - 6), " 2 1)\n");
}

}  // namespace
