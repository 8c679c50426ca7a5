#pragma once
// The interactive Lisp prompt ("ferox -lisp"): reads expressions from
// standard input, evaluates them and prints their values, until the input
// ends.

// Runs the prompt and ends the process (status 0) when "-lisp" is among the
// arguments after the program name; returns otherwise.
void check_for_lisp(int argc, char **argv);

// Reads one line of Lisp text from standard input, and the lines after it
// while the parentheses opened so far (starting from `depth`) are not
// closed.  Returns a newly allocated string (free it with free()); an
// empty string at the end of the input.
char *get_line(int depth);
