// The data set's scripts checked against the game's vocabulary without
// running them: every call names a built-in of the interpreter, a game
// built-in or a function the scripts define, with an argument count it
// accepts; every variable read is bound where it is read, set by a script,
// or one of the engine's constants; every function an object type names
// exists.  A typo in a script otherwise shows only when the game reaches
// that line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bindings/builtins.h"
#include "interpreter/lisp.h"

namespace fs = std::filesystem;
using namespace ferox;

namespace {

std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool is_symbol(LObject *o) { return o && o->tag == LType::Symbol; }
bool is_cons(LObject *o) { return o && o->tag == LType::Cons; }
std::string name_of(LObject *sym) { return static_cast<LSymbol *>(sym)->GetName()->GetString(); }

std::vector<LObject *> elements(LObject *list) {
    std::vector<LObject *> v;
    for (LObject *p = list; is_cons(p); p = lcdr(p)) v.push_back(lcar(p));
    return v;
}

struct Arity {
    int min, max;  // -1: not checked / no upper bound
};

// The names the engine binds before any script runs (the game's start-up
// and the data loader).
const char *const kEngineValues[] = {
    "T", "max_hp", "max_power", "run_state", "pause_state", "menu_state", "scene_state", "difficulty", "easy",
    "medium", "hard", "extreme", "current_language", "original_plot", "dead", "dieing", "stopped",
    "start_run_jump", "run_jump", "run_jump_fall", "end_run_jump", "flinch_up", "flinch_down", "morph_pose",
    "running", "start_hp", "start_accel", "stop_accel", "jump_xvel", "jump_yvel", "run_top_speed",
    "jump_top_speed", "tint_color", "push_xrange", "walk_top_speed", "hurt_all", "is_weapon", "stoppable",
    "can_block", "hurtable", "pushable", "unlistable", "add_front", "cached_in", "need_cache_in",
    "unactive_shield", "draw_behind"};

class Scripts : public testing::Test {
protected:
    void SetUp() override {
        const char *d = std::getenv("FEROX_DATA_DIR");
        ASSERT_NE(d, nullptr);
        data = d;
        testing::internal::CaptureStdout();
        Lisp::Init();
        testing::internal::GetCapturedStdout();
        LSpace::Current = &LSpace::Perm;
        guard = std::make_unique<PtrRef>(all);
        std::vector<std::string> files;
        for (const auto &e : fs::recursive_directory_iterator(d))
            if (e.is_regular_file() && e.path().extension() == ".lsp") {
                const std::string text = slurp(e.path());
                for (const char *s = text.c_str(); !end_of_program(s);) {
                    push(LObject::Compile(s));
                    files.push_back(fs::relative(e.path(), d).generic_string());
                }
            }
        // Reading is done: nothing allocates any more, so the forms stay put.
        std::vector<LObject *> read = elements(all);
        std::reverse(read.begin(), read.end());
        for (size_t i = 0; i < read.size(); i++) forms.push_back({files[i], read[i]});
        ASSERT_FALSE(forms.empty());
        for (int i = 0; i < kCFunctions + kLispFunctions; i++)
            functions[builtin_table[i].name] = {builtin_table[i].min_args, builtin_table[i].max_args};
        for (const char *v : kEngineValues) globals.insert(v);
        for (auto &[file, form] : forms) collect(form);
    }
    void TearDown() override {
        guard.reset();
        LSpace::Current = &LSpace::Tmp;
        Lisp::Uninit();
    }

    // Keeps a form reachable (allocation may move what is not).
    void push(LObject *form) {
        PtrRef r(form);
        LList *cell = LList::Create();
        cell->car = form;
        cell->cdr = all;
        all = cell;
    }

