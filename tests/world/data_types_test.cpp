// Object types built from their definition lists (given as script text),
// object variables reached from scripts, and a type's cache needs.

#include <memory>

#include "interpreter/lisp.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/crc.h"
#include "world/objects.h"
#include "world/data_support.h"

using namespace data_test;
using namespace ferox;

namespace {

// What the script bindings do at start: bind the built-in state names.
void bind_states() {
    // Each built-in name is bound to its own index, so a (stopped ...) line in a definition lands
    // in the slot the C++ constant uses. A state name without a number gets the next free one,
    // which the tests below expect to be 11.
    for (int i = 0; i < MAX_STATE; i++) LSymbol::FindOrCreate(state_names[i])->SetNumber(i);
}

// Each test starts with an empty cache, a small art archive on disk and a fresh interpreter, so
// type numbers count up from 0 in the order of the def calls. Tests rely on that when they index
// figures[0], figures[1] and so on.
class Types : public Scratch {
protected:
    // Scratch::SetUp has to run first: it makes the directories and prefixes that the archive path
    // under data depends on.
    void SetUp() override {
        Scratch::SetUp();
        cache.empty();
        crc_manager.clean_up();
        // The frame walk2 is stored as SPEC_CHARACTER while stand and walk1 are SPEC_CHARACTER2,
        // so a sequence naming walk1 and walk2 mixes both frame layouts. The entry logo is a plain
        // image and serves the logo section and the cache list test.
        write_archive(data / "art/guy.spe", {{SPEC_CHARACTER2, "stand", figure2_bytes(4, 4, 1, 0, 2, 0)},
                                             {SPEC_CHARACTER2, "walk1", figure2_bytes(4, 4, 2, 0, 2, 1)},
                                             {SPEC_CHARACTER, "walk2", figure7_bytes(4, 4, 3, 0, 2, {})},
                                             {SPEC_IMAGE, "logo", image_bytes(2, 2, 4)}});
        start();
    }
    // The current object is dropped before the types go, and the types go while the interpreter is
    // still up. Stress mode is switched off here as well, because
    // DefinitionUnderCollectionAtEveryAllocation leaves it on and a test that breaks out early
    // could do the same.
    void TearDown() override {
        current_object = nullptr;
        delete_object_types();
        Lisp::Uninit();
        lisp_hooks = LispHooks();
        Lisp::stress = false;
        cache.empty();
        crc_manager.clean_up();
        Scratch::TearDown();
    }
    // Also called in the middle of tests, to get back to a clean state after a definition has
    // broken off half way: type numbers begin at 0 again and the state names are bound anew. The
    // hooks are filled in before Lisp::Init so that bind_states is in place when the interpreter
    // starts.
    void start() {
        delete_object_types();
        lisp_hooks = LispHooks();
        lisp_hooks.clisp_init = bind_states;
        lisp_hooks.l_obj_get = l_obj_get;
        lisp_hooks.l_obj_set = l_obj_set;
        lisp_hooks.l_obj_print = l_obj_print;
        lisp_hooks.current_object = [] { return static_cast<void *>(current_object); };
        Lisp::Init();
        perm_space();
    }
    // What def_char does: (name section ...) gives a new type number.
    int def(const char *text) {
        // The text is a quoted list, so evaluating it yields the definition list itself. The
        // PtrRef keeps form up to date when a collection moves that list; without it the lcdr
        // further down could read a stale address.
        LObject *form = run_lisp(text);
        PtrRef r(form);
        auto *name = static_cast<LSymbol *>(lcar(form));
        // Read before the type is added, so this is the slot the new type is about to take: 0 for
        // the first definition, 1 for the second.
        int number = total_objects;
        // The number bound to the type's name has to outlive the temporary space, so it is made
        // with the permanent space current. The caller's space is then put back, and the
        // constructor allocates where the test asked for it.
        LSpace *saved = LSpace::Current;
        perm_space();
        name->SetNumber(number);
        LSpace::Current = saved;
        auto *t = new CharacterType(lcdr(form), name);
        return add_object_type(name->GetName()->GetString(), t);
    }
    // For definitions that must fail. By the time of the break the type's name is bound, and
    // earlier sections may have declared variables or states, so start() clears up and the next
    // definition is type 0 again. Values the test set with setq beforehand have to be set again
    // too.
    std::string def_breaks(const char *text) {
        std::string m = break_of([&] { def(text); });
        start();
        return m;
    }
};

// The sections show that values are evaluated: (- 0 12) must arrive as -12 and (eq 1 1) as a true
// flag. The unknown ability is passed over without a break. Frames come in three forms: a single
// string, a quoted list of names in the section's file, and a list of (file . frame) pairs.
constexpr const char *kGuy = R"('(guy
    (abilities (start_hp 20) (jump_yvel (- 0 12)) (not_an_ability 5))
    (funs (ai_fun guy_ai) (draw_fun nil) (constructor guy_cons))
    (flags (hurtable T) (pushable nil) (can_block (eq 1 1)))
    (range 100 50)
    (draw_range 30 20)
    (vars health ammo)
    (fields ("health" "hit points") ("x" "position"))
    (logo "art/guy.spe" "logo")
    (states "art/guy.spe"
        (stopped "stand")
        (running '("walk1" "walk2" "walk1"))
        (jump_up (list (cons "art/guy.spe" "walk2"))))))";

