// The evaluator: objects, calls of the five kinds of function records,
// dynamic binding of script-function parameters, and the helpers that
// several built-ins share (blocks, backquote, mapcar, concatenate, arrays).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "interpreter/lisp.h"
#include "interpreter/lisp_bind.h"
#include "interpreter/lisp_sys.h"

int trace_level = 0;
int trace_print_level = 1000;

namespace {

bool is(LObject *x, LType t) { return x && x->tag == t; }

void trace_counts() {
    std::printf("%d (%d, %d, %d) ", trace_level, static_cast<int>(LSpace::Perm.GetFree()),
                static_cast<int>(LSpace::Tmp.GetFree()), static_cast<int>(PtrRef::stack.size()));
}

LObject *eval_untraced(LObject *obj);

LObject *eval_user_function(LSymbol *sym, LObject *args);

LObject *eval_traced(LObject *obj) {
    if (trace_level <= trace_print_level) {
        trace_counts();
        std::printf("TRACE : ");
        lprint(obj);
    }
    trace_level++;
    LObject *ret = eval_untraced(obj);
    // untrace inside the traced form may have lowered the level already;
    // it never goes below off.
    if (trace_level > 0) trace_level--;
    if (trace_print_level >= trace_level) {
        trace_counts();
        std::printf("TRACE ==> ");
    }
    lprint(ret);
    return ret;
}

LObject *eval_untraced(LObject *obj) {
    switch (obj->tag) {
    case LType::Bad: lbreak("error: eval on a bad cell\n");
    case LType::Number:
    case LType::String:
    case LType::Char:
    case LType::Pointer:
    case LType::FixedPoint: return obj;
    case LType::Cons: {
        auto *c = static_cast<LList *>(obj);
        return lisp_call(c->car, c->cdr);
    }
    case LType::Symbol: {
        if (obj == true_symbol) return obj;
        LObject *v = static_cast<LSymbol *>(obj)->value;
        if (is(v, LType::ObjectVar)) return lisp_obj_get(static_cast<LObjectVar *>(v)->index);
        return v;
    }
    default:
        lprint(obj);
        std::fprintf(stderr, "Unexpected LObject type %d\n", static_cast<int>(obj->tag));
        return nullptr;
    }
}

// Expressions a person typed that are being evaluated now (nested when a
// typed expression reads another line, as a script's console may).
int typed_depth = 0;

// A wrong number of arguments ends the program with status 1, without a
// break message; in an expression a person typed it is reported like a
// break instead.
[[noreturn]] void arity_exit(LSymbol *sym, LObject *args, char const *which, int limit, int count) {
    lprint(args);
    std::printf("Function %s expected a %s of %d parameter(s) but received %d.\n",
                sym->name->Text(), which, limit, count);
    std::fflush(stdout);
    if (typed_depth > 0) throw LispBreak("");
    lisp_exit_on_break(LispBreak(""));
}

void print_break_message(LispBreak const &error) {
    std::fflush(stdout);
    std::string const message = error.what();
    if (message.empty()) return;
    std::fputs(message.c_str(), stderr);
    if (message.back() != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
}

// A break that no handler takes ends the program as one that the game's
// entry catches does (the stack is then not unwound); anything else goes
// on to the handler that was there before.
std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void terminate_on_break() {
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (LispBreak const &error) {
            lisp_exit_on_break(error);
        } catch (...) {
        }
    }
    if (previous_terminate) previous_terminate();
    std::abort();
}

struct InstallTerminateHandler {
    InstallTerminateHandler() { previous_terminate = std::set_terminate(terminate_on_break); }
} const install_terminate_handler;

// Evaluates the arguments of a C function into a fresh list.
LObject *evaluated_arguments(LObject *args) {
    LObject *first = nullptr, *last = nullptr, *val = nullptr;
    PtrRef r1(args), r2(first), r3(last), r4(val);
    for (; args; args = lcdr(args)) {
        val = leval(lcar(args));
        LList *c = LList::Create();
        lisp_store(c, c->car, val);
        if (last) lisp_store(last, static_cast<LList *>(last)->cdr, c);
        else first = c;
        last = c;
    }
    return first;
}

int count_arguments(LObject *args) {
    int count = 0;
    for (LObject *p = args; is(p, LType::Cons); p = static_cast<LList *>(p)->cdr) count++;
    return count;
}

// Checks a built-in's argument count (not checked at all for a minimum
// of -1; no upper bound for a maximum of -1).  Only as many arguments are
// walked as the check needs; the whole list is counted for the message.
inline void check_arity(LSymbol *sym, LSysFunction *rec, LObject *args) {
    int min = rec->min_args, max = rec->max_args;
    if (min == -1) return;
    int limit = max == -1 ? min : max + 1;
    int count = 0;
    for (LObject *p = args; count < limit && is(p, LType::Cons); p = static_cast<LList *>(p)->cdr) count++;
    if (count < min) arity_exit(sym, args, "minimum", min, count);
    if (max != -1 && count > max) arity_exit(sym, args, "maximum", max, count_arguments(args));
}

// A game function: Lisp functions get the unevaluated arguments, C
// functions a fresh list of their values (a root during the call) and give
// an integer or a truth.
LObject *call_game_function(LSysFunction *rec, LObject *args) {
    // Read before the arguments are evaluated, which may move the record.
    LType const kind = rec->tag;
    long const number = rec->fun_number;
    if (kind == LType::LispFunction) {
        PtrRef r2(args);
        return lisp_hooks.l_caller ? lisp_hooks.l_caller(number, args) : nullptr;
    }
    LObject *list = args ? evaluated_arguments(args) : nullptr;
    PtrRef r3(list);
    int32_t result = 0;
    if (lisp_hooks.c_caller) {
        result = lisp_hooks.c_caller(number, list);
    } else {
        std::printf("Undefined c function %ld\n", number);
    }
    if (kind == LType::CFunction) return LNumber::Create(result);
    return result ? true_symbol : nullptr;
}

LSymbol *parameter_symbol(LObject *p) {
    if (!is(p, LType::Symbol)) {
        lprint(p);
        lbreak("is not a symbol\n");
    }
    return static_cast<LSymbol *>(p);
}

}  // namespace

