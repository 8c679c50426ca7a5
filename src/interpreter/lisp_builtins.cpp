// The system built-ins: their registration under fixed numbers and the
// dispatcher that runs them.
//
// Every built-in receives its argument list unevaluated and evaluates what
// it needs itself.  Evaluation and allocation may collect a space and move
// its objects, so every object a built-in keeps across either is held in a
// variable registered with PtrRef (or on l_user_stack), and list positions
// are re-read through registered variables after each evaluation.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/wrap.h"
#include "interpreter/lisp.h"
#include "interpreter/lisp_bind.h"
#include "interpreter/lisp_files.h"

using ferox::wrap_add;
using ferox::wrap_div;
using ferox::wrap_mod;
using ferox::wrap_mul;
using ferox::wrap_neg;
using ferox::wrap_shl;
using ferox::wrap_sub;

namespace {

struct SysFunctionSpec {
    char const *name;
    short min_args;
    short max_args;
};

// Registered in this order: the position is the function number.
constexpr SysFunctionSpec kSysFunctions[] = {
    {"print", 1, -1},         {"car", 1, 1},           {"cdr", 1, 1},
    {"length", 0, -1},        {"list", 0, -1},         {"cons", 2, 2},
    {"quote", 1, 1},          {"eq", 2, 2},            {"+", 0, -1},
    {"-", 1, -1},             {"if", 2, 3},            {"setf", 2, 2},
    {"symbol-list", 0, 0},    {"assoc", 2, 2},         {"null", 1, 1},
    {"acons", 2, 2},          {"pairlis", 2, 2},       {"let", 1, -1},
    {"defun", 2, -1},         {"atom", 1, 1},          {"not", 1, 1},
    {"and", -1, -1},          {"or", -1, -1},          {"progn", -1, -1},
    {"equal", 2, 2},          {"concatenate", 1, -1},  {"char-code", 1, 1},
    {"code-char", 1, 1},      {"*", -1, -1},           {"/", 1, -1},
    {"cond", -1, -1},         {"select", 1, -1},       {"function", 1, 1},
    {"mapcar", 2, -1},        {"funcall", 1, -1},      {">", 2, 2},
    {"<", 2, 2},              {"tmp-space", 0, 0},     {"perm-space", 0, 0},
    {"symbol-name", 1, 1},    {"trace", 0, -1},        {"untrace", 0, -1},
    {"digstr", 2, 2},         {"compile-file", 1, 1},  {"abs", 1, 1},
    {"min", 2, 2},            {"max", 2, 2},           {">=", 2, 2},
    {"<=", 2, 2},             {"backquote", 1, 1},     {"comma", 1, 1},
    {"nth", 2, 2},            {"resize-tmp", 1, 1},    {"resize-perm", 1, 1},
    {"cos", 1, 1},            {"sin", 1, 1},           {"atan2", 2, 2},
    {"enum", 1, -1},          {"quit", 0, 0},          {"eval", 1, 1},
    {"break", 0, 0},          {"mod", 2, 2},           {"write_profile", 1, 1},
    {"setq", 2, 2},           {"for", 4, -1},          {"open_file", 2, -1},
    {"load", 1, 1},           {"bit-and", 1, -1},      {"bit-or", 1, -1},
    {"bit-xor", 1, -1},       {"make-array", 1, -1},   {"aref", 2, 2},
    {"if-1progn", 2, 3},      {"if-2progn", 2, 3},     {"if-12progn", 2, 3},
    {"eq0", 1, 1},            {"preport", 1, 1},       {"search", 2, 2},
    {"elt", 2, 2},            {"listp", 1, 1},         {"numberp", 1, 1},
    {"do", 2, 3},             {"gc", 0, 0},            {"schar", 2, 2},
    {"symbolp", 1, 1},        {"num2str", 1, 1},       {"nconc", 2, -1},
    {"first", 1, 1},          {"second", 1, 1},        {"third", 1, 1},
    {"fourth", 1, 1},         {"fifth", 1, 1},         {"sixth", 1, 1},
    {"seventh", 1, 1},        {"eighth", 1, 1},        {"ninth", 1, 1},
    {"tenth", 1, 1},          {"substr", 3, 3},        {"local_load", 1, 1},
};
static_assert(sizeof kSysFunctions / sizeof kSysFunctions[0] == 99);

// ---------------------------------------------------------------------------
// Helpers

bool is_cons(LObject *x) { return x && x->tag == LType::Cons; }
bool is_symbol(LObject *x) { return x && x->tag == LType::Symbol; }

// lcar and lcdr, inlined for the argument walks of the dispatcher.
inline LObject *car_of(LObject *x) { return is_cons(x) ? static_cast<LList *>(x)->car : nullptr; }
inline LObject *cdr_of(LObject *x) { return is_cons(x) ? static_cast<LList *>(x)->cdr : nullptr; }

LObject *truth(bool b) { return b ? true_symbol : nullptr; }

// The argument form at position i (nil beyond the end).
LObject *arg(LObject *args, int i) {
    for (; i > 0; --i) args = cdr_of(args);
    return car_of(args);
}

LObject *rest(LObject *args, int i) {
    for (; i > 0; --i) args = cdr_of(args);
    return args;
}

LObject *eval_arg(LObject *&args, int i) { return leval(arg(args, i)); }

int32_t num_arg(LObject *&args, int i) { return lnumber_value(eval_arg(args, i)); }

[[noreturn]] void print_and_break(LObject *x, char const *message) {
    lprint(x);
    lbreak("%s", message);
}

// Restores the selected space when a built-in that switches it ends, on
// every path.
struct SpaceGuard {
    LSpace *saved = LSpace::Current;
    ~SpaceGuard() { LSpace::Current = saved; }
};

// ---------------------------------------------------------------------------
// Evaluation and control

LObject *sys_print(LObject *&args) {
    LObject *p = args, *ret = nullptr;
    PtrRef r1(p), r2(ret);
    for (; p; p = cdr_of(p)) {
        ret = leval(car_of(p));
        lprint(ret);
    }
    return ret;
}

LObject *sys_if(LObject *&args) {
    if (eval_arg(args, 0)) return eval_arg(args, 1);
    return eval_arg(args, 2);
}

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

LObject *sys_and(LObject *&args) {
    LObject *p = args;
    PtrRef r(p);
    for (; p; p = cdr_of(p))
        if (!leval(car_of(p))) return nullptr;
    return true_symbol;
}

LObject *sys_or(LObject *&args) {
    LObject *p = args;
    PtrRef r(p);
    for (; p; p = cdr_of(p))
        if (leval(car_of(p))) return true_symbol;
    return nullptr;
}

// The first argument is the list of clauses; every clause is tried, and
// the value of the last one whose test holds is the result.
LObject *sys_cond(LObject *&args) {
    LObject *clause = car_of(args), *ret = nullptr;
    PtrRef r1(clause), r2(ret);
    for (; clause; clause = cdr_of(clause)) {
        if (leval(car_of(car_of(clause)))) ret = leval(car_of(cdr_of(car_of(clause))));
    }
    return ret;
}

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

LObject *sys_funcall(LObject *&args) {
    LObject *f = eval_arg(args, 0);
    if (!is_symbol(f)) print_and_break(f, "EVAL: is not a function name (not symbol either)");
    return static_cast<LSymbol *>(f)->EvalFunction(cdr_of(args));
}

// ---------------------------------------------------------------------------
// Binding

LObject *sys_setq(LObject *&args) {
    LObject *value = eval_arg(args, 1);
    LObject *place = car_of(args);
    PtrRef r1(value), r2(place);

    if (is_symbol(place)) return static_cast<LSymbol *>(place)->Assign(value);
    if (!place || place->tag == LType::Cons) {
        LObject *head = car_of(place);
        if (head == car_symbol || head == cdr_symbol) {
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
            PtrRef r3(array);
            if (!array || array->tag != LType::Array) print_and_break(array, "is not an array (aref)\n");
            int32_t index = lnumber_value(leval(car_of(cdr_of(cdr_of(place)))));
            LArray *a = static_cast<LArray *>(array);
            if (index < 0 || static_cast<uint64_t>(index) >= a->GetLength())
                lbreak("aref : value of bounds (%d)\n", index);
            lisp_store(a, a->GetData()[index], value);
            return value;
        }
        lbreak("expected (aref, car, cdr, or symbol) in setq\n");
    }
    print_and_break(place, "setq/setf only defined for symbols and arrays now..\n");
}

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
        frame.save(sym);
        LObject *value = leval(car_of(cdr_of(car_of(binding))));
        sym->Bind(value);
    }
    ret = eval_block(cdr_of(args));
    return ret;
}