// Follows the sections of kGuy in order, then checks the lookups that fall back to defaults, and
// ends with loading the type's frames.
TEST_F(Types, ADefinitionFillsEverySection) {
    int n = def(kGuy);
    ASSERT_EQ(n, 0);
    CharacterType *t = figures[0];
    EXPECT_EQ(object_names[0], "guy");
    EXPECT_EQ(t->abilities[start_hp], 20);
    EXPECT_EQ(t->abilities[jump_yvel], -12);
    EXPECT_EQ(t->abilities[start_accel], 3);  // default
    EXPECT_EQ(t->funs[OFUN_AI], LSymbol::Find("guy_ai"));
    EXPECT_EQ(t->funs[OFUN_DRAW], nullptr);
    EXPECT_EQ(t->funs[OFUN_CONSTRUCTOR], LSymbol::Find("guy_cons"));
    EXPECT_TRUE(t->get_cflag(CFLAG_HURTABLE));
    EXPECT_FALSE(t->get_cflag(CFLAG_PUSHABLE));
    EXPECT_TRUE(t->get_cflag(CFLAG_CAN_BLOCK));
    EXPECT_EQ(t->range_x, 100);
    EXPECT_EQ(t->range_y, 50);
    EXPECT_EQ(t->draw_range_x, 30);
    EXPECT_EQ(t->draw_range_y, 20);
    EXPECT_EQ(t->var_count, 2);
    ASSERT_EQ(t->fields.size(), 2u);
    EXPECT_EQ(t->fields[0].name, "health");
    EXPECT_EQ(t->fields[1].descript_name, "position");
    EXPECT_GE(t->logo, 0);
    EXPECT_EQ(cache.item(t->logo).type, SPEC_IMAGE);

    // States: stopped and running are built in, jump_up is the first
    // script-defined state.
    EXPECT_EQ(lnumber_value(LSymbol::Find("jump_up")->GetValue()), 11);
    // The count is one more than the highest state number in use, 11 + 1, and includes the
    // built-in states for which guy has no frames.
    EXPECT_EQ(t->state_count, 12);
    sequence *run = t->get_sequence(running);
    ASSERT_EQ(run->length(), 3);
    EXPECT_EQ(run->get_frame(0), run->get_frame(2));  // the same frame shares one id
    EXPECT_EQ(cache.item(run->get_frame(1)).type, SPEC_CHARACTER);
    EXPECT_EQ(t->get_sequence(11)->length(), 1);
    // The state dead has no frames in kGuy, 500 is past the table and -1 is before it;
    // get_sequence answers with the stopped sequence for each of them. That is why a type without
    // a stopped state is refused, and why has_sequence is needed to tell a real sequence from the
    // fallback.
    EXPECT_EQ(t->get_sequence(dead), t->get_sequence(stopped));
    EXPECT_EQ(t->get_sequence(500), t->get_sequence(stopped));
    EXPECT_EQ(t->get_sequence(-1), t->get_sequence(stopped));
    EXPECT_TRUE(t->has_sequence(running));
    EXPECT_FALSE(t->has_sequence(dead));

    // The name ammo comes from the type's own vars section, while hp is a variable that objects
    // have without declaring it.
    EXPECT_EQ(t->isa_var_name("ammo"), 1);
    EXPECT_EQ(t->isa_var_name("hp"), 1);
    EXPECT_EQ(t->isa_var_name("nothing"), 0);
    // The type's own value and the default are separate lookups: guy set jump_yvel to -12, and the
    // default still reads -16.
    EXPECT_EQ(get_ability(0, start_hp), 20);
    EXPECT_EQ(get_ability_default(jump_yvel), -16);
    EXPECT_TRUE(flinch_state(flinch_up));
    EXPECT_FALSE(flinch_state(stopped));

    EXPECT_EQ(t->get_sequence(stopped)->MemUsage(), 0);  // nothing loaded yet
    // The frame checked below belongs to the running sequence, so cache_in has to go through the
    // other states as well and not stop at the stopped one.
    EXPECT_EQ(t->cache_in(), 1);
    EXPECT_TRUE(t->get_cflag(CFLAG_CACHED_IN));
    EXPECT_EQ(cache.item(run->get_frame(1)).last_access, -2);
}