// ---------------------------------------------------------------------------

LObject *lisp_call(LObject *sym_obj, LObject *args) {
    if (!is(sym_obj, LType::Symbol)) {
        lprint(sym_obj);
        lbreak("EVAL: is not a function name (not symbol either)");
    }
    auto *sym = static_cast<LSymbol *>(sym_obj);
    LObject *fn = sym->function;
    switch (fn ? fn->tag : LType::Bad) {
    case LType::ScriptFunction: return eval_user_function(sym, args);
    case LType::SysFunction: {
        check_arity(sym, static_cast<LSysFunction *>(fn), args);
        // The argument list is registered for the built-in, and the record
        // is not looked at again.
        int number = static_cast<LSysFunction *>(fn)->fun_number;
        if (number < 0 || number >= kLispSysFunctionCount || !lisp_sys_run[number])
            return lisp_sys_undefined(number);
        PtrRef r(args);
        return lisp_sys_run[number](args);
    }
    case LType::CFunction:
    case LType::CBoolFunction:
    case LType::LispFunction:
        check_arity(sym, static_cast<LSysFunction *>(fn), args);
        return call_game_function(static_cast<LSysFunction *>(fn), args);
    default:
        lprint(sym);
        lbreak(" is not a function name");
    }
}

LObject *LObject::Eval() {
    if (trace_level) return eval_traced(this);
    return eval_untraced(this);
}

LObject *LSymbol::EvalFunction(LObject *args) { return lisp_call(this, args); }

LObject *LSymbol::EvalUserFunction(LObject *args) {
    if (tag != LType::Symbol) {
        Print();
        lbreak("EVAL : is not a function name (not symbol either)");
    }
    if (!is(function, LType::ScriptFunction)) {
        Print();
        lbreak("is not a user defined function\n");
    }
    return eval_user_function(this, args);
}