LObject *sys_defun(LObject *&args) {
    LObject *name = car_of(args);
    if (!is_symbol(name)) print_and_break(name, " is not a symbol! (DEFUN)\n");
    LScriptFunction *f = new_lisp_user_function(arg(args, 1), rest(args, 2));
    static_cast<LSymbol *>(name)->SetFunction(f);
    return name;
}

LObject *sys_enum(LObject *&args) {
    SpaceGuard guard;
    LSpace::Current = &LSpace::Perm;
    int32_t counter = 0;
    LObject *p = args;
    PtrRef r1(p);
    for (; p; p = cdr_of(p)) {
        LObject *entry = leval(car_of(p));
        if (is_symbol(entry)) {
            LSymbol *sym = static_cast<LSymbol *>(entry);
            sym->SetValue(LNumber::Create(counter));
        } else if (is_cons(entry)) {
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
        counter = wrap_add(counter, 1);
    }
    return nullptr;
}

LObject *sys_for(LObject *&args) {
    LObject *var = arg(args, 0);
    if (!is_symbol(var)) lbreak("expecting for iterator to be a symbol\n");
    if (arg(args, 1) != in_symbol) lbreak("expecting in after 'for iterator'\n");
    LObject *items = eval_arg(args, 2);
    PtrRef r1(items);
    if (arg(args, 3) != do_symbol) lbreak("expecting do after 'for iterator in list'\n");

    LSymbol *sym = static_cast<LSymbol *>(var);
    BindingFrame frame;
    frame.save(sym);
    LObject *ret = nullptr;
    PtrRef r2(ret);
    for (; is_cons(items); items = cdr_of(items)) {
        sym->Bind(car_of(items));
        ret = nullptr;
        LObject *form = rest(args, 4);
        PtrRef r3(form);
        for (; form; form = cdr_of(form)) ret = leval(car_of(form));
    }
    return ret;
}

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
    for (spec = car_of(args); spec; spec = cdr_of(spec)) l_user_stack.push(leval(car_of(cdr_of(car_of(spec)))));
    for (size_t i = 0; i < count; i++) frame.symbol(i)->Bind(l_user_stack[height + count + i]);

    LObject *ret = nullptr;
    PtrRef r2(ret);
    for (;;) {
        if (leval(car_of(arg(args, 1)))) {
            ret = leval(car_of(cdr_of(arg(args, 1))));
            break;
        }
        eval_block(rest(args, 2));
        for (spec = car_of(args); spec; spec = cdr_of(spec)) leval(car_of(cdr_of(cdr_of(car_of(spec)))));
    }
    return ret;
}

