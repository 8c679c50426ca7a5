#pragma once
// The script interpreter: tagged objects, bump-allocated spaces with a
// copying collector, interned symbols, the reader and printer, the
// evaluator and the system built-ins.
//
// Every object is a plain record whose first byte is its tag; nil is the
// null pointer.  Objects live in the temporary or the permanent space and
// move when their space is collected, so native code that holds an object
// across anything that may allocate or evaluate registers the variable
// with a PtrRef (or keeps the object on l_user_stack).  Symbols live on the
// heap, never move and need no registration.
//
// The interpreter depends on src/base, and its file built-ins on the file
// layer of the media library (lisp_files.h).  What it needs from the game
// (its functions, its per-object variables, the object whose script runs)
// reaches it through `lisp_hooks`, which the bindings fill in.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

// ---------------------------------------------------------------------------
// Tags

enum class LType : uint8_t {
    Bad = 0,             // a zeroed cell; never a real object
    Cons = 1,            // LList
    Number = 2,          // LNumber
    Symbol = 3,          // LSymbol (heap, not in a space)
    SysFunction = 4,     // LSysFunction: system built-in
    ScriptFunction = 5,  // LScriptFunction: defined by defun
    String = 6,          // LString
    Char = 7,            // LChar
    CFunction = 8,       // LSysFunction layout: game function returning an integer
    CBoolFunction = 9,   // LSysFunction layout: game function returning a truth value
    LispFunction = 10,   // LSysFunction layout: game function taking unevaluated arguments
    Pointer = 11,        // LPointer
    ObjectVar = 12,      // LObjectVar
    Array = 13,          // LArray
    FixedPoint = 14,     // LFixedPoint
    Forward = 15,        // LForward: exists only while a collection runs
};

struct LList;
struct LString;
struct LSymbol;
struct LSysFunction;
struct LArray;

// ---------------------------------------------------------------------------
// Objects

struct LObject {
    LType tag;

    // Reads one expression from the text and leaves the cursor after it.
    // Reading allocates, and an allocation may move every object of its
    // space: text that is a string's characters is copied out by the
    // caller first (the cursor must stay valid).
    static LObject *Compile(char const *&code);
    // Prints the object (on standard output, or into current_print_file).
    // Values that may be nil go through lprint instead.
    void Print();
    // The value of a non-nil object (leval handles nil).
    LObject *Eval();
};

// Prints any object, nil included (the printer's entry for maybe-nil values).
void lprint(LObject *object);

struct LList : LObject {
    LObject *cdr;
    LObject *car;

    static LList *Create();  // car and cdr nil
    // Conses along the cdr chain; nil has length 0.  A non-list breaks.
    size_t GetLength();
    // First element whose car is lisp_eq to the key; stops at a non-cons element.
    LObject *Assoc(LObject *key);
};

struct LNumber : LObject {
    int32_t num;
    static LNumber *Create(long num);
};

struct LString : LObject {
    // The characters follow the tag byte directly, NUL-terminated.  The
    // text given may be another string's characters, even in the space
    // the new string is made in.
    static LString *Create(char const *string);
    static LString *Create(char const *string, int length);
    static LString *Create(int length);  // room for length bytes including the NUL; empty
    // The text; breaks with " is not a string\n" for another kind of object.
    char *GetString();
    char *Text() { return reinterpret_cast<char *>(this) + 1; }
};

struct LSymbol : LObject {
    // Which of the two slots the write barrier has recorded (bit 0 the
    // value, bit 1 the function); it lies in the padding after the tag.
    uint8_t remembered;
    LObject *value;
    LObject *function;
    LString *name;
    LSymbol *left;
    LSymbol *right;

    static LSymbol *root;
    static size_t count;

    static LSymbol *Find(char const *name);
    static LSymbol *FindOrCreate(char const *name);