namespace {

// eval_block, inline where a function's body runs.
[[gnu::always_inline]] inline LObject *eval_body(LObject *list) {
    if (!is(list, LType::Cons)) return nullptr;
    // The list is read again after every form but the last one, so it is a
    // root only while there is a form after the one evaluated.
    if (is(static_cast<LList *>(list)->cdr, LType::Cons)) {
        PtrRef r(list);
        do {
            leval(static_cast<LList *>(list)->car);
            list = static_cast<LList *>(list)->cdr;
        } while (is(static_cast<LList *>(list)->cdr, LType::Cons));
    }
    return leval(static_cast<LList *>(list)->car);
}

LObject *eval_user_function(LSymbol *sym, LObject *args) {
    LObject *fun = sym->function;
    LObject *params = static_cast<LScriptFunction *>(fun)->arg_list;
    if (is(params, LType::Cons) && !is(static_cast<LList *>(params)->cdr, LType::Cons)) {
        // One parameter, the common case, with less bookkeeping.  The
        // function is kept on the binding stack (a root) while the argument
        // is evaluated; the argument's value needs no root: nothing is
        // evaluated after it, and binding reads a number before it
        // allocates the copy.
        LSymbol *param = parameter_symbol(static_cast<LList *>(params)->car);
        SingleBinding saved(param);
        l_user_stack.push(fun);
        if (!args) {
            sym->Print();
            lbreak("too few parameter to function\n");
        }
        param->Bind(leval(lcar(args)));
        fun = l_user_stack[saved.height() + 1];
        return eval_body(static_cast<LScriptFunction *>(fun)->block_list);
    }

    PtrRef r1(fun);

    // Save the parameters' values.  Symbols never move, while the parameter
    // list itself may be moved by any allocation below.  More parameters
    // than the binding stack holds (a list that runs in a circle, too)
    // overflow it.
    BindingFrame frame;
    for (LObject *p = static_cast<LScriptFunction *>(fun)->arg_list; is(p, LType::Cons);
         p = static_cast<LList *>(p)->cdr)
        frame.save(parameter_symbol(static_cast<LList *>(p)->car));
    size_t nparams = frame.count(), height = frame.height();

    // Evaluate the arguments in the caller's bindings.
    LObject *arg = args;
    PtrRef r3(arg);
    for (size_t i = 0; i < nparams; i++) {
        if (!arg) {
            sym->Print();
            lbreak("too few parameter to function\n");
        }
        LObject *value = leval(lcar(arg));
        l_user_stack.push(value);
        arg = lcdr(arg);
    }
    // Bind (a number is bound as a fresh copy, which may allocate).
    for (size_t i = 0; i < nparams; i++) frame.symbol(i)->Bind(l_user_stack[height + nparams + i]);
    l_user_stack.truncate(height + nparams);

    // The frame puts the saved values back.  Every value was saved before
    // any was bound, so a parameter named twice gets back the value it had
    // before the call.
    return eval_body(static_cast<LScriptFunction *>(fun)->block_list);
}

}  // namespace

LObject *eval_block(LObject *list) { return eval_body(list); }

LObject *backquote_eval(LObject *args) {
    if (!is(args, LType::Cons)) return args;
    if (static_cast<LList *>(args)->car == comma_symbol) return leval(lcar(lcdr(args)));

    LObject *tmpl = args, *first = nullptr, *last = nullptr, *val = nullptr;
    PtrRef r1(tmpl), r2(first), r3(last), r4(val);
    bool at_start = true;
    while (is(tmpl, LType::Cons)) {
        auto *t = static_cast<LList *>(tmpl);
        if (!at_start && t->car == comma_symbol) {
            // (a . ,b) reads as (a comma b): the value is the final cdr.
            val = leval(lcar(t->cdr));
            lisp_store(last, static_cast<LList *>(last)->cdr, val);
            return first;
        }
        at_start = false;
        val = backquote_eval(t->car);
        LList *c = LList::Create();
        lisp_store(c, c->car, val);
        if (last) lisp_store(last, static_cast<LList *>(last)->cdr, c);
        else first = c;
        last = c;
        tmpl = static_cast<LList *>(tmpl)->cdr;
    }
    if (tmpl) {
        val = backquote_eval(tmpl);
        lisp_store(last, static_cast<LList *>(last)->cdr, val);
    }
    return first;
}