// ---------------------------------------------------------------------------
// Lists

LObject *sys_length(LObject *&args) {
    LObject *v = eval_arg(args, 0);
    int32_t length;
    if (!v) length = 0;
    else if (v->tag == LType::Cons) length = static_cast<int32_t>(static_cast<LList *>(v)->GetLength());
    else if (v->tag == LType::String) length = static_cast<int32_t>(std::strlen(static_cast<LString *>(v)->Text()));
    else print_and_break(v, "length : type not supported\n");
    return LNumber::Create(length);
}

LObject *sys_list(LObject *&args) {
    LObject *first = nullptr, *last = nullptr, *p = args;
    PtrRef r1(first), r2(last), r3(p);
    for (; p; p = cdr_of(p)) {
        LList *cell = LList::Create();
        if (last) lisp_store(last, static_cast<LList *>(last)->cdr, cell);
        else first = cell;
        last = cell;
        LObject *value = leval(car_of(p));
        lisp_store(last, static_cast<LList *>(last)->car, value);
    }
    return first;
}

LObject *sys_cons(LObject *&args) {
    LObject *cell = LList::Create();
    PtrRef r(cell);
    LObject *car = eval_arg(args, 0);
    lisp_store(cell, static_cast<LList *>(cell)->car, car);
    LObject *cdr = eval_arg(args, 1);
    lisp_store(cell, static_cast<LList *>(cell)->cdr, cdr);
    return cell;
}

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

LObject *sys_assoc(LObject *&args) {
    LObject *item = eval_arg(args, 0);
    PtrRef r(item);
    LObject *list = eval_arg(args, 1);
    if (!is_cons(list)) return nullptr;
    return static_cast<LList *>(list)->Assoc(item);
}

LObject *sys_pairlis(LObject *&args) {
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
        if (!is_cons(head)) {
            head = value;
            continue;
        }
        LList *last = static_cast<LList *>(head);
        while (is_cons(last->cdr)) last = static_cast<LList *>(last->cdr);
        lisp_store(last, last->cdr, value);
    }
    return head;
}