    // First pass: the functions the scripts define and the globals they
    // set, the names def_char, def_sound and def_particle bind, and the
    // object variables the types declare.
    void collect(LObject *form) {
        if (!is_cons(form) || !is_symbol(lcar(form))) return;
        const std::string head = name_of(lcar(form));
        std::vector<LObject *> args = elements(lcdr(form));
        if (head == "defun" && args.size() >= 2 && is_symbol(args[0])) {
            const int n = static_cast<int>(elements(args[1]).size());
            functions[name_of(args[0])] = {n, n};
        } else if (head == "setq" && !args.empty() && is_symbol(args[0])) {
            globals.insert(name_of(args[0]));
        } else if (head == "def_char" && !args.empty() && is_symbol(args[0])) {
            globals.insert(name_of(args[0]));
            for (LObject *section : elements(lcdr(lcdr(form))))
                if (is_cons(section) && is_symbol(lcar(section))) {
                    const std::string kind = name_of(lcar(section));
                    if (kind == "vars")
                        for (LObject *v : elements(lcdr(section))) globals.insert(name_of(v));
                    else if (kind == "funs")
                        for (LObject *f : elements(lcdr(section))) type_functions.push_back(lcar(lcdr(f)));
                    else if (kind == "states")
                        for (LObject *st : elements(lcdr(lcdr(section)))) globals.insert(name_of(lcar(st)));
                }
        } else if ((head == "def_sound" || head == "def_particle") && args.size() == 2 && is_cons(args[0]) &&
                   name_of(lcar(args[0])) == "quote") {
            globals.insert(name_of(lcar(lcdr(args[0]))));
        }
        // Top-level forms inside (if ...) or (progn ...); a function's
        // body sets no globals for this check.
        if (head != "defun")
            for (LObject *a : args) collect(a);
    }

    void problem(const std::string &what) { problems.push_back(where + ": " + what); }

    void value(LObject *o, const std::set<std::string> &locals) {
        if (o && o->tag == LType::String) {
            // A file of the data set named in a script must be there.
            const std::string text = static_cast<LString *>(o)->GetString();
            for (const char *dir : {"art/", "sfx/", "music/", "lisp/", "levels/"})
                if (text.rfind(dir, 0) == 0 && text.find('.') != std::string::npos &&
                    !fs::is_regular_file(fs::path(data) / text))
                    problem("names " + text + ", which the data set lacks");
        } else if (is_symbol(o)) {
            const std::string n = name_of(o);
            if (n[0] != ':' && !locals.count(n) && !globals.count(n)) problem("reads " + n + ", which nothing sets");
        } else if (is_cons(o)) {
            call(o, locals);
        }
    }

    void body(const std::vector<LObject *> &forms_, size_t from, const std::set<std::string> &locals) {
        for (size_t i = from; i < forms_.size(); i++) value(forms_[i], locals);
    }

    void call(LObject *form, const std::set<std::string> &locals) {
        LObject *h = lcar(form);
        if (!is_symbol(h)) {
            problem("a call whose head is not a symbol");
            return;
        }
        const std::string head = name_of(h);
        std::vector<LObject *> args = elements(lcdr(form));
        if (head == "quote" || head == "def_char") return;
        if (head == "defun") {
            std::set<std::string> inner = locals;
            for (LObject *p : elements(args[1])) inner.insert(name_of(p));
            body(args, 2, inner);
            return;
        }
        if (head == "let") {
            std::set<std::string> inner = locals;
            for (LObject *b : elements(args[0])) {
                value(lcar(lcdr(b)), inner);
                inner.insert(name_of(lcar(b)));
            }
            body(args, 1, inner);
            return;
        }
        if (head == "do") {
            std::set<std::string> inner = locals;
            for (LObject *spec : elements(args[0])) {
                value(lcar(lcdr(spec)), locals);
                inner.insert(name_of(lcar(spec)));
            }
            for (LObject *spec : elements(args[0])) value(lcar(lcdr(lcdr(spec))), inner);
            for (LObject *t : elements(args[1])) value(t, inner);
            body(args, 2, inner);
            return;
        }
        if (head == "setq" || head == "setf") {
            if (is_symbol(args[0])) {
                if (!locals.count(name_of(args[0])) && !globals.count(name_of(args[0])))
                    problem("sets " + name_of(args[0]) + ", which is neither bound there nor a global");
            } else {
                value(args[0], locals);
            }
            value(args[1], locals);
            return;
        }
        // The reader turns (if c (progn ...) ...) into these, whose branch
        // marked by the name's digit is a list of forms.
        if (head == "if-1progn" || head == "if-2progn" || head == "if-12progn") {
            value(args[0], locals);
            for (size_t i = 1; i < args.size() && i < 3; i++) {
                const bool block = head == "if-12progn" || (i == 1 && head == "if-1progn") || (i == 2 && head == "if-2progn");
                if (block)
                    body(elements(args[i]), 0, locals);
                else
                    value(args[i], locals);
            }
            return;
        }
        if (head == "select") {
            value(args[0], locals);
            for (size_t i = 1; i < args.size(); i++) body(elements(args[i]), 0, locals);
            return;
        }
        if (head == "cond") {
            for (LObject *clause : elements(args[0])) body(elements(clause), 0, locals);
            return;
        }
        Arity a;
        if (!arity(head, a)) {
            problem("calls " + head + ", which is no built-in and no script function");
        } else {
            const int n = static_cast<int>(args.size());
            if (a.min >= 0 && (n < a.min || (a.max >= 0 && n > a.max)))
                problem("calls " + head + " with " + std::to_string(n) + " arguments");
        }
        body(args, 0, locals);
    }