    // These check that the object is a symbol, else print it and break
    // with "is not a symbol\n".
    LObject *GetValue();
    void SetValue(LObject *value);
    LObject *GetFunction();
    LString *GetName();
    // Overwrites the value slot's number in place when it holds a number,
    // else stores a new number made in LSpace::Current.
    void SetNumber(long num);
    // Stores without a check.
    void SetFunction(LObject *function);
    // Stores into the value slot without a check (binding helpers that
    // put back a saved value).
    void PutValue(LObject *value);

    // Binding as let, do and function parameters do it (on a symbol): a
    // number value is stored as a fresh number in LSpace::Current, so that a
    // literal in the code is never the object that a later assignment
    // updates in place.
    void Bind(LObject *value);
    // Assignment as setq/setf do it on a symbol place: an object variable
    // is written through the game's accessor; a number into a slot that
    // holds a number updates that number in place; any other number is
    // stored as a fresh number; everything else is stored as it is.  The
    // result is the value slot after the assignment.
    LObject *Assign(LObject *value);

    // Calls the symbol's function with the unevaluated argument list.
    LObject *EvalFunction(LObject *args);
    // Calls the symbol's script function (tag 5) with the unevaluated arguments.
    LObject *EvalUserFunction(LObject *args);
};

// Tags 4, 8, 9 and 10 share this layout.
struct LSysFunction : LObject {
    int16_t min_args;    // -1: no argument count is checked
    int16_t max_args;    // -1: no upper bound
    int16_t fun_number;  // selects the case of the kind's dispatcher

    // Runs system built-in fun_number with the unevaluated argument list.
    LObject *EvalFunction(LObject *args);
};

struct LScriptFunction : LObject {
    LObject *arg_list;  // list of parameter symbols
    LObject *block_list;  // list of body forms
};

struct LChar : LObject {
    uint16_t ch;
    static LChar *Create(unsigned short ch);
    // The code; breaks with "is not a character\n" for another kind.
    uint16_t GetValue();
};

struct LPointer : LObject {
    void *addr;
    static LObject *Create(void *addr);  // nil for a null pointer
};

struct LObjectVar : LObject {
    int32_t index;
    static LObjectVar *Create(int index);
};

struct LArray : LObject {
    uint64_t len;
    // The slots follow the count.

    // A new array of count elements initialised by the unevaluated option
    // list of make-array (:initial-element x / :initial-contents list).
    static LArray *Create(size_t count, LObject *options);
    LObject **GetData() { return reinterpret_cast<LObject **>(reinterpret_cast<char *>(this) + 16); }
    size_t GetLength() const { return static_cast<size_t>(len); }
    // The element; breaks for a non-array or an index out of range.
    LObject *Get(long index);
};

struct LFixedPoint : LObject {
    int32_t x;  // 16.16
    static LFixedPoint *Create(int32_t x);
};

struct LForward : LObject {
    LObject *ref;
};

// ---------------------------------------------------------------------------
// Spaces

// A position in a space, as LSpace::Mark returns it.  The space's
// collection count comes with it, so that a mark taken before a
// collection is recognised after it.
struct LSpace;
struct LSpaceMark {
    uint8_t *free = nullptr;
    uint32_t collections = 0;
    LSpace const *space = nullptr;
};

struct LSpace {
    uint8_t *m_free = nullptr;  // next unallocated byte
    char const *m_name = "";
    uint8_t *m_data = nullptr;  // the buffer
    size_t m_size = 0;
    uint32_t m_collections = 0;   // collections of this space so far
    uint8_t *m_floor = nullptr;   // free position right after the last collection
    // The last collection left less than kLowFreeShare of the space free:
    // the next one grows the space at once instead of compacting it again
    // (live data that nearly fills a space would otherwise be copied at
    // every few allocations).
    bool m_grow_next = false;
    static constexpr size_t kLowFreeShare = 4;  // a quarter