LObject *mapcar(LObject *args) {
    PtrRef r1(args);
    LObject *fn = leval(lcar(args));
    if (!fn || !(fn->tag == LType::Symbol || fn->tag == LType::SysFunction ||
                 fn->tag == LType::ScriptFunction)) {
        lprint(fn);
        lbreak(" is not a function\n");
    }
    size_t height = l_user_stack.size();
    l_user_stack.push(fn);
    size_t nlists = 0;
    bool any_nil = false;
    LObject *p = lcdr(args);
    PtrRef rp(p);
    for (; p; p = lcdr(p)) {
        LObject *v = leval(lcar(p));
        if (!v) any_nil = true;
        l_user_stack.push(v);
        nlists++;
    }
    LObject *first = nullptr, *last = nullptr, *arg_first = nullptr, *arg_last = nullptr;
    PtrRef r2(first), r3(last), r4(arg_first), r5(arg_last);
    if (nlists == 0 || any_nil) {
        l_user_stack.truncate(height);
        return nullptr;
    }
    for (;;) {
        arg_first = arg_last = nullptr;
        bool exhausted = false;
        for (size_t i = 0; i < nlists; i++) {
            LObject *&cursor = l_user_stack[height + 1 + i];
            if (!cursor) {
                exhausted = true;
                break;
            }
            LList *c = LList::Create();
            lisp_store(c, c->car, lcar(l_user_stack[height + 1 + i]));
            l_user_stack[height + 1 + i] = lcdr(l_user_stack[height + 1 + i]);
            if (arg_last) lisp_store(arg_last, static_cast<LList *>(arg_last)->cdr, c);
            else arg_first = c;
            arg_last = c;
        }
        if (exhausted) break;
        LObject *v = lisp_call(l_user_stack[height], arg_first);
        l_user_stack.push(v);
        LList *c = LList::Create();
        lisp_store(c, c->car, l_user_stack.pop(1));
        if (last) lisp_store(last, static_cast<LList *>(last)->cdr, c);
        else first = c;
        last = c;
    }
    l_user_stack.truncate(height);
    return first;
}

LObject *concatenate(LObject *args) {
    PtrRef r1(args);
    LObject *type = leval(lcar(args));
    if (type != string_symbol) {
        lprint(args);
        lbreak("concat operation not supported, try 'string\n");
    }
    // The values are kept in a list (one cons each), which is a root.
    LObject *values = nullptr, *last = nullptr, *val = nullptr;
    PtrRef r2(values), r3(last), r4(val);
    size_t total = 0;
    LObject *p = lcdr(args);
    PtrRef rp(p);
    for (; p; p = lcdr(p)) {
        val = leval(lcar(p));
        if (!val) continue;
        if (val->tag == LType::Cons) {
            for (LObject *q = val; is(q, LType::Cons); q = static_cast<LList *>(q)->cdr) {
                if (!is(static_cast<LList *>(q)->car, LType::Char)) {
                    lprint(val);
                    lbreak(" is not a character\n");
                }
                total++;
            }
        } else if (val->tag == LType::String) {
            total += std::strlen(static_cast<LString *>(val)->Text());
        } else {
            lprint(args);
            lbreak("type not supported\n");
        }
        LList *c = LList::Create();
        lisp_store(c, c->car, val);
        if (last) lisp_store(last, static_cast<LList *>(last)->cdr, c);
        else values = c;
        last = c;
    }
    // A later part may have changed a list given earlier (lengthened it,
    // or put something else in it): the string is sized by the parts as
    // they are now, which nothing changes until they are copied.
    total = 0;
    for (LObject *q = values; q; q = lcdr(q)) {
        LObject *v = lcar(q);
        if (v->tag == LType::String) {
            total += std::strlen(static_cast<LString *>(v)->Text());
            continue;
        }
        for (LObject *e = v; is(e, LType::Cons); e = static_cast<LList *>(e)->cdr) {
            if (!is(static_cast<LList *>(e)->car, LType::Char)) {
                lprint(v);
                lbreak(" is not a character\n");
            }
            total++;
        }
    }
    if (total > 0x7ffffff0u) lbreak("lisp: cannot find %d bytes in %s\n", -1, LSpace::Current->m_name);
    LString *s = LString::Create(static_cast<int>(total + 1));
    char *out = s->Text();
    for (LObject *q = values; q; q = lcdr(q)) {
        LObject *v = lcar(q);
        if (v->tag == LType::String) {
            size_t len = std::strlen(static_cast<LString *>(v)->Text());
            std::memcpy(out, static_cast<LString *>(v)->Text(), len);
            out += len;
        } else {
            for (LObject *q = v; is(q, LType::Cons); q = static_cast<LList *>(q)->cdr)
                *out++ = static_cast<char>(static_cast<LChar *>(static_cast<LList *>(q)->car)->ch & 0xff);
        }
    }
    *out = 0;
    return s;
}

