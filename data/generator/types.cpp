#include "types.h"

#include <cstdio>
#include <exception>

#include "interpreter/lisp.h"
#include "media/specs.h"
#include "world/cache.h"
#include "world/chars.h"
#include "world/objects.h"

using namespace ferox;

namespace datagen {

namespace {

// The Lisp function number the game gives def_char.
constexpr short kDefChar = 26;

void types_clisp_init() {
    for (int i = 0; i < MAX_STATE; i++) LSymbol::FindOrCreate(state_names[i])->SetNumber(i);
    add_lisp_function("def_char", 2, -1, kDefChar);
}

// def_char as the game defines it: the name symbol is bound to the new
// type's number in the permanent space, and the type is built from the
// remaining, unevaluated sections.
LObject *types_l_caller(long number, LObject *args) {
    if (number != kDefChar) return nullptr;
    // Binding the number allocates in the permanent space, which may move
    // the definition read from the script.
    PtrRef keep(args);
    LObject *name = lcar(args);
    if (!name || name->tag != LType::Symbol) lbreak("expecting first arg to def-character to be a symbol!\n");
    LSymbol *sym = static_cast<LSymbol *>(name);
    LSpace *old = LSpace::Current;
    LSpace::Current = &LSpace::Perm;
    sym->SetNumber(total_objects);
    LSpace::Current = old;
    CharacterType *t = new CharacterType(lcdr(args), sym);
    int n = add_object_type(sym->GetName()->GetString(), t);
    return LNumber::Create(n);
}

void *types_current_object() { return current_object; }

}  // namespace

bool define_types(const std::string &script, std::string &error) {
    lisp_hooks = LispHooks{};
    lisp_hooks.clisp_init = types_clisp_init;
    lisp_hooks.l_caller = types_l_caller;
    lisp_hooks.l_obj_get = l_obj_get;
    lisp_hooks.l_obj_set = l_obj_set;
    lisp_hooks.l_obj_print = l_obj_print;
    lisp_hooks.current_object = types_current_object;
    Lisp::Init();
    const std::string text = "(load \"" + script + "\")";
    try {
        LSpace::Current = &LSpace::Perm;
        const char *s = text.c_str();
        LObject *form = LObject::Compile(s);
        PtrRef r(form);
        LObject *result = leval(form);
        LSpace::Current = &LSpace::Tmp;
        if (!result) {
            error = "cannot read " + script;
            return false;
        }
    } catch (const std::exception &e) {
        LSpace::Current = &LSpace::Tmp;
        error = script + ": " + e.what();
        return false;
    }
    if (total_objects == 0) {
        error = script + " defines no object types";
        return false;
    }
    return true;
}

void forget_types() {
    current_object = nullptr;
    delete_object_types();
    cache.empty();
    sd_cache.clear();
    Lisp::Uninit();
    lisp_hooks = LispHooks{};
}

}  // namespace datagen
