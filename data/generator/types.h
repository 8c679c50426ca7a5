#pragma once
// The data set's object types, defined for the level builder from the
// same script text the game loads ("lisp/types.lsp"), so that levels store
// exactly the type, state and variable names that the game will match
// when it reads them.
//
// The generator has no game bindings: it starts the interpreter with a
// stand-in that knows only what a type definition needs (the built-in
// state numbers and `def_char`).  The type script must therefore keep to
// `def_char`, the interpreter's own built-ins and literal values.

#include <string>

namespace datagen {

// Starts the interpreter and evaluates the script (a name under the data
// directory, read through the file prefixes).  False with `error` set when
// the script cannot be read or a definition is refused.
bool define_types(const std::string &script, std::string &error);
// Forgets the types, empties the resource cache and stops the interpreter.
void forget_types();

}  // namespace datagen