LArray *LArray::Create(size_t count, LObject *options) {
    if (count > (SIZE_MAX - 16) / 8)
        lbreak("lisp: cannot find %d bytes in %s\n", -1, LSpace::Current->m_name);
    PtrRef r1(options);
    LObject *arr = static_cast<LObject *>(LSpace::Current->Alloc(16 + 8 * count));
    arr->tag = LType::Array;
    static_cast<LArray *>(arr)->len = count;  // the slots are zeroed: nil
    if (!options) return static_cast<LArray *>(arr);

    PtrRef r2(arr);
    LObject *opt = leval(lcar(options));
    if (opt == colon_initial_contents) {
        LObject *list = leval(lcar(lcdr(options)));
        LObject **data = static_cast<LArray *>(arr)->GetData();
        for (size_t i = 0; i < count; i++) {
            if (!is(list, LType::Cons)) {
                lprint(options);
                lbreak("(make-array) incorrect list length\n");
            }
            lisp_store(arr, data[i], static_cast<LList *>(list)->car);
            list = static_cast<LList *>(list)->cdr;
        }
        if (list) {
            lprint(options);
            lbreak("(make-array) incorrect list length\n");
        }
    } else if (opt == colon_initial_element) {
        LObject *v = leval(lcar(lcdr(options)));
        LObject **data = static_cast<LArray *>(arr)->GetData();
        for (size_t i = 0; i < count; i++) lisp_store(arr, data[i], v);
    } else {
        lprint(opt);
        lbreak("Bad option argument to make-array\n");
    }
    return static_cast<LArray *>(arr);
}

// ---------------------------------------------------------------------------
// Script errors

void lisp_exit_on_break(LispBreak const &error) {
    print_break_message(error);
    // The program ends: what the stacks still hold means nothing now (and
    // is not worth a warning at exit).
    l_user_stack.truncate(0);
    PtrRef::stack.truncate(0);
    std::exit(1);
}

bool lisp_call_typed(void (*body)(void *data), void *data) {
    size_t const user_height = l_user_stack.size(), root_height = PtrRef::stack.size();
    LSpace *const space = LSpace::Current;
    int const trace = trace_level;
    typed_depth++;
    try {
        body(data);
    } catch (LispBreak const &error) {
        typed_depth--;
        // The binding frames have put their values back while the break
        // left them; what else the expression left behind goes here.
        l_user_stack.truncate(user_height);
        PtrRef::stack.truncate(root_height);
        LSpace::Current = space;
        trace_level = trace;
        print_break_message(error);
        return false;
    }
    typed_depth--;
    return true;
}

namespace {

struct TypedLine {
    char const *&text;
    void (*show)(LObject *value);
};

void eval_typed_line(void *data) {
    TypedLine &line = *static_cast<TypedLine *>(data);
    char const *&text = line.text;
    LObject *form = LObject::Compile(text);
    l_user_stack.push(form);
    while (*text == '\t' || *text == '\n' || *text == '\r' || *text == ' ') ++text;
    LObject *value = leval(form);
    if (line.show) line.show(value);
    l_user_stack.pop(1);
}

}  // namespace

bool lisp_eval_typed(char const *&text, void (*show)(LObject *value)) {
    TypedLine line{text, show};
    return lisp_call_typed(eval_typed_line, &line);
}