LObject *sys_nth_element(LObject *&args, int steps) {
    LObject *list = eval_arg(args, 0);
    for (; steps > 0 && is_cons(list); --steps) list = cdr_of(list);
    return car_of(list);
}

LObject *sys_nth(LObject *&args) {
    int32_t index = num_arg(args, 0);
    LObject *list = eval_arg(args, 1);
    if (index < 0) return nullptr;
    for (; index > 0 && is_cons(list); --index) list = cdr_of(list);
    return car_of(list);
}

LObject *sys_eq(LObject *&args, bool equal) {
    LObject *a = eval_arg(args, 0);
    PtrRef r(a);
    LObject *b = eval_arg(args, 1);
    return equal ? lisp_equal(a, b) : lisp_eq(a, b);
}

// ---------------------------------------------------------------------------
// Numbers

LObject *sys_plus(LObject *&args) {
    int32_t sum = 0;
    LObject *p = args;
    PtrRef r(p);
    for (; p; p = cdr_of(p)) sum = wrap_add(sum, lnumber_value(leval(car_of(p))));
    return LNumber::Create(sum);
}

LObject *sys_minus(LObject *&args) {
    int32_t x = num_arg(args, 0);
    LObject *p = cdr_of(args);
    PtrRef r(p);
    for (; p; p = cdr_of(p)) x = wrap_sub(x, lnumber_value(leval(car_of(p))));
    return LNumber::Create(x);
}

// A number counts as its value in 16.16, a fixed-point number as its bits.
int32_t fixed_factor(LObject *v) {
    if (v && v->tag == LType::FixedPoint) return static_cast<LFixedPoint *>(v)->x;
    if (v && v->tag == LType::Number) return wrap_shl(static_cast<LNumber *>(v)->num, 16);
    print_and_break(v, " is not a number\n");
}

LObject *sys_times(LObject *&args) {
    if (!args) return LNumber::Create(1);
    LObject *first = eval_arg(args, 0);
    LObject *p = cdr_of(args);
    PtrRef r(p);
    if (first && first->tag == LType::FixedPoint) {
        int32_t acc = 0x10000;
        LObject *v = first;
        for (;;) {
            acc = wrap_mul(acc >> 8, fixed_factor(v) >> 8);
            if (!p) break;
            v = leval(car_of(p));
            p = cdr_of(p);
        }
        return LFixedPoint::Create(acc);
    }
    int32_t product = lnumber_value(first);
    for (; p; p = cdr_of(p)) product = wrap_mul(product, lnumber_value(leval(car_of(p))));
    return LNumber::Create(product);
}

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
        if (d == 0) lbreak("/: division by zero\n");
        x = wrap_div(x, d);
    }
    return LNumber::Create(x);
}

LObject *sys_mod(LObject *&args) {
    int32_t a = num_arg(args, 0);
    int32_t b = num_arg(args, 1);
    if (b == 0) lbreak("mod: division by zero\n");
    return LNumber::Create(wrap_mod(a, b));
}

enum class Bits { And, Or, Xor };

