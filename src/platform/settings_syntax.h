// The syntax check a settings file passes before the TOML library parses it.
//
// The library recurses once per level of nesting, and its recovery from some
// syntax errors (a "=" where an array goes on, say) never ends or overflows
// the stack; a damaged file must not do either at every start.  So the text
// is first checked here, by a reader that goes forward only and whose depth
// is bounded: TOML 1.0 keys, values, tables, comments and line ends, and
// UTF-8.  What only the library can judge (a key given twice, a date's day,
// an integer too large) is left to it: text that passes here has no syntax
// error for it to recover from.
#pragma once

#include <string>
#include <string_view>

// What is wrong with the text as a settings file, naming the line; empty
// when it may go to the library.  max_depth bounds the nesting: every
// array, inline table and dot of a dotted key counts one level.
std::string settings_syntax_problem(std::string_view text, int max_depth);
