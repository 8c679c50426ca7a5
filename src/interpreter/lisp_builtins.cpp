// The system built-ins: one table of their names, argument counts and
// functions, registered under their positions as function numbers, and the
// dispatcher that runs them by number.
//
// Every built-in receives its argument list unevaluated and evaluates what
// it needs itself.  Evaluation and allocation may collect a space and move
// its objects, so every object a built-in keeps across either is held in a
// variable registered with PtrRef (or on l_user_stack), and list positions
// are re-read through registered variables after each evaluation.  The
// argument list itself comes in such a variable (the dispatcher's), which
// a built-in that walks its arguments once may walk directly.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/wrap.h"
#include "interpreter/lisp.h"
#include "interpreter/lisp_bind.h"
#include "interpreter/lisp_files.h"
#include "interpreter/lisp_sys.h"

using ferox::wrap_add;
using ferox::wrap_div;
using ferox::wrap_mod;
using ferox::wrap_mul;
using ferox::wrap_neg;
using ferox::wrap_shl;
using ferox::wrap_sub;

namespace {

// ---------------------------------------------------------------------------
// Helpers

bool is_cons(LObject *x) { return x && x->tag == LType::Cons; }
bool is_symbol(LObject *x) { return x && x->tag == LType::Symbol; }

// lcar and lcdr, inlined for the argument walks of the dispatcher.
inline LObject *car_of(LObject *x) { return is_cons(x) ? static_cast<LList *>(x)->car : nullptr; }
// Anything but a cons yields nil, so a walk over a dotted list ends quietly: for (1 . 2) the loop
// variable becomes the number 2, whose car and cdr both read as nil, and the walk stops after that
// step.
inline LObject *cdr_of(LObject *x) { return is_cons(x) ? static_cast<LList *>(x)->cdr : nullptr; }

LObject *truth(bool b) { return b ? true_symbol : nullptr; }

// The argument form at position i (nil beyond the end).
LObject *arg(LObject *args, int i) {
    // Running off the end is harmless, because the cdr of nil is nil again. An optional argument
    // that was left out therefore reads as nil.
    for (; i > 0; --i) args = cdr_of(args);
    return car_of(args);
}

// Returns the tail of the same list, not a copy. With i = 0 that is the whole list, and past the
// end it is nil.
LObject *rest(LObject *args, int i) {
    for (; i > 0; --i) args = cdr_of(args);
    return args;
}

// Takes args by reference to the registered variable. The position is looked up afresh on each
// call, so a second call finds its form even when the first evaluation moved the list.
[[gnu::always_inline]] inline LObject *eval_arg(LObject *&args, int i) { return leval(arg(args, i)); }

// The number is copied out of its object at once, so the result needs no root and outlives later
// evaluations.
[[gnu::always_inline]] inline int32_t num_arg(LObject *&args, int i) { return lnumber_value(eval_arg(args, i)); }

// Does not return, so value-returning built-ins may end with a call to it. The message goes
// through "%s", which keeps a percent sign in it from being read as a format.
[[noreturn]] void print_and_break(LObject *x, char const *message) {
    lprint(x);
    lbreak("%s", message);
}

// Restores the selected space when a built-in that switches it ends, on
// every path.
struct SpaceGuard {
    // Captured when the guard is constructed, so the guard has to be declared before the space is
    // switched.
    LSpace *saved = LSpace::Current;
    ~SpaceGuard() { LSpace::Current = saved; }
};

// ---------------------------------------------------------------------------
// Evaluation and control

LObject *sys_print(LObject *&args) {
    // Holds the latest value across lprint and the loop step. It is also the result: the last
    // argument's value, or nil for an empty list.
    LObject *ret = nullptr;
    PtrRef r(ret);
    for (; args; args = cdr_of(args)) {
        ret = leval(car_of(args));
        lprint(ret);
    }
    return ret;
}

// The test value is compared with nil and then dropped, so it needs no root. Exactly one branch is
// evaluated, and a missing else part evaluates nil.
LObject *sys_if(LObject *&args) {
    if (eval_arg(args, 0)) return eval_arg(args, 1);
    return eval_arg(args, 2);
}

// The progn variants differ from the plain form in which branch is a list of forms run by
// eval_block and which is a single form. Here it is the then branch, in sys_if_2progn the else
// branch, in sys_if_12progn both.
LObject *sys_if_1progn(LObject *&args) {
    if (eval_arg(args, 0)) return eval_block(arg(args, 1));
    return eval_arg(args, 2);
}

LObject *sys_if_2progn(LObject *&args) {
    if (eval_arg(args, 0)) return eval_arg(args, 1);
    return eval_block(arg(args, 2));
}

LObject *sys_if_12progn(LObject *&args) {
    if (eval_arg(args, 0)) return eval_block(arg(args, 1));
    return eval_block(arg(args, 2));
}

// Stops at the first nil and leaves later arguments unevaluated. Success gives true_symbol and not
// the last value, and an empty list counts as true.
LObject *sys_and(LObject *&args) {
    for (; args; args = cdr_of(args))
        if (!leval(car_of(args))) return nullptr;
    return true_symbol;
}

// Stops at the first value that is not nil. The result is true_symbol and not that value, and an
// empty list gives nil.
LObject *sys_or(LObject *&args) {
    for (; args; args = cdr_of(args))
        if (leval(car_of(args))) return true_symbol;
    return nullptr;
}

// The first argument is the list of clauses; every clause is tried, and
// the value of the last one whose test holds is the result.
LObject *sys_cond(LObject *&args) {
    LObject *clause = car_of(args), *ret = nullptr;
    PtrRef r1(clause), r2(ret);
    for (; clause; clause = cdr_of(clause)) {
        // One form behind the test is evaluated; further forms in the clause are ignored. The
        // clause is read again through the registered variable after the test, since the test may
        // have moved it.
        if (leval(car_of(car_of(clause)))) ret = leval(car_of(cdr_of(car_of(clause))));
    }
    return ret;
}

// The first clause whose evaluated label equals the key supplies the result, and the labels after
// it are not evaluated. Unlike cond, a clause may hold several body forms. Without a match the
// result is nil.
LObject *sys_select(LObject *&args) {
    LObject *key = eval_arg(args, 0);
    LObject *clause = cdr_of(args);
    PtrRef r1(key), r2(clause);
    for (; clause; clause = cdr_of(clause)) {
        LObject *candidate = leval(car_of(car_of(clause)));
        if (lisp_equal(key, candidate)) return eval_block(cdr_of(car_of(clause)));
    }
    return nullptr;
}

LObject *sys_function(LObject *&args) {
    LObject *x = eval_arg(args, 0);
    if (!is_symbol(x)) print_and_break(x, "is not a symbol\n");
    return static_cast<LSymbol *>(x)->GetFunction();
}

// The remaining arguments are handed on unevaluated, since the called function receives its list
// the way a built-in does. The symbol needs no root because symbols do not move.
LObject *sys_funcall(LObject *&args) {
    LObject *f = eval_arg(args, 0);
    if (!is_symbol(f)) print_and_break(f, "EVAL: is not a function name (not symbol either)");
    return static_cast<LSymbol *>(f)->EvalFunction(cdr_of(args));
}

// ---------------------------------------------------------------------------
// Binding

LObject *sys_setq(LObject *&args) {
    // The value is evaluated before the place is even looked at, so in (setf (car x) v) the v runs
    // before the x. The place is read from args afterwards because this evaluation may move the
    // list.
    LObject *value = eval_arg(args, 1);
    LObject *place = car_of(args);
    // A symbol never moves, and assigning reads a number before it
    // allocates the copy: nothing needs a root.
    if (is_symbol(place)) return static_cast<LSymbol *>(place)->Assign(value);
    // From here on an inner expression of the place is evaluated, which can move both the new
    // value and the place form.
    PtrRef r1(value), r2(place);

    // A nil place enters this branch too. Its head is nil, so it ends at the break that lists the
    // accepted places.
    if (!place || place->tag == LType::Cons) {
        LObject *head = car_of(place);
        if (head == car_symbol || head == cdr_symbol) {
            // Just the expression inside (car x) or (cdr x) is evaluated, to get the cons itself.
            // Evaluating the whole place would give its contents and lose the cell to write to.
            LObject *target = leval(car_of(cdr_of(place)));
            if (!is_cons(target)) {
                print_and_break(target, head == car_symbol
                                            ? "setq car : evaled object is not a cons cell\n"
                                            : "setq cdr : evaled object is not a cons cell\n");
            }
            if (head == car_symbol) lisp_store(target, static_cast<LList *>(target)->car, value);
            else lisp_store(target, static_cast<LList *>(target)->cdr, value);
            return value;
        }
        if (head == aref_symbol) {
            LObject *array = leval(car_of(cdr_of(place)));
            // Evaluating the index below can move the array, so it is registered first and the
            // typed pointer is taken once the index is known.
            PtrRef r3(array);
            if (!array || array->tag != LType::Array) print_and_break(array, "is not an array (aref)\n");
            int32_t index = lnumber_value(leval(car_of(cdr_of(cdr_of(place)))));
            LArray *a = static_cast<LArray *>(array);
            // The negative test comes first because the cast would turn -1 into a huge length. An
            // array of length 3 accepts 0, 1 and 2.
            if (index < 0 || static_cast<uint64_t>(index) >= a->GetLength())
                lbreak("aref : value of bounds (%d)\n", index);
            // The value returned afterwards is read from its registered variable, so it is the
            // object's present address even if the index expression caused a collection.
            lisp_store(a, a->GetData()[index], value);
            return value;
        }
        lbreak("expected (aref, car, cdr, or symbol) in setq\n");
    }
    print_and_break(place, "setq/setf only defined for symbols and arrays now..\n");
}

// Bindings take effect one after the other, so a later initialiser sees the earlier ones: (let ((a
// 1) (b a)) b) gives 1. The frame is declared first and so is destroyed last, after the body and
// after the other local registrations.
LObject *sys_let(LObject *&args) {
    BindingFrame frame;
    LObject *binding = car_of(args), *ret = nullptr;
    PtrRef r1(binding), r2(ret);
    for (; binding; binding = cdr_of(binding)) {
        LObject *s = car_of(car_of(binding));
        if (!is_symbol(s)) {
            // A bare symbol (or anything but a (symbol init) list).
            print_and_break(is_cons(car_of(binding)) ? s : car_of(binding), "should be a symbol (let)\n");
        }
        LSymbol *sym = static_cast<LSymbol *>(s);
        // Saved before the initialiser runs, while the symbol still has its outer value. The frame
        // expects entry i at its height plus i, so each initialiser has to leave the stack as high
        // as it found it.
        frame.save(sym);
        LObject *value = leval(car_of(cdr_of(car_of(binding))));
        sym->Bind(value);
    }
    ret = eval_block(cdr_of(args));
    return ret;
}

// Name, parameter list and body are all taken unevaluated, and the body is the tail of the
// argument list itself. The result is the symbol, not the new function.
LObject *sys_defun(LObject *&args) {
    LObject *name = car_of(args);
    if (!is_symbol(name)) print_and_break(name, " is not a symbol! (DEFUN)\n");
    LScriptFunction *f = new_lisp_user_function(arg(args, 1), rest(args, 2));
    static_cast<LSymbol *>(name)->SetFunction(f);
    return name;
}

LObject *sys_enum(LObject *&args) {
    // Must precede the switch to the permanent space. The numbers created below then belong to
    // that space, and a break in an entry still restores the caller's selection.
    SpaceGuard guard;
    LSpace::Current = &LSpace::Perm;
    int32_t counter = 0;
    LObject *p = args;
    PtrRef r1(p);
    for (; p; p = cdr_of(p)) {
        // Entries are evaluated, so names are written quoted. With 'a '('b 5) 'c, a gets 0, b sets
        // the counter to 5 and gets 5, and c gets 6.
        LObject *entry = leval(car_of(p));
        if (is_symbol(entry)) {
            LSymbol *sym = static_cast<LSymbol *>(entry);
            sym->SetValue(LNumber::Create(counter));
        } else if (is_cons(entry)) {
            // The entry is a list whose two parts are evaluated in turn. It is registered because
            // evaluating the name may move it before the value part is read.
            PtrRef r2(entry);
            LObject *s = leval(car_of(entry));
            if (!is_symbol(s)) print_and_break(p, "expecting (symbol value) for enum\n");
            counter = lnumber_value(leval(car_of(cdr_of(entry))));
            static_cast<LSymbol *>(s)->SetValue(LNumber::Create(counter));
        } else if (!entry) {
            print_and_break(p, "expecting (symbol value) for enum\n");
        } else {
            print_and_break(p, "expecting symbol or (symbol value) in enum\n");
        }
        // Runs after both kinds of entry, so numbering continues from an explicit value. Past the
        // largest 32-bit number it wraps to the smallest.
        counter = wrap_add(counter, 1);
    }
    return nullptr;
}

// Expects the shape (for symbol in list do form...). The words in and do are compared by symbol
// identity and are not evaluated, and the list is evaluated before do is checked.
LObject *sys_for(LObject *&args) {
    LObject *var = arg(args, 0);
    if (!is_symbol(var)) lbreak("expecting for iterator to be a symbol\n");
    if (arg(args, 1) != in_symbol) lbreak("expecting in after 'for iterator'\n");
    LObject *items = eval_arg(args, 2);
    PtrRef r1(items);
    if (arg(args, 3) != do_symbol) lbreak("expecting do after 'for iterator in list'\n");

    LSymbol *sym = static_cast<LSymbol *>(var);
    // Comes after the list was evaluated, so an expression for the list that mentions the iterator
    // sees its outer value.
    SingleBinding saved(sym);
    LObject *ret = nullptr;
    PtrRef r2(ret);
    // Stops at the first tail that is not a cons, so (1 2 . 3) runs the body for 1 and 2. The list
    // is followed live: a body that changes a later cdr changes the iteration.
    for (; is_cons(items); items = cdr_of(items)) {
        sym->Bind(car_of(items));
        // Drops the previous round's value, so that it is not kept reachable while the body runs.
        // The last round decides the result, and an empty list gives nil.
        ret = nullptr;
        LObject *form = rest(args, 4);
        if (!cdr_of(form)) {
            ret = leval(car_of(form));  // one body form: the list is not read again
            continue;
        }
        // With several forms the position in the body must survive each evaluation, so it is
        // registered. The single-form path above avoids that cost.
        PtrRef r3(form);
        for (; form; form = cdr_of(form)) ret = leval(car_of(form));
    }
    return ret;
}

// Expects ((symbol init step)...) (test result) body.... All symbols are saved in a first pass
// because the frame needs its saved values side by side, before the initial values are pushed.
LObject *sys_do(LObject *&args) {
    BindingFrame frame;
    LObject *spec = car_of(args);
    PtrRef r1(spec);
    for (; spec; spec = cdr_of(spec)) {
        LObject *s = car_of(car_of(spec));
        if (!is_symbol(s)) lbreak("expecting symbol name for iteration var\n");
        frame.save(static_cast<LSymbol *>(s));
    }
    size_t height = frame.height(), count = frame.count();
    // The initial values wait on the stack, which also keeps them reachable, while all symbols
    // still have their outer values. Hence no initialiser sees another's new value, unlike in let.
    for (spec = car_of(args); spec; spec = cdr_of(spec)) l_user_stack.push(leval(car_of(cdr_of(car_of(spec)))));
    // Initial values sit right above the saved ones. With height 10 and two symbols, 10 and 11
    // hold the saved values, 12 and 13 the initial ones, and symbol 1 is bound from 10 + 2 + 1 =
    // 13.
    for (size_t i = 0; i < count; i++) frame.symbol(i)->Bind(l_user_stack[height + count + i]);

    LObject *ret = nullptr;
    PtrRef r2(ret);
    for (;;) {
        // Tested before each round, the first included, so the body may not run at all. The result
        // form is evaluated once, while the symbols are still bound.
        if (leval(car_of(arg(args, 1)))) {
            ret = leval(car_of(cdr_of(arg(args, 1))));
            break;
        }
        eval_block(rest(args, 2));
        // Step forms are evaluated for their effect and their values are dropped. A step advances
        // its variable by assigning it, as in (i 0 (setq i (+ i 1))), and later steps see what
        // earlier ones assigned.
        for (spec = car_of(args); spec; spec = cdr_of(spec)) leval(car_of(cdr_of(cdr_of(car_of(spec)))));
    }
    return ret;
}

// ---------------------------------------------------------------------------
// Lists

LObject *sys_length(LObject *&args) {
    // Nil has length 0. A string is measured up to its terminating zero, not by the room it
    // occupies, and other types break.
    LObject *v = eval_arg(args, 0);
    int32_t length;
    if (!v) length = 0;
    else if (v->tag == LType::Cons) length = static_cast<int32_t>(static_cast<LList *>(v)->GetLength());
    else if (v->tag == LType::String) length = static_cast<int32_t>(std::strlen(static_cast<LString *>(v)->Text()));
    else print_and_break(v, "length : type not supported\n");
    return LNumber::Create(length);
}

// Each cell is linked into the list before its value is evaluated, so a collection during the
// evaluation finds the whole list through the registered variables.
LObject *sys_list(LObject *&args) {
    LObject *first = nullptr, *last = nullptr, *p = args;
    PtrRef r1(first), r2(last), r3(p);
    for (; p; p = cdr_of(p)) {
        LList *cell = LList::Create();
        if (last) lisp_store(last, static_cast<LList *>(last)->cdr, cell);
        else first = cell;
        last = cell;
        // Evaluated into a local first. Inside the store call, the address of the cell's car could
        // be taken before an evaluation that moves the cell.
        LObject *value = leval(car_of(p));
        lisp_store(last, static_cast<LList *>(last)->car, value);
    }
    return first;
}

// The cell is allocated first and each value is stored as soon as it exists. The cell is then the
// one object to register, and it keeps the car alive while the cdr is evaluated.
LObject *sys_cons(LObject *&args) {
    LObject *cell = LList::Create();
    PtrRef r(cell);
    LObject *car = eval_arg(args, 0);
    lisp_store(cell, static_cast<LList *>(cell)->car, car);
    LObject *cdr = eval_arg(args, 1);
    lisp_store(cell, static_cast<LList *>(cell)->cdr, cdr);
    return cell;
}

// Builds the single pair (key . value) and does not put it in front of a list. Both values are
// registered because creating the pair may collect.
LObject *sys_acons(LObject *&args) {
    LObject *key = eval_arg(args, 0);
    PtrRef r1(key);
    LObject *value = eval_arg(args, 1);
    PtrRef r2(value);
    LList *pair = LList::Create();
    lisp_store(pair, pair->car, key);
    lisp_store(pair, pair->cdr, value);
    return pair;
}

// The item must survive the evaluation of the list. The list needs no root, as no further argument
// is evaluated, and anything but a cons gives nil.
LObject *sys_assoc(LObject *&args) {
    LObject *item = eval_arg(args, 0);
    PtrRef r(item);
    LObject *list = eval_arg(args, 1);
    if (!is_cons(list)) return nullptr;
    return static_cast<LList *>(list)->Assoc(item);
}

LObject *sys_pairlis(LObject *&args) {
    // The two evaluated lists are kept on the user stack instead of in registered variables. The
    // first is at this height, the second one above, and both are dropped once pairlis is done.
    size_t height = l_user_stack.size();
    l_user_stack.push(eval_arg(args, 0));
    l_user_stack.push(eval_arg(args, 1));
    LObject *ret = pairlis(l_user_stack[height], l_user_stack[height + 1], nullptr);
    l_user_stack.truncate(height);
    return ret;
}

// The first value is the result; each further value is hung behind the
// last cons of what has been built so far, replacing an atom that ends it.
LObject *sys_nconc(LObject *&args) {
    LObject *head = eval_arg(args, 0);
    if (head && head->tag != LType::Cons) print_and_break(head, "first arg should be a list\n");
    LObject *p = cdr_of(args);
    PtrRef r1(head), r2(p);
    for (; p; p = cdr_of(p)) {
        LObject *value = leval(car_of(p));
        // Nothing to append to yet, so the value becomes the head, even if it is an atom. A later
        // value then replaces that atom.
        if (!is_cons(head)) {
            head = value;
            continue;
        }
        // Searched again from the head for each value, since evaluation may have moved the cells.
        // Existing cells are changed in place: '(1) with 2 becomes (1 . 2), and a further '(3)
        // replaces the 2, giving (1 3).
        LList *last = static_cast<LList *>(head);
        while (is_cons(last->cdr)) last = static_cast<LList *>(last->cdr);
        lisp_store(last, last->cdr, value);
    }
    return head;
}

// Inlined into the built-ins that name one of its cases.
[[gnu::always_inline]] inline LObject *sys_nth_element(LObject *&args, int steps) {
    LObject *list = eval_arg(args, 0);
    for (; steps > 0 && is_cons(list); --steps) list = cdr_of(list);
    return car_of(list);
}

// Index first, then list, and both are evaluated even when the index is negative. Index 2 in (a b
// c) gives c, while negative or too large indexes give nil.
LObject *sys_nth(LObject *&args) {
    int32_t index = num_arg(args, 0);
    LObject *list = eval_arg(args, 1);
    if (index < 0) return nullptr;
    for (; index > 0 && is_cons(list); --index) list = cdr_of(list);
    return car_of(list);
}

// Inlined into the built-ins that name one of its cases.
[[gnu::always_inline]] inline LObject *sys_eq(LObject *&args, bool equal) {
    // Registered because evaluating the second operand may move the first. After that evaluation
    // both are compared directly.
    LObject *a = eval_arg(args, 0);
    PtrRef r(a);
    LObject *b = eval_arg(args, 1);
    return equal ? lisp_equal(a, b) : lisp_eq(a, b);
}

// ---------------------------------------------------------------------------
// Numbers

LObject *sys_plus(LObject *&args) {
    // An empty list gives 0. The sum wraps in 32 bits, so 2147483647 plus 1 becomes -2147483648.
    int32_t sum = 0;
    for (; args; args = cdr_of(args)) sum = wrap_add(sum, lnumber_value(leval(car_of(args))));
    return LNumber::Create(sum);
}

// Subtracts from left to right: (- 10 3 2) gives 5. A single operand comes back unchanged, so (-
// 5) is 5 and not -5.
LObject *sys_minus(LObject *&args) {
    int32_t x = num_arg(args, 0);
    for (args = cdr_of(args); args; args = cdr_of(args)) x = wrap_sub(x, lnumber_value(leval(car_of(args))));
    return LNumber::Create(x);
}

// A number counts as its value in 16.16, a fixed-point number as its bits.
int32_t fixed_factor(LObject *v) {
    if (v && v->tag == LType::FixedPoint) return static_cast<LFixedPoint *>(v)->x;
    // 3 becomes 0x30000. Values that do not fit in 16 signed bits lose their upper part, so 32768
    // turns into a negative factor.
    if (v && v->tag == LType::Number) return wrap_shl(static_cast<LNumber *>(v)->num, 16);
    print_and_break(v, " is not a number\n");
}

// The type of the first operand selects the arithmetic for the whole product: fixed point if it is
// a fixed-point number, otherwise plain 32-bit integers. No operands give 1.
LObject *sys_times(LObject *&args) {
    if (!args) return LNumber::Create(1);
    LObject *first = eval_arg(args, 0);
    LObject *p = cdr_of(args);
    PtrRef r(p);
    if (first && first->tag == LType::FixedPoint) {
        int32_t acc = 0x10000;
        LObject *v = first;
        for (;;) {
            // Both factors drop their low 8 bits so that the product is in 16.16 again. For 1.5
            // times 2, the first pass gives 0x100 * 0x180 = 0x18000 and the second 0x180 * 0x200 =
            // 0x30000, which is 3. A factor whose bits are below 256 and not negative counts as 0.
            acc = wrap_mul(acc >> 8, fixed_factor(v) >> 8);
            if (!p) break;
            // The factor is used before the next evaluation, so v needs no root. The position
            // does, and is advanced after the evaluation.
            v = leval(car_of(p));
            p = cdr_of(p);
        }
        return LFixedPoint::Create(acc);
    }
    int32_t product = lnumber_value(first);
    for (; p; p = cdr_of(p)) product = wrap_mul(product, lnumber_value(leval(car_of(p))));
    return LNumber::Create(product);
}

// Stricter than the other arithmetic helpers here: a fixed-point operand breaks just as nil does.
int32_t division_operand(LObject *v) {
    if (!v || v->tag != LType::Number) print_and_break(v, "/ only defined for numbers, cannot divide ");
    return static_cast<LNumber *>(v)->num;
}

LObject *sys_divide(LObject *&args) {
    int32_t x = division_operand(eval_arg(args, 0));
    LObject *p = cdr_of(args);
    PtrRef r(p);
    for (; p; p = cdr_of(p)) {
        int32_t d = division_operand(leval(car_of(p)));
        // Checked for each divisor before it is used, and operands behind a zero are not
        // evaluated. Otherwise division goes from left to right: (/ 100 5 2) gives 20, then 10. A
        // lone operand is returned as it is.
        if (d == 0) lbreak("/: division by zero\n");
        x = wrap_div(x, d);
    }
    return LNumber::Create(x);
}

LObject *sys_mod(LObject *&args) {
    int32_t a = num_arg(args, 0);
    int32_t b = num_arg(args, 1);
    // Both operands have been evaluated by the time the divisor is checked, so their side effects
    // happen even when this breaks.
    if (b == 0) lbreak("mod: division by zero\n");
    return LNumber::Create(wrap_mod(a, b));
}

enum class Bits { And, Or, Xor };

// Inlined into the built-ins that name one of its cases.
[[gnu::always_inline]] inline LObject *sys_bits(LObject *&args, Bits op) {
    int32_t x = num_arg(args, 0);
    LObject *p = cdr_of(args);
    PtrRef r(p);
    for (; p; p = cdr_of(p)) {
        int32_t y = lnumber_value(leval(car_of(p)));
        switch (op) {
        case Bits::And: x &= y; break;
        case Bits::Or: x |= y; break;
        case Bits::Xor: x ^= y; break;
        }
    }
    return LNumber::Create(x);
}

enum class Compare { Greater, Less, GreaterEqual, LessEqual, Min, Max };

// Inlined into the built-ins that name one of its cases.
[[gnu::always_inline]] inline LObject *sys_compare(LObject *&args, Compare op) {
    // Both operands are reduced to plain integers before the comparison, so neither needs a root.
    // The four tests give true_symbol or nil, min and max a newly created number.
    int32_t a = num_arg(args, 0);
    int32_t b = num_arg(args, 1);
    switch (op) {
    case Compare::Greater: return truth(a > b);
    case Compare::Less: return truth(a < b);
    case Compare::GreaterEqual: return truth(a >= b);
    case Compare::LessEqual: return truth(a <= b);
    case Compare::Min: return LNumber::Create(a < b ? a : b);
    case Compare::Max: return LNumber::Create(a > b ? a : b);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Symbols and the interpreter

LObject *sys_symbol_name(LObject *&args) {
    LObject *x = eval_arg(args, 0);
    if (!is_symbol(x)) print_and_break(x, " is not a symbol (symbol-name)\n");
    return static_cast<LSymbol *>(x)->GetName();
}

// Raises the level by one on each call, to be lowered again by untrace. The level is already
// raised when the optional print level is evaluated; without an argument the print level stays as
// it was.
LObject *sys_trace(LObject *&args) {
    ++trace_level;
    if (args) trace_print_level = num_arg(args, 0);
    return true_symbol;
}

// Undoes one trace call. At level 0 it changes nothing and returns nil, which tells a script that
// tracing was off.
LObject *sys_untrace(LObject *&) {
    if (trace_level > 0) {
        --trace_level;
        return true_symbol;
    }
    return nullptr;
}

// The built-ins that fit on a line.

LObject *sys_car(LObject *&args) { return car_of(eval_arg(args, 0)); }
LObject *sys_cdr(LObject *&args) { return cdr_of(eval_arg(args, 0)); }
// Returns the form itself and not a copy, so a script that modifies a quoted list modifies the
// program text it came from.
LObject *sys_quote(LObject *&args) { return car_of(args); }
LObject *sys_eq_(LObject *&args) { return sys_eq(args, false); }
LObject *sys_equal(LObject *&args) { return sys_eq(args, true); }
LObject *sys_symbol_list(LObject *&) { return nullptr; }
LObject *sys_null(LObject *&args) { return truth(!eval_arg(args, 0)); }  // null and not
LObject *sys_atom(LObject *&args) { return lisp_atom(eval_arg(args, 0)); }
LObject *sys_progn(LObject *&args) { return eval_block(args); }
LObject *sys_mapcar(LObject *&args) { return mapcar(args); }
LObject *sys_greater(LObject *&args) { return sys_compare(args, Compare::Greater); }
LObject *sys_less(LObject *&args) { return sys_compare(args, Compare::Less); }
LObject *sys_greater_equal(LObject *&args) { return sys_compare(args, Compare::GreaterEqual); }
LObject *sys_less_equal(LObject *&args) { return sys_compare(args, Compare::LessEqual); }
LObject *sys_min(LObject *&args) { return sys_compare(args, Compare::Min); }
LObject *sys_max(LObject *&args) { return sys_compare(args, Compare::Max); }
LObject *sys_tmp_space(LObject *&) {
    tmp_space();
    return true_symbol;
}
LObject *sys_perm_space(LObject *&) {
    perm_space();
    return true_symbol;
}
LObject *sys_abs(LObject *&args) {
    int32_t x = num_arg(args, 0);
    // The smallest 32-bit number has no positive counterpart and wraps back to itself.
    return LNumber::Create(x < 0 ? wrap_neg(x) : x);
}
LObject *sys_backquote(LObject *&args) { return backquote_eval(car_of(args)); }
LObject *sys_comma(LObject *&args) { print_and_break(args, "comma is illegal outside of backquote\n"); }
LObject *sys_resize(LObject *&) { return nullptr; }  // resize-tmp, resize-perm
LObject *sys_cos(LObject *&args) { return LFixedPoint::Create(lisp_cos(num_arg(args, 0))); }
LObject *sys_sin(LObject *&args) { return LFixedPoint::Create(lisp_sin(num_arg(args, 0))); }
LObject *sys_atan2(LObject *&args) {
    int32_t y = num_arg(args, 0);
    int32_t x = num_arg(args, 1);
    return LNumber::Create(lisp_atan2(y, x));
}
// Exiting this way does not unwind the stack, so open binding frames and space guards are not run.
[[noreturn]] LObject *sys_quit(LObject *&) { std::exit(0); }
// Evaluates twice: the argument, then its value. For (eval '(+ 1 2)) the first gives the list and
// the second 3.
LObject *sys_eval(LObject *&args) { return leval(eval_arg(args, 0)); }
[[noreturn]] LObject *sys_break(LObject *&) { lbreak("User break"); }
LObject *sys_bit_and(LObject *&args) { return sys_bits(args, Bits::And); }
LObject *sys_bit_or(LObject *&args) { return sys_bits(args, Bits::Or); }
LObject *sys_bit_xor(LObject *&args) { return sys_bits(args, Bits::Xor); }
// Unlike the arithmetic built-ins it does not break on other types. Nil, symbols and even a
// fixed-point zero give nil.
LObject *sys_eq0(LObject *&args) {
    LObject *v = eval_arg(args, 0);
    return truth(v && v->tag == LType::Number && static_cast<LNumber *>(v)->num == 0);
}
LObject *sys_preport(LObject *&) { return nullptr; }
LObject *sys_listp(LObject *&args) {
    LObject *v = eval_arg(args, 0);
    return truth(!v || v->tag == LType::Cons);
}
LObject *sys_numberp(LObject *&args) {
    LObject *v = eval_arg(args, 0);
    return truth(v && (v->tag == LType::Number || v->tag == LType::FixedPoint));
}
// Collects the space selected at the moment, which may move objects. Nothing is held here across
// the call, and the result is nil.
LObject *sys_gc(LObject *&) {
    Lisp::CollectSpace(LSpace::Current, 0);
    return nullptr;
}
LObject *sys_symbolp(LObject *&args) { return truth(is_symbol(eval_arg(args, 0))); }
LObject *sys_first(LObject *&args) { return car_of(eval_arg(args, 0)); }
template <int Steps>
LObject *sys_nth_of(LObject *&args) {  // second ... tenth
    // Steps counts the cdrs to take, one less than the ordinal: 1 for second, 9 for tenth. A list
    // that is too short gives nil.
    return sys_nth_element(args, Steps);
}

// One row per built-in, registered in this order: the position is the
// function number.
struct SysFunctionSpec {
    char const *name;
    // The limits are passed on at registration. The dispatcher below does not compare them with
    // the list, and the functions here read an absent argument as nil.
    short min_args;
    short max_args;
    // Takes a reference so that the function works on the variable the dispatcher registered and
    // may advance it.
    LObject *(*run)(LObject *&args);  // with the unevaluated argument list; null: none
};

// Registration and the dispatch array both number the rows by position, so inserting or removing a
// row in the middle renumbers all that follow. A new row belongs at the end, together with a
// larger kLispSysFunctionCount. Two names may share one function, as null and not do.
constexpr SysFunctionSpec kSysFunctions[] = {
    {"print", 1, -1, sys_print},             // 0
    {"car", 1, 1, sys_car},                  // 1
    {"cdr", 1, 1, sys_cdr},                  // 2
    {"length", 0, -1, sys_length},           // 3
    {"list", 0, -1, sys_list},               // 4
    {"cons", 2, 2, sys_cons},                // 5
    {"quote", 1, 1, sys_quote},              // 6
    {"eq", 2, 2, sys_eq_},                   // 7
    {"+", 0, -1, sys_plus},                  // 8
    {"-", 1, -1, sys_minus},                 // 9
    {"if", 2, 3, sys_if},                    // 10
    {"setf", 2, 2, sys_setq},                // 11
    {"symbol-list", 0, 0, sys_symbol_list},  // 12
    {"assoc", 2, 2, sys_assoc},              // 13
    {"null", 1, 1, sys_null},                // 14
    {"acons", 2, 2, sys_acons},              // 15
    {"pairlis", 2, 2, sys_pairlis},          // 16
    {"let", 1, -1, sys_let},                 // 17
    {"defun", 2, -1, sys_defun},             // 18
    {"atom", 1, 1, sys_atom},                // 19
    {"not", 1, 1, sys_null},                 // 20
    {"and", -1, -1, sys_and},                // 21
    {"or", -1, -1, sys_or},                  // 22
    {"progn", -1, -1, sys_progn},            // 23
    {"equal", 2, 2, sys_equal},              // 24
    {"concatenate", 1, -1, sys_concatenate}, // 25
    {"char-code", 1, 1, sys_char_code},      // 26
    {"code-char", 1, 1, sys_code_char},      // 27
    {"*", -1, -1, sys_times},                // 28
    {"/", 1, -1, sys_divide},                // 29
    {"cond", -1, -1, sys_cond},              // 30
    {"select", 1, -1, sys_select},           // 31
    {"function", 1, 1, sys_function},        // 32
    {"mapcar", 2, -1, sys_mapcar},           // 33
    {"funcall", 1, -1, sys_funcall},         // 34
    {">", 2, 2, sys_greater},                // 35
    {"<", 2, 2, sys_less},                   // 36
    {"tmp-space", 0, 0, sys_tmp_space},      // 37
    {"perm-space", 0, 0, sys_perm_space},    // 38
    {"symbol-name", 1, 1, sys_symbol_name},  // 39
    {"trace", 0, -1, sys_trace},             // 40
    {"untrace", 0, -1, sys_untrace},         // 41
    {"digstr", 2, 2, sys_digstr},            // 42
    {"compile-file", 1, 1, sys_compile_file},// 43
    {"abs", 1, 1, sys_abs},                  // 44
    {"min", 2, 2, sys_min},                  // 45
    {"max", 2, 2, sys_max},                  // 46
    {">=", 2, 2, sys_greater_equal},         // 47
    {"<=", 2, 2, sys_less_equal},            // 48
    {"backquote", 1, 1, sys_backquote},      // 49
    {"comma", 1, 1, sys_comma},              // 50
    {"nth", 2, 2, sys_nth},                  // 51
    {"resize-tmp", 1, 1, sys_resize},        // 52
    {"resize-perm", 1, 1, sys_resize},       // 53
    {"cos", 1, 1, sys_cos},                  // 54
    {"sin", 1, 1, sys_sin},                  // 55
    {"atan2", 2, 2, sys_atan2},              // 56
    {"enum", 1, -1, sys_enum},               // 57
    {"quit", 0, 0, sys_quit},                // 58
    {"eval", 1, 1, sys_eval},                // 59
    {"break", 0, 0, sys_break},              // 60
    {"mod", 2, 2, sys_mod},                  // 61
    {"write_profile", 1, 1, nullptr},        // 62: not there
    {"setq", 2, 2, sys_setq},                // 63
    {"for", 4, -1, sys_for},                 // 64
    {"open_file", 2, -1, sys_open_file},     // 65
    {"load", 1, 1, sys_load},                // 66
    {"bit-and", 1, -1, sys_bit_and},         // 67
    {"bit-or", 1, -1, sys_bit_or},           // 68
    {"bit-xor", 1, -1, sys_bit_xor},         // 69
    {"make-array", 1, -1, sys_make_array},   // 70
    {"aref", 2, 2, sys_aref},                // 71
    {"if-1progn", 2, 3, sys_if_1progn},      // 72
    {"if-2progn", 2, 3, sys_if_2progn},      // 73
    {"if-12progn", 2, 3, sys_if_12progn},    // 74
    {"eq0", 1, 1, sys_eq0},                  // 75
    {"preport", 1, 1, sys_preport},          // 76
    {"search", 2, 2, sys_search},            // 77
    {"elt", 2, 2, sys_elt},                  // 78
    {"listp", 1, 1, sys_listp},              // 79
    {"numberp", 1, 1, sys_numberp},          // 80
    {"do", 2, 3, sys_do},                    // 81
    {"gc", 0, 0, sys_gc},                    // 82
    {"schar", 2, 2, sys_schar},              // 83
    {"symbolp", 1, 1, sys_symbolp},          // 84
    {"num2str", 1, 1, sys_num2str},          // 85
    {"nconc", 2, -1, sys_nconc},             // 86
    {"first", 1, 1, sys_first},              // 87
    {"second", 1, 1, sys_nth_of<1>},         // 88
    {"third", 1, 1, sys_nth_of<2>},          // 89
    {"fourth", 1, 1, sys_nth_of<3>},         // 90
    {"fifth", 1, 1, sys_nth_of<4>},          // 91
    {"sixth", 1, 1, sys_nth_of<5>},          // 92
    {"seventh", 1, 1, sys_nth_of<6>},        // 93
    {"eighth", 1, 1, sys_nth_of<7>},         // 94
    {"ninth", 1, 1, sys_nth_of<8>},          // 95
    {"tenth", 1, 1, sys_nth_of<9>},          // 96
    {"substr", 3, 3, sys_substr},            // 97
    {"local_load", 1, 1, sys_local_load},    // 98
};
// The dispatch array is built with exactly this many entries. A larger count would index past the
// table, a smaller one would leave rows without an entry.
static_assert(sizeof kSysFunctions / sizeof kSysFunctions[0] == kLispSysFunctionCount);

// Expands to the list of the run pointers of rows 0, 1, 2 and so on, so the order of the table
// carries over to the array.
template <size_t... I>
constexpr std::array<LispSysRun, sizeof...(I)> runs_of(std::index_sequence<I...>) {
    return {kSysFunctions[I].run...};
}

}  // namespace

// Walks the table from the top, so that each name is registered under the index its function has
// in lisp_sys_run.
void initSysFuncs() {
    short number = 0;
    for (SysFunctionSpec const &f : kSysFunctions) add_sys_function(f.name, f.min_args, f.max_args, number++);
}

// Built from constants at compile time, so it is filled in before any initialiser that runs at
// program start.
std::array<LispSysRun, kLispSysFunctionCount> const lisp_sys_run =
    runs_of(std::make_index_sequence<kLispSysFunctionCount>{});

// Reports and returns nil instead of breaking, so the calling expression carries on.
LObject *lisp_sys_undefined(int number) {
    std::printf("Undefined system function number %d\n", number);
    return nullptr;
}

LObject *LSysFunction::EvalFunction(LObject *args) {
    // The range is checked before the array is indexed. The null test catches a row that has a
    // name but no function, such as write_profile.
    if (fun_number < 0 || fun_number >= kLispSysFunctionCount || !lisp_sys_run[fun_number])
        return lisp_sys_undefined(fun_number);
    // Registers this function's own parameter, which is then passed on by reference. A collection
    // updates the very variable the built-in reads, and a built-in that advances it does not
    // disturb the caller's pointer.
    PtrRef r(args);
    return lisp_sys_run[fun_number](args);
}
