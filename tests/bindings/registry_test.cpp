// Every built-in is registered with the name, kind, argument counts and
// number its description gives, in the fixed order, and the dispatchers
// handle numbers outside the table.

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bindings/bindings_support.h"
#include "bindings/builtins.h"
#include "bindings/registry_table.h"

using namespace registry_table;

namespace {

using BINDINGS_SUITE(Registry) = BindingsTest;

std::vector<Entry> all_entries() {
    std::vector<Entry> all;
    for (const auto *group : {&object_entries, &drawing_entries, &game_entries, &lisp_entries})
        all.insert(all.end(), group->begin(), group->end());
    return all;
}

LSysFunction *record_of(const char *name) {
    LSymbol *s = LSymbol::Find(name);
    if (!s || !s->function) return nullptr;
    LType t = s->function->tag;
    if (t != LType::CFunction && t != LType::CBoolFunction && t != LType::LispFunction) return nullptr;
    return static_cast<LSysFunction *>(s->function);
}

TEST_F(BINDINGS_SUITE(Registry), EveryBuiltinHasTheDescribedKindCountsAndNumber) {
    std::map<std::string, int> c_number, lisp_number;
    for (size_t i = 0; i < c_numbers.size(); i++) c_number[c_numbers[i]] = static_cast<int>(i);
    for (size_t i = 0; i < lisp_numbers.size(); i++) lisp_number[lisp_numbers[i]] = static_cast<int>(i);
    ASSERT_EQ(c_number.size(), 264u);
    ASSERT_EQ(lisp_number.size(), 64u);

    std::map<char, int> kinds;
    std::map<std::string, int> described;
    for (const Entry &e : all_entries()) {
        SCOPED_TRACE(e.name);
        described[e.name]++;
        kinds[e.kind]++;
        LSysFunction *rec = record_of(e.name);
        ASSERT_NE(rec, nullptr) << "not registered";
        LType want = e.kind == 'i' ? LType::CFunction : e.kind == 'b' ? LType::CBoolFunction : LType::LispFunction;
        EXPECT_EQ(rec->tag, want);
        EXPECT_EQ(rec->min_args, e.min);
        EXPECT_EQ(rec->max_args, e.max);
        auto &numbers = e.kind == 'l' ? lisp_number : c_number;
        ASSERT_TRUE(numbers.count(e.name)) << "has no number";
        EXPECT_EQ(rec->fun_number, numbers[e.name]);
    }
    // Each numbered built-in is described exactly once.
    EXPECT_EQ(described.size(), 328u);
    for (auto &[name, count] : described) EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(kinds['i'], 121);
    EXPECT_EQ(kinds['b'], 143);
    EXPECT_EQ(kinds['l'], 64);
}

TEST_F(BINDINGS_SUITE(Registry), DispatchOutsideTheTable) {
    int32_t result = -1;
    EXPECT_EQ(stdout_of([&] { result = ferox::c_caller(264, nullptr); }), "Undefined c function 264\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(stdout_of([&] { result = ferox::c_caller(-3, nullptr); }), "Undefined c function -3\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ferox::l_caller(64, nullptr), nullptr);
    EXPECT_EQ(ferox::l_caller(-1, nullptr), nullptr);
}

TEST_F(BINDINGS_SUITE(Registry), TheSecondRegistrationOfANameIsRefused) {
    // A cycle registers on fresh symbols; registering again in the same
    // cycle is the interpreter's error.
    std::string message = break_of([] {
        LSpace *old = LSpace::Current;
        LSpace::Current = &LSpace::Perm;
        struct Back {
            LSpace *s;
            ~Back() { LSpace::Current = s; }
        } back{old};
        ferox::initLispFuncs();
    });
    EXPECT_NE(message.find("go_state"), std::string::npos) << message;
}

// Argument counts are checked before the built-in runs; a wrong count
// prints the list and the message and ends the program with status 1.
struct ArityCase {
    const char *call;
    const char *message;
};

TEST_F(BINDINGS_SUITE(Registry), WrongArgumentCountsEndTheProgram) {
    const ArityCase cases[] = {
        {"(x 1)", "Function x expected a maximum of 0 parameter\\(s\\) but received 1"},
        {"(set_x)", "Function set_x expected a minimum of 1 parameter\\(s\\) but received 0"},
        {"(try_move 1)", "Function try_move expected a minimum of 2 parameter\\(s\\) but received 1"},
        {"(try_move 1 2 3 4)", "Function try_move expected a maximum of 3 parameter\\(s\\) but received 4"},
        {"(with_object 1)", "Function with_object expected a minimum of 2 parameter\\(s\\) but received 1"},
        {"(def_char)", "Function def_char expected a minimum of 2 parameter\\(s\\) but received 0"},
        {"(add_light 1 2 3 4 5 6 7 8 9)", "Function add_light expected a maximum of 8 parameter\\(s\\) but received 9"},
    };
    for (const ArityCase &c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EXIT(
            {
                dup2(2, 1);  // the message goes to standard output
                run(c.call);
            },
            testing::ExitedWithCode(1), c.message);
    }
}

// Any count reaches the built-in when the minimum is -1, and any count
// from the minimum up when the maximum is -1: the call may then break in
// the built-in, but the program goes on.
TEST_F(BINDINGS_SUITE(Registry), OpenCountsReachTheBuiltin) {
    const char *calls[] = {
        "(with_obj0)", "(with_obj0 1 2 3 4 5 6 7 8 9 10 11 12)",
        "(add_palette \"p\")",
        "(add_palette \"p\" 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19)",
    };
    for (const char *call : calls) {
        SCOPED_TRACE(call);
        EXPECT_EXIT(
            {
                try {
                    run(call);
                } catch (const LispBreak &) {
                }
                std::exit(0);
            },
            testing::ExitedWithCode(0), "");
    }
}

}  // namespace
