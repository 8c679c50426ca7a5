#pragma once
// Localised texts: the values of language symbols, which the language
// scripts under "lisp/" set.
//
// The first lookup of a cycle that finds no text loads the language
// scripts once: English first, as the fallback, then the effective
// language over it (when that is not English), so that the effective
// language's texts win and English fills only what it lacks.  After that
// no lookup loads anything again in the cycle: a text that neither
// defines gives the `missing_sym` text, else "Missing language symbol!".
// A language script that cannot be opened ends the program with status 1
// ("Unable to open file '<name>'").

namespace ferox {

// The text of a language symbol; never null.  The text belongs to the
// interpreter and stays valid while the symbol keeps that value.
const char *symbol_str(const char *name);

// Forgets that this cycle's language scripts were loaded (clisp_init
// calls it: the symbols are new).
void language_reset();

}  // namespace ferox