    // Rounds up to a multiple of 8; on failure compacts the space and then,
    // when that leaves no room, grows it once (or grows it at once after a
    // collection that left it nearly full, m_grow_next); breaks with
    // "lisp: cannot find %d bytes in %s\n" after that.
    void *Alloc(size_t size);
    // The common case of Alloc for the fixed-size records (a multiple of 8,
    // not 0): a bounds test and a pointer increment.
    void *AllocFixed(size_t size);
    LSpaceMark Mark();
    // Discards everything allocated since the mark.  A mark taken before a
    // collection of this space no longer describes its buffer: the space
    // then drops only what was allocated since the last collection (all of
    // it newer than the mark) and keeps every object the collection kept.
    // A mark of the temporary space from before it was emptied, or cut
    // below the mark, cuts only at the nearest later mark, if any.  A mark
    // from another space or beyond the free position is ignored.  Objects
    // about to be discarded that recorded slots of live holders still refer
    // to are first copied into the permanent space (the write barrier
    // below).
    void Restore(LSpaceMark mark);
    void Clear();
    size_t GetFree();
    size_t GetUsed() const { return static_cast<size_t>(m_free - m_data); }
    bool Contains(void const *p) const {
        auto a = reinterpret_cast<uintptr_t>(p);
        return a >= reinterpret_cast<uintptr_t>(m_data) && a < reinterpret_cast<uintptr_t>(m_free);
    }

    static LSpace Tmp, Perm, Gc;
    static LSpace *Current;
};

void tmp_space();
void perm_space();

// ---------------------------------------------------------------------------
// Write barrier
//
// The collector follows only its roots and the objects of the space it
// collects, and emptying the temporary space (Restore, Clear) discards
// whatever lies above the cut.  So every store of a reference to a
// temporary object into a slot that outlives it -- a symbol's slot, a
// field of a permanent object, or a field of a temporary object that lies
// below a mark while the object stored lies above it -- goes through
// lisp_store, which records the slot.  Recorded slots are roots of a
// collection of the temporary space; when their objects are about to be
// discarded, those objects (and what they reach inside the discarded
// part) are copied into the permanent space and the slots point at the
// copies.

// The highest position of the temporary space that a Restore may cut at
// (null while there is none); maintained by the barrier.
extern uint8_t *lisp_cut_top;

// Records the slot (inside `holder`, a symbol or an object of a space).
void lisp_remember(LObject *holder, LObject **slot, LObject *value);

inline void lisp_barrier(LObject *holder, LObject **slot, LObject *value) {
    if (!LSpace::Tmp.Contains(value)) return;
    if (LSpace::Tmp.Contains(holder)) {
        // A temporary holder matters only when a cut point lies between it
        // and the newer object it now refers to.
        auto s = reinterpret_cast<uintptr_t>(slot);
        if (reinterpret_cast<uintptr_t>(value) <= s || s >= reinterpret_cast<uintptr_t>(lisp_cut_top)) return;
    }
    lisp_remember(holder, slot, value);
}

// slot = value, with the barrier.  The slot is a field of `holder`.
template <typename T, typename U>
inline void lisp_store(LObject *holder, T *&slot, U *value) {
    slot = value;
    lisp_barrier(holder, reinterpret_cast<LObject **>(&slot), slot);
}

// The number of slots recorded now (for tests and diagnostics).
size_t lisp_remembered_count();

// A symbol's slot is recorded once: the flag stays until the barrier
// drops the record.
inline void LSymbol::PutValue(LObject *v) {
    value = v;
    if (!(remembered & 1) && LSpace::Tmp.Contains(v)) lisp_remember(this, &value, v);
}

// ---------------------------------------------------------------------------
// Root stacks

template <typename T>
class GrowStack {
public:
    explicit GrowStack(size_t capacity);
    ~GrowStack();
    GrowStack(GrowStack const &) = delete;
    GrowStack &operator=(GrowStack const &) = delete;

