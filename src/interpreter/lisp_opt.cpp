// The reader's optimiser: rewrites `if` forms whose condition is a `not`,
// or whose branches are `progn` blocks, into forms that need no extra
// evaluation step at run time.

#include "interpreter/lisp.h"

namespace {

bool is_cons(LObject *x) { return x && x->tag == LType::Cons; }

bool is_progn(LObject *x) { return is_cons(x) && lcar(x) == progn_symbol; }

// (head a b c), built in LSpace::Current.  The four parts must be
// registered roots of the caller; they are passed by reference so that
// their current addresses are used after each allocation.
LObject *make_form(LObject *&head, LObject *&a, LObject *&b, LObject *&c) {
    LObject *form = nullptr;
    PtrRef r(form);
    push_onto_list(c, form);
    push_onto_list(b, form);
    push_onto_list(a, form);
    push_onto_list(head, form);
    return form;
}

}  // namespace

LObject *comp_optimize(LObject *list) {
    if (!is_cons(list) || lcar(list) != if_symbol) return list;

    LObject *head = nullptr;
    LObject *cond = lcar(lcdr(list));
    LObject *then_part = lcar(lcdr(lcdr(list)));
    LObject *else_part = lcar(lcdr(lcdr(lcdr(list))));
    LObject *inner = nullptr;
    PtrRef r1(head), r2(cond), r3(then_part), r4(else_part), r5(inner);

    if (is_cons(cond) && lcar(cond) == not_symbol) {
        head = if_symbol;
        inner = lcar(lcdr(cond));
        return comp_optimize(make_form(head, inner, else_part, then_part));
    }
    bool then_progn = is_progn(then_part);
    bool else_progn = is_progn(else_part);
    if (then_progn && !is_cons(else_part)) {
        head = if_1progn;
        inner = lcdr(then_part);
        return comp_optimize(make_form(head, cond, inner, else_part));
    }
    if (then_progn && else_progn) {
        head = if_12progn;
        inner = lcdr(then_part);
        LObject *else_body = lcdr(else_part);
        PtrRef r6(else_body);
        return comp_optimize(make_form(head, cond, inner, else_body));
    }
    if (else_progn) {
        head = if_2progn;
        inner = lcdr(else_part);
        return comp_optimize(make_form(head, cond, then_part, inner));
    }
    return list;
}