    // A game built-in or script function, else one of the interpreter's
    // own built-ins.
    bool arity(const std::string &name, Arity &a) const {
        auto f = functions.find(name);
        if (f != functions.end()) {
            a = f->second;
            return true;
        }
        LSymbol *s = LSymbol::Find(name.c_str());
        if (!s || !s->function || s->function->tag != LType::SysFunction) return false;
        a = {static_cast<LSysFunction *>(s->function)->min_args, static_cast<LSysFunction *>(s->function)->max_args};
        return true;
    }

    LObject *all = nullptr;  // every form read, newest first
    std::unique_ptr<PtrRef> guard;
    std::vector<std::pair<std::string, LObject *>> forms;
    std::map<std::string, Arity> functions;
    std::set<std::string> globals;
    std::vector<LObject *> type_functions;
    std::vector<std::string> problems;
    std::string where;
    std::string data;
};

TEST_F(Scripts, CallAndReadOnlyWhatExists) {
    for (auto &[file, form] : forms) {
        where = file;
        value(form, {});
    }
    for (LObject *f : type_functions) {
        where = "lisp/types.lsp";
        if (!is_symbol(f) || !functions.count(name_of(f))) problem("a type names the function " + (is_symbol(f) ? name_of(f) : std::string("?")) + ", which does not exist");
    }
    for (const std::string &p : problems) ADD_FAILURE() << p;
}

// The checker itself finds what it is there to find.
TEST_F(Scripts, TheCheckCatchesTyposAndWrongCounts) {
    const char *text =
        "(defun f (a) (+ a b))"                     // b is set nowhere
        "(defun g () (set_hpp 3))"                  // no such function
        "(defun h () (play_sound))"                 // too few arguments
        "(defun k () (let ((c 1)) (+ c (f 1))))"    // fine
        "(defun m () (setq d 2) (f 1 2))"           // a stray global, too many
        "(defun n () (load \"lisp/nowhere.lsp\"))";  // a file the set lacks
    const size_t before = elements(all).size();
    for (const char *s = text; !end_of_program(s);) push(LObject::Compile(s));
    std::vector<LObject *> mine = elements(all);
    mine.resize(mine.size() - before);  // the newest, at the front
    std::reverse(mine.begin(), mine.end());
    globals.clear();
    for (LObject *f : mine) collect(f);
    globals.erase("d");
    where = "t";
    for (LObject *f : mine) value(f, {});
    ASSERT_EQ(problems.size(), 6u) << testing::PrintToString(problems);
    EXPECT_NE(problems[0].find("reads b"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("calls set_hpp"), std::string::npos) << problems[1];
    EXPECT_NE(problems[2].find("calls play_sound"), std::string::npos) << problems[2];
    EXPECT_NE(problems[3].find("sets d"), std::string::npos) << problems[3];
    EXPECT_NE(problems[4].find("calls f with 2 arguments"), std::string::npos) << problems[4];
    EXPECT_NE(problems[5].find("names lisp/nowhere.lsp"), std::string::npos) << problems[5];
}

}  // namespace