    // Breaks with "error: stack overflow (%d >= %d)\n" when full.
    void push(T value) {
        if (m_top == m_end) overflow();
        *m_top++ = value;
    }
    // Breaks with "error: stack underflow\n" when fewer than count entries.
    T pop(size_t count) {
        if (count > size()) underflow();
        m_top -= count;
        return *m_top;
    }
    T &operator[](size_t i) { return sdata[i]; }
    size_t size() const { return static_cast<size_t>(m_top - sdata); }
    size_t capacity() const { return static_cast<size_t>(m_end - sdata); }
    // Drops entries down to the given height (never raises it).
    void truncate(size_t height) {
        if (height < size()) m_top = sdata + height;
    }
    // Drops the top entry (there must be one: what a scope pushed).
    void drop() { m_top--; }

    T *sdata;

private:
    [[noreturn]] void overflow();
    [[noreturn]] void underflow();

    T *m_top;  // the next free entry
    T *m_end;
};

// Registers a native variable holding an object as a collector root for
// the guard's lifetime.
class PtrRef {
public:
    template <typename T>
    explicit PtrRef(T *&ref) {
        stack.push(reinterpret_cast<LObject **>(&ref));
    }
    ~PtrRef() { stack.drop(); }
    PtrRef(PtrRef const &) = delete;
    PtrRef &operator=(PtrRef const &) = delete;

    static GrowStack<LObject **> stack;  // 1,500 entries
};

// Saved values of bound symbols and arguments being bound (150 entries).
extern GrowStack<LObject *> l_user_stack;

// ---------------------------------------------------------------------------
// Errors

// What lbreak raises.  A script error ends the program, through
// lisp_exit_on_break, except in an expression a person typed
// (lisp_eval_typed), where it is reported and the prompt goes on.  Tests
// catch it and start the interpreter again (Lisp::Uninit, Lisp::Init).
class LispBreak : public std::runtime_error {
public:
    explicit LispBreak(std::string const &message) : std::runtime_error(message) {}
};

