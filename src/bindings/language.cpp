/*
 * Finds the text bound to a symbol and, when there is none, runs the language scripts once and
 * looks again. The scripts bind the same symbols, so the symbol found before the load is simply
 * read a second time.
 */
#include "bindings/language.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "interpreter/lisp.h"
#include "interpreter/lisp_files.h"
#include "platform/settings.h"

namespace ferox {

namespace {

bool scripts_loaded = false;

// Null for a missing symbol, nil or a value that is not a string, so that each of these counts as
// having no text.
const char *string_value(LSymbol *s) {
    LObject *v = s ? s->value : nullptr;
    return v && v->tag == LType::String ? static_cast<LString *>(v)->Text() : nullptr;
}

// Loads a language script into the permanent space, as the language
// scripts expect it (the section they define is the game's).
void load_language_script(const std::string &language) {
    const std::string file = "lisp/" + language + ".lsp";
    // The destructor puts the caller's space back however this scope is left.
    struct Restore {
        LSpace *previous = LSpace::Current;
        ~Restore() { LSpace::Current = previous; }
    } restore;
    LSpace::Current = &LSpace::Perm;
    LSymbol::FindOrCreate("section")->SetValue(LSymbol::FindOrCreate("game_section"));
    LObject *args = LList::Create();
    PtrRef r(args);
    LObject *name = LString::Create(file.c_str());
    lisp_store(args, static_cast<LList *>(args)->car, name);
    if (!sys_load(args)) {
        std::printf("Unable to open file '%s'\n", file.c_str());
        std::fflush(stdout);
        std::exit(1);
    }
}

}  // namespace

void language_reset() { scripts_loaded = false; }

const char *symbol_str(const char *name) {
    LSymbol *sym = LSymbol::FindOrCreate(name);
    if (const char *text = string_value(sym)) return text;

    if (!scripts_loaded) {
        // Set before loading, so that a lookup made while the scripts run cannot start the load
        // again.
        scripts_loaded = true;
        const std::string language = settings.GetEffectiveLanguage();
        load_language_script("english");
        if (language != "english") load_language_script(language);
        if (const char *text = string_value(sym)) return text;
    }

    // Find, unlike FindOrCreate, adds no symbol when the scripts defined no fallback text.
    if (const char *text = string_value(LSymbol::Find("missing_sym"))) return text;
    return "Missing language symbol!";
}

}  // namespace ferox