// With stress on, evaluating (- 0 12) collects while the constructor is part way through the list.
// A pointer into the list that is not registered would be stale afterwards, and the sections after
// abilities would be read wrongly.
TEST_F(Types, DefinitionUnderCollectionAtEveryAllocation) {
    Lisp::stress = true;
    tmp_space();  // the definition list lives in the temporary space and moves
    int n = def(kGuy);
    CharacterType *t = figures[static_cast<size_t>(n)];
    EXPECT_EQ(t->abilities[jump_yvel], -12);
    EXPECT_EQ(t->get_sequence(running)->length(), 3);
    EXPECT_EQ(t->fields[1].name, "x");
}

// Each message is compared whole, line ends included. The cases with fields before vars show that
// sections are handled in the order written: the variable is declared, but only after the field
// that names it. The second case has a states section and still fails, because running does not
// stand in for stopped.
TEST_F(Types, ErrorsInDefinitions) {
    struct Case {
        const char *text;
        const char *message;
    } cases[] = {
        {"'(a (abilities (start_hp 1)))", "object (a) has no stopped state, please define one!\n"},
        {"'(a (states \"art/guy.spe\" (running \"stand\")))",
         "object (a) has no stopped state, please define one!\n"},
        {"'(a (colour 1) (states \"art/guy.spe\" (stopped \"stand\")))",
         "Unknown field for character definition"},
        {"'(a (vars v1) (vars v1) (states \"art/guy.spe\" (stopped \"stand\")))",
         "While defining object a :\n  var 'v1' was previously defined by another\n  with index 0, "
         "but a has a var listed 'v1' with same index\n  try moving definition of a before "
         "previously declared object"},
        {"'(a (fields (\"later\" \"d\")) (vars later) (states \"art/guy.spe\" (stopped \"stand\")))",
         "fields : no such var name \"later\"\n"},
        {"'(a (states \"art/guy.spe\" (stopped nil)))", "state has no frames in art/guy.spe\n"},
        {"'(a (states \"art/guy.spe\" (stopped \"stand\") (\"s\" \"stand\")))",
         "is not a symbol (in def_char)"},
        {"'(a (states \"art/guy.spe\" (stopped \"stand\") (stopped \"walk1\")))",
         "symbol has been assigned value 2, but value already in use by state stopped\n"
         "use a different symbol for this state\n"},
        {"'(a (states \"/art/guy.spe\" (stopped \"stand\")))",
         "file name \"/art/guy.spe\" refused: it is a full path\n"},
        {"'(a (logo \"../guy.spe\" \"logo\") (states \"art/guy.spe\" (stopped \"stand\")))",
         "file name \"../guy.spe\" refused: it has a \"..\" part\n"},
        {"'(a (states \"art/guy.spe\" (stopped (list (cons \"C:guy.spe\" \"stand\")))))",
         "file name \"C:guy.spe\" refused: it names a drive\n"},
        // Function slots hold names; frames and (file . frame) pairs are strings.
        {"'(a (funs (ai_fun (lambda () 1))) (states \"art/guy.spe\" (stopped \"stand\")))",
         "is not a symbol\n"},
        {"'(a (states \"art/guy.spe\" (stopped '(1))))", " is not a string\n"},
        {"'(a (states \"art/guy.spe\" (stopped (list (cons 1 \"stand\")))))", " is not a string\n"},
        {"'(a (states \"art/guy.spe\" (stopped (list (cons \"art/guy.spe\" 'stand)))))",
         " is not a string\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(def_breaks(c.text), c.message) << c.text;

    // State numbers out of range.
    run_lisp("(setq huge 70000) (setq neg -1)");
    // A symbol that already holds a number is taken as that state number, so a script can ask for
    // a slot directly. The range check has to come before the state table is sized by it; 65534 is
    // the highest number accepted.
    EXPECT_EQ(def_breaks("'(a (states \"art/guy.spe\" (stopped \"stand\") (huge \"stand\")))"),
              "state number 70000 is out of range (0 to 65534)\n");
    // The def_breaks call above ended in start(), which set the interpreter up again, so neg has
    // to be bound once more.
    run_lisp("(setq neg -1)");
    EXPECT_EQ(def_breaks("'(a (states \"art/guy.spe\" (neg \"stand\")))"),
              "state number -1 is out of range (0 to 65534)\n");
    // A state symbol holding something other than a number.
    run_lisp("(setq worded \"w\")");
    // This break carries an empty message and the explanation goes to standard output. The output
    // is therefore captured around the definition alone, and start() is called by hand once the
    // capture has ended.
    testing::internal::CaptureStdout();
    std::string m = break_of([&] { def("'(a (states \"art/guy.spe\" (worded \"stand\")))"); });
    std::string out = testing::internal::GetCapturedStdout();
    start();
    EXPECT_EQ(m, "");
    EXPECT_NE(out.find("worded"), std::string::npos) << out;
    EXPECT_NE(out.find("expecting symbol value to be a number, instead got: \"w\""), std::string::npos)
        << out;
    // Declaring an object variable ties the symbol to an index, so a symbol that already holds the
    // plain value 5 cannot become one.
    run_lisp("(setq valued 5)");
    EXPECT_EQ(def_breaks("'(a (vars valued) (states \"art/guy.spe\" (stopped \"stand\")))"),
              "symbol already has a value, cannot instantiate an object varible");
}

// The name swim gets 12 from type a and keeps it in b, although b has no state numbered 11. So b's
// count is 13 with an empty slot at 11, which has_sequence must report as absent.
TEST_F(Types, StateNumbersAreSharedBetweenTypes) {
    def("'(a (states \"art/guy.spe\" (stopped \"stand\") (fly \"walk1\") (swim \"walk1\")))");
    def("'(b (states \"art/guy.spe\" (stopped \"stand\") (swim \"walk2\")))");
    EXPECT_EQ(lnumber_value(LSymbol::Find("fly")->GetValue()), 11);
    EXPECT_EQ(lnumber_value(LSymbol::Find("swim")->GetValue()), 12);
    EXPECT_EQ(figures[1]->state_count, 13);
    EXPECT_FALSE(figures[1]->has_sequence(11));
    EXPECT_TRUE(figures[1]->has_sequence(12));
    // A third type's first new state follows its own slots.
    def("'(c (states \"art/guy.spe\" (stopped \"stand\") (dive \"walk2\")))");
    // A new name is numbered from the type's own slots and not from a global counter: c has
    // nothing past the built-in states, so dive gets 11, the number fly has in a. State numbers
    // are therefore distinct within a type, but not across types.
    EXPECT_EQ(lnumber_value(LSymbol::Find("dive")->GetValue()), 11);
}

// The first type sets is_weapon in two flags sections and must still be listed once. The list
// holds type numbers, so gun and bomb appear as 0 and 2 with rock's 1 left out, and the value 1
// counts as true just as T does.
TEST_F(Types, AWeaponIsListedOncePerDefinition) {
    def("'(gun (flags (is_weapon T)) (flags (is_weapon T) (hurtable T)) (states \"art/guy.spe\" (stopped \"stand\")))");
    def("'(rock (states \"art/guy.spe\" (stopped \"stand\")))");
    def("'(bomb (flags (is_weapon 1)) (states \"art/guy.spe\" (stopped \"stand\")))");
    EXPECT_EQ(weapon_types, (std::vector<int>{0, 2}));
    EXPECT_EQ(total_weapons, 2);
}

class ObjectVars : public Types {
protected:
    // The objects are of types that the base class deletes, so they are destroyed first. The base
    // then clears current_object, which may still point at one of them.
    void TearDown() override {
        objects.clear();
        Types::TearDown();
    }
    // The fixture owns the object. The returned pointer stays valid when later calls grow the
    // vector, because the vector holds pointers and not the objects themselves.
    game_object *make(int type) {
        objects.push_back(std::make_unique<game_object>(type, true));
        return objects.back().get();
    }
    std::vector<std::unique_ptr<game_object>> objects;
};

// A variable name has one index for all types, and var_slot turns that index into a place in the
// lvars of one type. Here shared is first in a and second in b, so the same index gives slot 0 for
// one and slot 1 for the other.
TEST_F(ObjectVars, TypesSharingAVariableEachKeepTheirOwnSlot) {
    def("'(a (vars shared only_a) (states \"art/guy.spe\" (stopped \"stand\")))");
    def("'(b (vars other shared) (states \"art/guy.spe\" (stopped \"stand\")))");
    CharacterType *a = figures[0], *b = figures[1];
    int idx = static_cast<LObjectVar *>(LSymbol::Find("shared")->GetValue())->index;
    EXPECT_EQ(a->var_slot(idx), 0);
    EXPECT_EQ(b->var_slot(idx), 1);

    game_object *oa = make(0), *ob = make(1);
    ASSERT_NE(oa->lvars, nullptr);
    // Scripts reach the object through the current_object hook, so switching this pointer decides
    // whose variables the next setq changes. The expected result is {5, 6} for oa and {8, 7} for
    // ob.
    current_object = oa;
    run_lisp("(setq shared 5) (setq only_a 6)");
    current_object = ob;
    run_lisp("(setq shared 7) (setq other 8)");
    EXPECT_EQ(oa->lvars[0], 5);
    EXPECT_EQ(oa->lvars[1], 6);
    EXPECT_EQ(ob->lvars[0], 8);
    EXPECT_EQ(ob->lvars[1], 7);
    current_object = oa;
    EXPECT_EQ(lnumber_value(run_lisp("shared")), 5);
    testing::internal::CaptureStdout();
    l_obj_print(idx);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "5");
}

TEST_F(ObjectVars, AVariableNeverReadsAnotherTypesVariable) {
    // b declares y after taking over x's index from a; y must not share
    // the number of a's own first variable.
    def("'(a (vars x z) (states \"art/guy.spe\" (stopped \"stand\")))");
    def("'(b (vars z y) (states \"art/guy.spe\" (stopped \"stand\")))");
    int ix = static_cast<LObjectVar *>(LSymbol::Find("x")->GetValue())->index;
    int iy = static_cast<LObjectVar *>(LSymbol::Find("y")->GetValue())->index;
    int iz = static_cast<LObjectVar *>(LSymbol::Find("z")->GetValue())->index;
    // If y had been given x's number, reading y with an object of type a current would return 42
    // instead of breaking.
    EXPECT_NE(iy, ix);
    EXPECT_NE(iy, iz);
    game_object *oa = make(0);
    oa->lvars[0] = 42;
    current_object = oa;
    EXPECT_EQ(lnumber_value(run_lisp("x")), 42);
    EXPECT_EQ(break_of([] { run_lisp("y"); }), "access : variable does not exist for this class\n");
    start();
}

TEST_F(ObjectVars, AccessWithoutAnObjectOrADeclarationBreaks) {
    def("'(a (vars v) (states \"art/guy.spe\" (stopped \"stand\")))");
    current_object = nullptr;
    // The accessors are called directly, as the interpreter would through its hooks. Index 0 is a
    // declared variable here, so what makes these three fail is the missing object.
    EXPECT_EQ(break_of([] { l_obj_get(0); }), "access : variable does not exist for this class\n");
    EXPECT_EQ(break_of([] { l_obj_set(0, nullptr); }), "set : variable does not exist for this class\n");
    EXPECT_EQ(break_of([] { l_obj_print(0); }), "access : variable does not exist for this class\n");
    game_object *o = make(0);
    current_object = o;
    // With an object in place the index itself must be checked: 1 is past the one declared
    // variable and -5 is negative.
    EXPECT_EQ(break_of([] { l_obj_get(1); }), "access : variable does not exist for this class\n");
    EXPECT_EQ(break_of([] { l_obj_get(-5); }), "access : variable does not exist for this class\n");
    // An object with no type at all.
    game_object *none = make(0);
    // The type number is past the last type, so it has to be checked before it is used to look up
    // the type's variable table.
    none->otype = 65535;
    current_object = none;
    EXPECT_EQ(break_of([] { l_obj_get(0); }), "access : variable does not exist for this class\n");
}

TEST_F(Types, CacheListFunctionsNameTypesAndIds) {
    int extra = cache.reg("art/guy.spe", "logo", SPEC_IMAGE, 0);
    // A cache list function returns two lists: type numbers first, then cache ids. The id of the
    // logo is known only at run time, so it is spliced into the script text.
    run_lisp(("(defun a_cache (type) (list (list 1) (list " + std::to_string(extra) + ")))").c_str());
    def("'(a (funs (get_cache_list_fun a_cache)) (states \"art/guy.spe\" (stopped \"stand\")))");
    def("'(b (states \"art/guy.spe\" (stopped \"walk2\")))");
    LevelNeeds needs;
    // Type 0 alone is asked for; b and the logo can be reached only through what a_cache returns.
    needs.object_types = {0};
    cache.preload_cache(needs);
    EXPECT_EQ(cache.item(extra).last_access, -2);
    // b was named by a's list: its frames are needed.
    EXPECT_EQ(cache.item(figures[1]->get_sequence(stopped)->get_frame(0)).last_access, -2);
    EXPECT_TRUE(figures[1]->get_cflag(CFLAG_CACHED_IN));
    EXPECT_FALSE(figures[1]->get_cflag(CFLAG_NEED_CACHE_IN));

}

TEST_F(Types, CacheListsNamingTypesThatNameMoreTypesHoldUnderCollection) {
    run_lisp("(defun a_list (type) (list (list 1 2) nil))");
    // Type 2 is named by both functions, so it is reached twice. The sum (+ 0 0) makes a number
    // while b's list is being built, which gives the collector something to do inside the nested
    // call.
    run_lisp("(defun b_list (type) (list (list 2) (list (+ 0 0))))");
    def("'(a (funs (get_cache_list_fun a_list)) (states \"art/guy.spe\" (stopped \"stand\")))");
    def("'(b (funs (get_cache_list_fun b_list)) (states \"art/guy.spe\" (stopped \"walk1\")))");
    def("'(c (states \"art/guy.spe\" (stopped \"walk2\")))");
    LevelNeeds needs;
    needs.object_types = {0};
    // b's own list function runs while a's list is being walked.
    Lisp::stress = true;
    cache.preload_cache(needs);
    Lisp::stress = false;
    for (int type = 0; type < 3; type++) {
        // All three types must be loaded although the needs name type 0 alone: a's list leads to 1
        // and 2, and b's list to 2 again.
        CharacterType *t = figures[static_cast<size_t>(type)];
        EXPECT_EQ(cache.item(t->get_sequence(stopped)->get_frame(0)).last_access, -2) << type;
        EXPECT_TRUE(t->get_cflag(CFLAG_CACHED_IN)) << type;
    }
}

// Just one type is defined in each pass, so object number 9 does not exist; the ids fail at both
// ends of the range, 99999 and -1.
TEST_F(Types, CacheListFunctionsReturningBadNumbersBreak) {
    for (const char *fun : {"(defun f (type) (list (list 9) nil))", "(defun f (type) (list nil (list 99999)))",
                            "(defun f (type) (list nil (list -1)))"}) {
        // The previous pass ended in a break and left its own f and c behind. Starting over makes
        // c type 0 again, which the needs below count on.
        start();
        run_lisp(fun);
        def("'(c (funs (get_cache_list_fun f)) (states \"art/guy.spe\" (stopped \"stand\")))");
        LevelNeeds needs;
        needs.object_types = {0};
        std::string m = break_of([&] { cache.preload_cache(needs); });
        EXPECT_TRUE(m == "Get cache list returned a bad object number 9\n" ||
                    m == "Get cache list returned a bad id number 99999\n" ||
                    m == "Get cache list returned a bad id number -1\n")
            << m;
    }
}

}  // namespace