// Formats the message with printf rules and raises it as a LispBreak.
[[noreturn]] void lbreak(char const *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The one way a script error ends the program: standard output is
// flushed, the message goes to standard error (with a newline when it has
// none), and the status is 1.  A break that nothing catches ends here too,
// wherever it was raised, instead of aborting.
[[noreturn]] void lisp_exit_on_break(LispBreak const &error);

// Runs body() and gives its result; a break that leaves it ends the
// program through lisp_exit_on_break once the stack has unwound.  The
// game runs inside it as a whole.
template <typename Body>
decltype(auto) lisp_run_or_exit(Body &&body) {
    try {
        return body();
    } catch (LispBreak const &error) {
        lisp_exit_on_break(error);
    }
}

// Evaluates the next expression of text a person typed (the -lisp prompt,
// the editor console): reads it, moves the cursor past it and the white
// space after it, evaluates it (kept on l_user_stack meanwhile) and hands
// the value to `show` unless that is null.  Gives true when all went well.
// A script error -- a break, or a wrong number of arguments, which
// elsewhere ends the program -- is reported instead: the message goes to
// standard error, every binding made inside the expression is undone, the
// root stacks, the selected space and the trace level are as they were
// before it, and the result is false (the rest of the text is then best
// dropped: the cursor is left where reading stopped).
bool lisp_eval_typed(char const *&text, void (*show)(LObject *value));

// Runs body(data) the way lisp_eval_typed evaluates a typed expression: a
// script error inside it (a script function a person's command calls) is
// reported and undone alike instead of ending the program, and the result
// is false.  What body itself set outside the interpreter is for the
// caller to put back.
bool lisp_call_typed(void (*body)(void *data), void *data);

// ---------------------------------------------------------------------------
// Services from the game (installed by the script bindings; tests install
// their own).  A hook left null means the game is not there: no game
// functions are registered, and the interpreter behaves as it would for a
// function or variable that does not exist.

struct LispHooks {
    // Registers the game's symbols and functions; called by Lisp::Init
    // with the permanent space selected.
    void (*clisp_init)() = nullptr;
    // Game C function `number` with the list of evaluated arguments.
    int32_t (*c_caller)(long number, LObject *args) = nullptr;
    // Game Lisp function `number` with the unevaluated argument list.
    LObject *(*l_caller)(long number, LObject *args) = nullptr;
    // The current object's variable `index`: a new number object; store
    // num(value); print "%d".  Called only while current_object() is set.
    LObject *(*l_obj_get)(long index) = nullptr;
    void (*l_obj_set)(long index, LObject *value) = nullptr;
    void (*l_obj_print)(long index) = nullptr;
    // The game object whose script runs, or null.
    void *(*current_object)() = nullptr;
};
extern LispHooks lisp_hooks;

// The object-variable accessors as the evaluator, setq and the printer use
// them.  With no current object (or no game) they break with
// "access : variable does not exist for this class\n" (get, print) or
// "set : variable does not exist for this class\n" (set).
LObject *lisp_obj_get(long index);
void lisp_obj_set(long index, LObject *value);
void lisp_obj_print(long index);

// ---------------------------------------------------------------------------
// Distinguished symbols (valid from Lisp::Init to Lisp::Uninit)

extern LSymbol *l_undefined, *true_symbol, *list_symbol, *string_symbol, *quote_symbol,
    *backquote_symbol, *comma_symbol, *in_symbol, *do_symbol, *aref_symbol,
    *colon_initial_contents, *colon_initial_element, *if_1progn, *if_2progn, *if_12progn,
    *if_symbol, *progn_symbol, *not_symbol, *eq_symbol, *zero_symbol, *eq0_symbol,
    *car_symbol, *cdr_symbol, *load_warning;

extern int total_user_functions;

// ---------------------------------------------------------------------------
// Construction of function records

// Tag 4, 8, 9, 10: in the garbage space while it is current, else in the
// permanent space.
LSysFunction *new_lisp_sys_function(int min_args, int max_args, int fun_number);
LSysFunction *new_lisp_c_function(int min_args, int max_args, int fun_number);
LSysFunction *new_lisp_c_bool(int min_args, int max_args, int fun_number);
LSysFunction *new_user_lisp_function(int min_args, int max_args, int fun_number);
// Tag 5 in LSpace::Current.
LScriptFunction *new_lisp_user_function(LObject *arg_list, LObject *block_list);

// ---------------------------------------------------------------------------
// Registration

void need_perm_space(char const *why);
LSymbol *add_sys_function(char const *name, short min_args, short max_args, short number);
LSymbol *add_c_function(char const *name, short min_args, short max_args, short number);
LSymbol *add_c_bool_fun(char const *name, short min_args, short max_args, short number);
LSymbol *add_lisp_function(char const *name, short min_args, short max_args, short number);
LObject *add_c_object(LObject *symbol, int index);

// ---------------------------------------------------------------------------
// Accessors, predicates, list helpers

inline LObject *lcar(LObject *c) {
    return (c && c->tag == LType::Cons) ? static_cast<LList *>(c)->car : nullptr;
}
inline LObject *lcdr(LObject *c) {
    return (c && c->tag == LType::Cons) ? static_cast<LList *>(c)->cdr : nullptr;
}
int32_t lnumber_value_other(LObject *number);  // every kind but a number
inline int32_t lnumber_value(LObject *number) {
    if (number && number->tag == LType::Number) return static_cast<LNumber *>(number)->num;
    return lnumber_value_other(number);
}
int32_t lfixed_point_value(LObject *number);
void *lpointer_value(LObject *pointer);

LObject *lisp_atom(LObject *i);
LObject *lisp_eq(LObject *n1, LObject *n2);
LObject *lisp_equal(LObject *n1, LObject *n2);

LObject *pairlis(LObject *list1, LObject *list2, LObject *list3);
void push_onto_list(LObject *object, LObject *&list);
LObject *nth(int num, LObject *list);

int32_t lisp_cos(int32_t degrees);
int32_t lisp_sin(int32_t degrees);
int32_t lisp_atan2(int32_t dy, int32_t dx);

// ---------------------------------------------------------------------------
// Evaluator

extern int trace_level;        // 0: off; else the current depth plus one
extern int trace_print_level;  // deepest level whose entry line prints (1000)

// What evaluating a list does: calls the function that the symbol `head`
// names with the unevaluated argument list.
LObject *lisp_call(LObject *head, LObject *args);

// The value of an object, nil included.  Calls, symbols and the objects
// that evaluate to themselves are handled here, inline, since they are
// nearly every evaluation; the rest (tracing, object variables, bad
// cells) goes through LObject::Eval.
inline LObject *leval(LObject *object) {
    if (!object) return nullptr;
    if (!trace_level) {
        LType tag = object->tag;
        if (tag == LType::Cons)
            return lisp_call(static_cast<LList *>(object)->car, static_cast<LList *>(object)->cdr);
        if (tag == LType::Symbol) {
            LObject *v = static_cast<LSymbol *>(object)->value;
            if (object == true_symbol) return object;
            if (!v || v->tag != LType::ObjectVar) return v;
        } else if (tag == LType::Number || tag == LType::String || tag == LType::Char ||
                   tag == LType::Pointer || tag == LType::FixedPoint) {
            return object;
        }
    }
    return object->Eval();
}

LObject *eval_block(LObject *list);
LObject *backquote_eval(LObject *args);
LObject *mapcar(LObject *args);
LObject *concatenate(LObject *args);

// ---------------------------------------------------------------------------
// Reader, printer and optimiser

int read_ltoken(char const *&s, char *buffer);
LObject *comp_optimize(LObject *list);
[[noreturn]] void lerror(char const *loc, char const *cmd);
void skip_c_comment(char const *&s);
int end_of_program(char const *s);
long str_token_len(char const *st);

// Where the printer writes while a script's open_file body runs: an
// opened stream of the file layer, reached through its write function so
// that the printer does not depend on the file layer.
struct LPrintFile {
    void *stream;
    size_t (*write)(void *stream, void const *data, size_t count);
};
extern LPrintFile *current_print_file;
extern int print_level;

// ---------------------------------------------------------------------------
// System built-ins

// Registers the 99 system built-ins (the permanent space must be selected).
void initSysFuncs();

// ---------------------------------------------------------------------------
// Start and end of the interpreter, and the collector

class Lisp {
public:
    static void Init();
    static void Uninit();
    static void InitConstants();

    static void CollectSpace(LSpace *which_space, int grow);
    static LObject *CollectObject(LObject *x);
    static void CollectSymbols(LSymbol *root);
    static void CollectStacks();
    static LObject *CollectList(LObject *x);
    static LObject *CollectArray(LObject *x);

    // Collect-before-every-allocation mode: every allocation in the
    // temporary or permanent space first collects that space, and memory
    // that is released or discarded by Restore and Clear is overwritten
    // with a poison byte, so that a stale reference shows at once.
    static bool stress;
};

void DeleteAllSymbols(LSymbol *root);

inline void *LSpace::AllocFixed(size_t size) {
    // The free position never passes the end: the remaining bytes are
    // size - used.
    size_t used = static_cast<size_t>(m_free - m_data);
    if (!Lisp::stress && m_size - used >= size) {
        uint8_t *ret = m_free;
        m_free += size;
        std::memset(ret, 0, size);
        return ret;
    }
    return Alloc(size);
}

inline LList *LList::Create() {
    auto *c = static_cast<LList *>(LSpace::Current->AllocFixed(sizeof(LList)));
    c->tag = LType::Cons;  // car and cdr are zeroed: nil
    return c;
}

inline LNumber *LNumber::Create(long num) {
    auto *n = static_cast<LNumber *>(LSpace::Current->AllocFixed(16));
    n->tag = LType::Number;
    n->num = static_cast<int32_t>(num);
    return n;
}

inline void LSymbol::Bind(LObject *v) {
    if (v && v->tag == LType::Number) v = LNumber::Create(static_cast<LNumber *>(v)->num);
    PutValue(v);
}