LObject *sys_bits(LObject *&args, Bits op) {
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

LObject *sys_compare(LObject *&args, Compare op) {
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

LObject *sys_trace(LObject *&args) {
    ++trace_level;
    if (args) trace_print_level = num_arg(args, 0);
    return true_symbol;
}

LObject *sys_untrace(LObject *&) {
    if (trace_level > 0) {
        --trace_level;
        return true_symbol;
    }
    return nullptr;
}

LObject *dispatch(int number, LObject *&args) {
    switch (number) {
    case 0: return sys_print(args);
    case 1: return car_of(eval_arg(args, 0));
    case 2: return cdr_of(eval_arg(args, 0));
    case 3: return sys_length(args);
    case 4: return sys_list(args);
    case 5: return sys_cons(args);
    case 6: return car_of(args);
    case 7: return sys_eq(args, false);
    case 8: return sys_plus(args);
    case 9: return sys_minus(args);
    case 10: return sys_if(args);
    case 11: return sys_setq(args);
    case 12: return nullptr;  // symbol-list
    case 13: return sys_assoc(args);
    case 14: return truth(!eval_arg(args, 0));  // null
    case 15: return sys_acons(args);
    case 16: return sys_pairlis(args);
    case 17: return sys_let(args);
    case 18: return sys_defun(args);
    case 19: return lisp_atom(eval_arg(args, 0));
    case 20: return truth(!eval_arg(args, 0));  // not
    case 21: return sys_and(args);
    case 22: return sys_or(args);
    case 23: return eval_block(args);  // progn
    case 24: return sys_eq(args, true);
    case 25: return sys_concatenate(args);
    case 26: return sys_char_code(args);
    case 27: return sys_code_char(args);
    case 28: return sys_times(args);
    case 29: return sys_divide(args);
    case 30: return sys_cond(args);
    case 31: return sys_select(args);
    case 32: return sys_function(args);
    case 33: return mapcar(args);
    case 34: return sys_funcall(args);
    case 35: return sys_compare(args, Compare::Greater);
    case 36: return sys_compare(args, Compare::Less);
    case 37: tmp_space(); return true_symbol;
    case 38: perm_space(); return true_symbol;
    case 39: return sys_symbol_name(args);
    case 40: return sys_trace(args);
    case 41: return sys_untrace(args);
    case 42: return sys_digstr(args);
    case 43: return sys_compile_file(args);
    case 44: {
        int32_t x = num_arg(args, 0);
        return LNumber::Create(x < 0 ? wrap_neg(x) : x);
    }
    case 45: return sys_compare(args, Compare::Min);
    case 46: return sys_compare(args, Compare::Max);
    case 47: return sys_compare(args, Compare::GreaterEqual);
    case 48: return sys_compare(args, Compare::LessEqual);
    case 49: return backquote_eval(car_of(args));
    case 50: print_and_break(args, "comma is illegal outside of backquote\n");
    case 51: return sys_nth(args);
    case 52:  // resize-tmp
    case 53:  // resize-perm
        return nullptr;
    case 54: return LFixedPoint::Create(lisp_cos(num_arg(args, 0)));
    case 55: return LFixedPoint::Create(lisp_sin(num_arg(args, 0)));
    case 56: {
        int32_t y = num_arg(args, 0);
        int32_t x = num_arg(args, 1);
        return LNumber::Create(lisp_atan2(y, x));
    }
    case 57: return sys_enum(args);
    case 58: std::exit(0);
    case 59: return leval(eval_arg(args, 0));
    case 60: lbreak("User break");
    case 61: return sys_mod(args);
    case 63: return sys_setq(args);
    case 64: return sys_for(args);
    case 65: return sys_open_file(args);
    case 66: return sys_load(args);
    case 67: return sys_bits(args, Bits::And);
    case 68: return sys_bits(args, Bits::Or);
    case 69: return sys_bits(args, Bits::Xor);
    case 70: return sys_make_array(args);
    case 71: return sys_aref(args);
    case 72: return sys_if_1progn(args);
    case 73: return sys_if_2progn(args);
    case 74: return sys_if_12progn(args);
    case 75: {
        LObject *v = eval_arg(args, 0);
        return truth(v && v->tag == LType::Number && static_cast<LNumber *>(v)->num == 0);
    }
    case 76: return nullptr;  // preport
    case 77: return sys_search(args);
    case 78: return sys_elt(args);
    case 79: {
        LObject *v = eval_arg(args, 0);
        return truth(!v || v->tag == LType::Cons);
    }
    case 80: {
        LObject *v = eval_arg(args, 0);
        return truth(v && (v->tag == LType::Number || v->tag == LType::FixedPoint));
    }
    case 81: return sys_do(args);
    case 82: Lisp::CollectSpace(LSpace::Current, 0); return nullptr;
    case 83: return sys_schar(args);
    case 84: return truth(is_symbol(eval_arg(args, 0)));
    case 85: return sys_num2str(args);
    case 86: return sys_nconc(args);
    case 87: return car_of(eval_arg(args, 0));  // first
    case 88: case 89: case 90: case 91: case 92:
    case 93: case 94: case 95: case 96:  // second ... tenth
        return sys_nth_element(args, number - 87);
    case 97: return sys_substr(args);
    case 98: return sys_local_load(args);
    default:  // 62 (write_profile) and anything unknown
        std::printf("Undefined system function number %d\n", number);
        return nullptr;
    }
}

}  // namespace

void initSysFuncs() {
    short number = 0;
    for (SysFunctionSpec const &f : kSysFunctions) add_sys_function(f.name, f.min_args, f.max_args, number++);
}

LObject *LSysFunction::EvalFunction(LObject *args) {
    PtrRef r(args);
    return dispatch(fun_number, args);
}
