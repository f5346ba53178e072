// The parse engine: a state machine over its own work stacks, so that the depth of a grammar never recurses on the machine stack.
//
// A run walks its rules with a rule position and keeps one work record per
// entered block and per pending keyword rule. Records hold positions as offsets
// from their rules block's index and input positions as unit indexes, never
// addresses: a paren may change the rules, the input, or run the collector.
// Every value a run holds across an evaluation is on the value stack (its
// registers) or in a work record (marked by the collector hook below).
// Nested runs (from parens, the trace callback, change handlers) share the two
// work stacks above the outer run's records and give them back on any exit.
#include <algorithm>
#include <vector>
#include "datatypes/block.h"
#include "datatypes/dispatch.h"
#include "datatypes/registry.h"
#include "datatypes/series.h"
#include "datatypes/string.h"
#include "datatypes/typeset.h"
#include "datatypes/word.h"
#include "interpreter/interpreter.h"
#include "interpreter/natives.h"
#include "interpreter/parse.h"
#include "runtime/check.h"
#include "runtime/error_prepare.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/symbols.h"
#include "runtime/value_stack.h"

namespace tev {

namespace {

// ================================================================== work records

// Rule kinds, as the trace callback sees them in the stack's pair! cells.
enum Kind : int32_t {
    K_BLOCK = 0, K_ITERATE = -1, K_TO = -2, K_THRU = -3, K_COPY = -4, K_SET = -5, K_NOT = -6,
    K_INTO = -7, K_REMOVE = -9, K_WHILE = -11, K_COLLECT = -12, K_KEEP = -13, K_KEEP_PAREN = -14,
    K_AHEAD = -16, K_CHANGE = -17, K_CHANGE_ONLY = -18, K_CASE = -19
};

// One entered block (kind 0) or one pending keyword rule. Kept small: a
// record is pushed, copied and dropped for every block entered.
struct Entry {
    int8_t kind;         // a Kind
    int8_t flag;         // 1 for keep pick
    int8_t child_kind;   // kind of the last rule popped above this one (keep asks whether it was copy)
    bool marker;         // collect into/after: a target marker sits on the value stack
    int32_t min, max;    // collect: max = the into/after target's saved index; case: max = the mode to restore
    int32_t count;       // passes begun, from 1
    int32_t rule_pos;    // rule position when pushed, from the rules block's index (-1 outermost)
    uint32_t input_index;  // input index when the rule started (iterations and to/thru move it on)
    int32_t input_len;   // input units from there to the tail
    Cell value;          // block level: the enclosing rules block; copy/set: the word
};

std::vector<Entry> rule_stack;
std::vector<Cell> input_stack;  // the series a run matches, one more per `into`
uint32_t runs_under_way = 0;

// Work cells allowed in all: three a record and one a nested run, as in a work block.
constexpr size_t WORK_LIMIT = 10000;

void mark_work_stacks() {
    for (const Entry& e : rule_stack) gc_mark_cell(&e.value);
    for (const Cell& c : input_stack) gc_mark_cell(&c);
}

// ================================================================== keywords

enum Keyword : uint8_t {
    KW_USER = 0, KW_BAR, KW_SKIP, KW_ANY, KW_SOME, KW_OPT, KW_WHILE, KW_COPY, KW_SET, KW_TO, KW_THRU,
    KW_REMOVE, KW_INSERT, KW_CHANGE, KW_END, KW_IF, KW_NOT, KW_AHEAD, KW_QUOTE, KW_INTO, KW_COLLECT,
    KW_KEEP, KW_CASE, KW_BREAK, KW_REJECT, KW_FAIL, KW_NONE, KW_PICK, KW_ONLY, KW_AFTER, KW_COUNT
};
const char* const keyword_names[KW_COUNT] = {
    "", "|", "skip", "any", "some", "opt", "while", "copy", "set", "to", "thru",
    "remove", "insert", "change", "end", "if", "not", "ahead", "quote", "into", "collect",
    "keep", "case", "break", "reject", "fail", "none", "pick", "only", "after"};

std::vector<uint8_t> keyword_of_alias;  // by case-folded alias symbol
Cell keyword_words[KW_COUNT];           // for error arguments; marked with the work stacks
int32_t bar_symbol = 0;

enum Event { EV_PUSH, EV_POP, EV_FETCH, EV_MATCH, EV_ITERATE, EV_PAREN, EV_END, EV_COUNT };
const char* const event_names[EV_COUNT] = {"push", "pop", "fetch", "match", "iterate", "paren", "end"};
Cell event_words[EV_COUNT];

void mark_words() {
    gc_mark_cells(keyword_words, KW_COUNT);
    gc_mark_cells(event_words, EV_COUNT);
}

// The keyword of each symbol id met so far (symbols are never renumbered), so
// that a rule word costs one table read; KW_UNKNOWN until first asked.
constexpr uint8_t KW_UNKNOWN = 0xFF;
std::vector<uint8_t> keyword_of_symbol;

Keyword keyword_of_slow(uint32_t symbol) {
    uint32_t alias = uint32_t(symbol_resolve_alias(int32_t(symbol)));
    Keyword k = alias < keyword_of_alias.size() ? Keyword(keyword_of_alias[alias]) : KW_USER;
    if (symbol >= keyword_of_symbol.size()) keyword_of_symbol.resize(size_t(symbol) * 2 + 64, KW_UNKNOWN);
    keyword_of_symbol[symbol] = k;
    return k;
}
inline Keyword keyword_of(const Cell* word) {
    uint32_t symbol = uint32_t(word_symbol(word));
    if (symbol < keyword_of_symbol.size() && keyword_of_symbol[symbol] != KW_UNKNOWN) return Keyword(keyword_of_symbol[symbol]);
    return keyword_of_slow(symbol);
}
inline bool is_keyword(const Cell* c, Keyword k) { return cell_is(c, T_WORD) && keyword_of(c) == k; }

const Cell* kind_word(int32_t kind) {
    switch (kind) {
        case K_TO: return &keyword_words[KW_TO];
        case K_THRU: return &keyword_words[KW_THRU];
        case K_NOT: return &keyword_words[KW_NOT];
        case K_REMOVE: return &keyword_words[KW_REMOVE];
        case K_WHILE: return &keyword_words[KW_WHILE];
        case K_COLLECT: return &keyword_words[KW_COLLECT];
        case K_KEEP: case K_KEEP_PAREN: return &keyword_words[KW_KEEP];
        case K_AHEAD: return &keyword_words[KW_AHEAD];
        default: return nullptr;
    }
}

// ================================================================== a run

struct Run {
    Cell* input;     // the working input: its index is the position
    Cell* rules;     // the rules block being walked
    Cell* val;       // the rule value under way
    Cell* scratch;   // the last paren's result, and values for insert and change
    Cell* copied;    // what the last copy rule stored
    Cell* callback;  // function! or none
    Cell* result;    // the result slot: collect pushes above it
    size_t rule_base, input_base;
    int32_t pos;     // rule position, absolute in the rules buffer
    int32_t tail;
    int64_t part_end;  // absolute, or 0
    int mode;
    bool match = true, brk = false, leave = false, block_done = false, arg_flag = false;
    bool result_block = false, exit_pending = false;
    bool tracing = false;  // a callback is given: every event goes to it, and no step is taken in place
    bool from_word = false;  // S_DO_VALUE: the value came from a user word
    bool via_word = false;   // S_MATCH_RULE_VALUE: the argument came from a user word
    int32_t collect_depth = 0;
    int64_t record_room = 0;  // records the work stacks may hold while this run steps (see check_limits)
};

// The work stacks from a run's bases are its own; every way out gives them back.
struct RunGuard {
    size_t rules, inputs;
    RunGuard() : rules(rule_stack.size()), inputs(input_stack.size()) { ++runs_under_way; }
    ~RunGuard() {
        rule_stack.resize(rules);
        input_stack.resize(inputs);
        --runs_under_way;
    }
};

inline uint32_t in_count(const Run& R) { return node_buffer(series_node(R.input))->count(); }
inline uint32_t in_index(const Run& R) { return series_index(R.input); }
inline void set_index(Run& R, uint32_t i) { series_set_index(R.input, std::min(i, in_count(R))); }
// The part end limits the run's own input only, not a series entered by `into`.
inline bool has_part(const Run& R) { return R.part_end > 0 && input_stack.size() - R.input_base == 1; }
// The limit of an input of n units.
inline uint32_t limit_within(const Run& R, uint32_t n) {
    return has_part(R) && R.part_end < int64_t(n) ? uint32_t(R.part_end) : n;
}
inline uint32_t limit(const Run& R) { return limit_within(R, in_count(R)); }
inline bool at_end(const Run& R) { return in_index(R) >= limit(R); }
inline int32_t rules_index(const Run& R) { return int32_t(series_index(R.rules)); }
inline int32_t rules_count(const Run& R) { return int32_t(node_buffer(series_node(R.rules))->cell_count()); }
inline Cell* rule_at(const Run& R, int32_t pos) { return node_buffer(series_node(R.rules))->cells() + pos; }
inline Cell* next_rule_cell(const Run& R) { return R.pos + 1 < R.tail ? rule_at(R, R.pos + 1) : nullptr; }
inline bool top_is_rule(const Run& R) { return rule_stack.back().kind != K_BLOCK; }
inline bool same_series(const Cell* a, const Cell* b) {
    return cell_type(a) == cell_type(b) && series_node(a) == series_node(b);
}

// The records allowed while a run steps: the runs under way stay the same
// meanwhile (a nested run ends before its caller steps on), so the bound on
// 3 * records + (runs - 1) work cells is worked out once a run; -1 when the
// nested runs alone use up the room.
int64_t record_room_now() {
    int64_t room = int64_t(WORK_LIMIT) - int64_t(runs_under_way - 1);
    return room < 0 ? -1 : room / 3;
}

inline void check_limits(const Run& R) {
    if (int64_t(rule_stack.size()) > R.record_room || input_stack.size() > WORK_LIMIT) raise_error(err::script::parse_stack);
}
static_assert(sizeof(Entry) <= 48, "a work record grew: every entered block pushes and copies one");

// The fields a keyword rule's record starts from; the push fills the rest.
inline void reset_pending(Entry& p) {
    p.kind = 0;
    p.flag = 0;
    p.min = p.max = -1;
    p.marker = false;
}

constexpr uint32_t kind_bit(Kind k) { return 1u << -k; }
constexpr uint32_t QUIET_COMPLETIONS = kind_bit(K_ITERATE) | kind_bit(K_WHILE) | kind_bit(K_TO) | kind_bit(K_THRU) |
                                       kind_bit(K_NOT) | kind_bit(K_INTO) | kind_bit(K_AHEAD) | kind_bit(K_CASE);
inline bool completion_may_evaluate(int32_t kind) { return (QUIET_COMPLETIONS & (1u << -kind)) == 0; }

// Tells the run's top record which kind of rule just ended above it.
inline void note_child(Run& R, int32_t kind) {
    if (rule_stack.begin() + ptrdiff_t(R.rule_base) < rule_stack.end()) rule_stack.back().child_kind = int8_t(kind);
}

// Drops the top rule record and tells the record below which kind it was.
void drop_rule(Run& R) {
    int32_t kind = rule_stack.back().kind;
    rule_stack.pop_back();
    note_child(R, kind);
}

// ------------------------------------------------------------------ trace events

// The run's work records as the callback sees them: three cells a record.
void build_stack_block(Cell* out, const Run& R) {
    size_t n = rule_stack.size() - R.rule_base;
    block_make(out, uint32_t(3 * n + 1));
    for (size_t k = 0; k < n; ++k) {
        Entry e = rule_stack[R.rule_base + k];
        Cell cells[3];
        if (e.kind == K_BLOCK) {
            set_none(&cells[0]);
            cells[2] = e.value;
        } else {
            if (e.kind == K_COPY || e.kind == K_SET) cells[0] = e.value;
            else cell_store(&cells[0], T_TRIPLE, uint32_t(e.min), uint32_t(e.max), uint32_t(e.count));
            cell_store(&cells[2], T_PAIR, 0, uint32_t(e.kind), uint32_t(e.flag));
        }
        cell_store(&cells[1], T_TRIPLE, uint32_t(e.rule_pos), e.input_index, uint32_t(e.input_len));
        block_append_cells(out, cells, 3);
    }
}

// Calls the trace callback; false when the run must stop (the callback said
// so, or an exit raised in it is pending).
bool emit_slow(Run& R, Event ev) {
    StackScope scope;
    Cell* args = stack_push();
    *args = event_words[ev];
    set_logic(stack_push(), R.match);
    Cell* rules = stack_push_copy(R.rules);
    int32_t at = std::clamp(R.pos, rules_index(R), std::max(rules_index(R), rules_count(R)));
    series_set_index(rules, uint32_t(at));
    stack_push_copy(R.input);
    build_stack_block(stack_push(), R);
    Cell* fn = stack_push_copy(R.callback);
    Cell* name = stack_push();
    *name = word_from_cstring("<parse-callback>");
    Cell* r = call_with_args(fn, args, 5, name);
    if (pending_exit) {
        R.exit_pending = true;
        return false;
    }
    return is_truthy(r);
}
inline bool emit(Run& R, Event ev) { return !R.tracing || emit_slow(R, ev); }

// ------------------------------------------------------------------ evaluation

// Evaluates a paren (rooted) into R.scratch; false when an exit is pending.
bool eval_paren(Run& R, const Cell* paren) {
    Cell* mark = vstack.top;
    Cell* r = eval_block(paren);
    if (pending_exit) {
        vstack.top = mark;
        R.exit_pending = true;
        return false;
    }
    *R.scratch = *r;
    vstack.top = mark;
    return true;
}

// The value insert and change use, from the rule value in R.val, into R.scratch.
// False when the run must stop.
bool obtain_value(Run& R) {
    TypeId t = cell_type(R.val);
    if (t == T_PATH) raise_error(err::script::parse_rule, R.val);
    if (t == T_PAREN) return eval_paren(R, R.val) && emit(R, EV_PAREN);
    if (t == T_WORD) {
        Cell* v = word_value_cell(R.val);
        if (cell_is(v, T_UNSET)) raise_error(err::script::no_value, R.val);
        *R.scratch = *v;
        return true;
    }
    *R.scratch = *R.val;
    return true;
}

// The series value of a word! or get-word! rule cell when it is the input series itself.
bool word_names_input(const Run& R, const Cell* c, Cell* out) {
    if (!cell_is(c, T_WORD) && !cell_is(c, T_GET_WORD)) return false;
    Cell w = *c;
    const Cell* v = word_value_cell(&w);
    if (!same_series(v, R.input)) return false;
    *out = *v;
    return true;
}

// An element of the input as one value: char! of text, integer! of bytes, the cell of a block.
void element_at(const Run& R, uint32_t i, Cell* out) {
    TypeId t = cell_type(R.input);
    SeriesBuffer* b = node_buffer(series_node(R.input));
    if (type_is_list(t)) { *out = b->cells()[i]; return; }
    const uint8_t* p = b->head_ptr() + size_t(i) * b->unit();
    uint32_t u = b->unit() == 1 ? *p : b->unit() == 2 ? uint32_t(p[0] | p[1] << 8) : uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
    if (t == T_BINARY) set_integer(out, int32_t(u));
    else set_char(out, u);
}

// A copy of count input units from start, pushed on the stack.
Cell* push_input_copy(const Run& R, uint32_t start, uint32_t count) {
    TypeId t = cell_type(R.input);
    if (t == T_BLOCK || t == T_PAREN || t == T_BINARY || type_is_string(t)) return series_push_copy(R.input, start, count);
    Cell args[2] = {*R.input, {}};
    series_set_index(args, start);
    set_integer(&args[1], int32_t(count));
    const int8_t refs[3] = {1, -1, -1};
    return action_call(Act::copy, args, 2, refs, 3);
}

// ------------------------------------------------------------------ collecting

bool is_target_series(TypeId t) { return type_is_list(t) || type_is_string(t) || t == T_BINARY; }

// collect into/after: the target must be a series the input's values can go into.
bool target_fits_input(const Cell* target, const Cell* input) {
    TypeId tt = cell_type(target), it = cell_type(input);
    if (!is_target_series(tt)) return false;
    return tt == it || type_is_list(tt) || (type_is_string(tt) && (type_is_string(it) || it == T_BINARY));
}

// Puts one value where the innermost collect gathers: appended to its block, or
// through the target's own insert (at its index, which moves past) or append.
// With each, a block value gives its values one by one.
void keep_value(Run& R, Cell* top, Cell* value, bool each) {
    if (cell_is(top, T_BLOCK)) {
        if (each && cell_is(value, T_BLOCK)) {
            uint32_t n = block_length(value);
            for (uint32_t k = 0; k < n; ++k) block_append(top, block_at(value, k));
        } else if (type_is_series(cell_type(value))) {
            // The collected block gets a value of its own: changing the input
            // (or a kept series later) must not change what was collected.
            Cell* copy = action_call(Act::copy, value, 1, nullptr, 0);
            block_append(top, copy);
            vstack.top = copy;
        } else {
            block_append(top, value);
        }
        return;
    }
    StackScope scope;
    Cell* word = stack_push_copy(top);
    bool into = cell_is(word, T_GET_WORD);
    cell_set_type(word, T_WORD);
    Cell* target = stack_push_copy(word_value_cell(word));
    if (!target_fits_input(target, R.input)) raise_error(err::script::parse_into_type);
    Cell args[2] = {*target, *value};
    const int8_t refs[3] = {-1, int8_t(each ? -1 : 0), -1};
    Cell* r = action_call(into ? Act::insert : Act::append, args, 2, refs, 3);
    if (into) word_assign(word, r);
}

// Adds input units [start, start + count) straight to a text or byte target
// of the input's unit: true when it could.
bool keep_slice(Run& R, Cell* top, uint32_t start, uint32_t count) {
    if (!cell_is(top, T_GET_WORD) && !cell_is(top, T_REFINEMENT)) return false;
    StackScope scope;
    Cell* word = stack_push_copy(top);
    bool into = cell_is(word, T_GET_WORD);
    cell_set_type(word, T_WORD);
    Cell* target = stack_push_copy(word_value_cell(word));
    TypeId tt = cell_type(target), it = cell_type(R.input);
    if (!(type_is_string(tt) && type_is_string(it))) return false;
    if (node_buffer(series_node(target))->unit() != node_buffer(series_node(R.input))->unit()) return false;
    Cell* src = stack_push_copy(R.input);
    series_set_index(src, start);
    uint32_t at = std::min(series_index(target), node_buffer(series_node(target))->count());
    string_concatenate(target, src, int32_t(count), 0, into ? CONCAT_INSERT : CONCAT_APPEND);
    if (into) {
        series_set_index(target, at + count);
        word_assign(word, target);
    }
    return true;
}

// The end of a collect rule, matched or not.
void complete_collect(Run& R, const Entry& e) {
    --R.collect_depth;
    Cell* top = vstack.top - 1;
    Cell marker_word{};
    bool had_marker = e.marker;
    if (top == R.result + 1) {
        if (cell_is(top, T_BLOCK)) R.result_block = true;
        else {  // an outermost into/after marker goes too: a later collect must not feed its target
            marker_word = *top;
            vstack.top = top;
        }
    } else if (cell_is(top, T_BLOCK)) {
        Cell* below = top - 1;
        if (cell_is(below, T_WORD)) {
            word_assign(below, top);
            vstack.top = below;
        } else if (cell_is(below, T_GET_WORD) || cell_is(below, T_REFINEMENT)) {
            keep_value(R, below, top, false);
            vstack.top = top;
        } else {
            block_append(below, top);
            vstack.top = top;
        }
    } else {
        marker_word = *top;
        vstack.top = top;
    }
    if (had_marker) {
        // The target keeps its position: what was kept shows from there on.
        Cell* word = stack_push_copy(&marker_word);
        cell_set_type(word, T_WORD);
        Cell* target = stack_push_copy(word_value_cell(word));
        if (is_target_series(cell_type(target))) {
            series_set_index(target, uint32_t(e.max));
            word_assign(word, target);
        }
        vstack.top = word;
    }
}

// The end of a matched keep rule.
void complete_keep(Run& R, const Entry& e) {
    if (e.kind == K_KEEP_PAREN) {
        Cell* v = stack_push_copy(R.scratch);
        keep_value(R, v - 1, v, e.flag != 0);
        vstack.top = v;
        return;
    }
    uint32_t s = e.input_index, end = in_index(R);
    uint32_t n = end > s ? end - s : 0;
    if (e.child_kind == K_COPY && e.flag == 0) {
        Cell* v = stack_push_copy(R.copied);
        keep_value(R, v - 1, v, false);
        vstack.top = v;
        return;
    }
    if (n == 0) return;
    Cell* v = stack_push();
    if (n == 1) {
        element_at(R, s, v);
        keep_value(R, v - 1, v, false);
    } else if (keep_slice(R, v - 1, s, n)) {
    } else if (e.flag) {
        for (uint32_t i = s; i < s + n && i < in_count(R); ++i) {
            element_at(R, i, v);
            keep_value(R, v - 1, v, false);
        }
    } else {
        *v = *push_input_copy(R, s, n);
        vstack.top = v + 1;
        keep_value(R, v - 1, v, false);
    }
    vstack.top = v;
}

// ------------------------------------------------------------------ modifying the input

// Inserts R.scratch at input position `at`; answers the units inserted.
uint32_t insert_at(Run& R, uint32_t at, bool only) {
    uint32_t before = in_count(R);
    StackScope scope;
    Cell args[2] = {*R.input, *R.scratch};
    series_set_index(args, at);
    const int8_t refs[3] = {-1, int8_t(only ? 0 : -1), -1};
    action_call(Act::insert, args, 2, refs, 3);
    uint32_t after = in_count(R);
    return after > before ? after - before : 0;
}

// Changes count units at `at` to R.scratch; the input goes just after the replacement.
void change_at(Run& R, uint32_t at, uint32_t count, bool only) {
    StackScope scope;
    Cell args[3] = {*R.input, *R.scratch, {}};
    series_set_index(args, at);
    set_integer(&args[2], int32_t(count));
    const int8_t refs[3] = {2, int8_t(only ? 0 : -1), -1};
    Cell* r = action_call(Act::change, args, 3, refs, 3);
    set_index(R, same_series(r, R.input) ? series_index(r) : at);
}

// Removes count units at `at` (or up to the position `part` when given).
void remove_at(Run& R, uint32_t at, uint32_t count) {
    StackScope scope;
    Cell args[2] = {*R.input, {}};
    series_set_index(args, at);
    set_integer(&args[1], int32_t(count));
    const int8_t refs[2] = {1, -1};
    action_call(Act::remove, args, 2, refs, 2);
}

// ------------------------------------------------------------------ keyword arguments matched in place

// The iteration over a value in R.val that the fast loop matches.
inline void repeat_value(Run& R, int32_t min, int32_t max) {
    uint32_t i = in_index(R), count = in_count(R);
    bool ok = parse_repeat_value(R.input, &i, limit_within(R, count), R.val, min, max, R.mode);
    R.match = ok || min == 0;
    series_set_index(R.input, std::min(i, count));
}

// to/thru a searchable value in R.val; true with *start when found.
inline bool search_value(Run& R, int32_t kind, uint32_t* start) {
    uint32_t i = in_index(R), end = 0;
    bool found = parse_find_value(R.input, i, limit(R), R.val, R.mode, start, &end);
    if (found) {
        R.match = true;
        set_index(R, kind == K_TO ? *start : end);
    } else {
        R.match = has_part(R) && int64_t(i) > R.part_end;
    }
    return found;
}

// Loads into R.val the argument at `at` when the keyword can match it without a
// record of its own: a literal value, or a user word naming one. A record
// would only be pushed, matched with the same loop and dropped, and nobody
// sees it unless a callback traces the run. Blocks, keywords, counts, parens,
// datatypes and words naming words take the record's way.
bool load_direct_argument(Run& R, int32_t at) {
    if (R.tracing || at >= R.tail) return false;
    const Cell* c = rule_at(R, at);
    if (cell_is(c, T_WORD)) {
        if (keyword_of(c) != KW_USER) return false;
        Cell word = *c;
        const Cell* v = word_value_cell(&word);
        if (cell_is(v, T_UNSET)) return false;
        *R.val = *v;
    } else {
        *R.val = *c;
    }
    switch (cell_type(R.val)) {
        case T_BLOCK: case T_WORD: case T_INTEGER: case T_PAREN: case T_TYPESET: case T_DATATYPE: return false;
        default: return true;
    }
}

// ------------------------------------------------------------------ passes taken in one loop

// An iterated block [A1 | ... | An | skip] whose alternatives before the lone
// `skip` each begin with a lead rule: one that fails at once, with no effect,
// at a unit outside a known set. A pass at a unit outside every lead set tries
// each Ai in vain and ends by skipping the unit, so such passes are counted in
// one scan. A pass whose first lead holding the unit is the whole alternative,
// under no wrapper but a keep into the collect's own block, is matched in
// place; any other pass goes through the machine.
constexpr uint32_t MAX_LEADS = 8;  // a lead scan's bound
// Wrappers a lead rule may sit under: each pass pushes a record for each.
constexpr int MAX_LEAD_WRAPPERS = 2;

struct Lead {
    Cell set;          // the char! or bitset! the lead rule matches
    bool some;         // `some set`, not the set alone
    bool in_place;     // the whole alternative, under no wrapper or one keep
    int8_t keep_flag;  // under that keep: its pick flag; -1 when there is none
};

inline bool is_bar(const Cell* c) { return cell_is(c, T_WORD) && word_symbol(c) == bar_symbol; }

// The char! or bitset! a rule cell matches units of: itself, or the value of
// a user word that reads without raising; nullptr for any other cell.
const Cell* unit_set_of(const Cell* c) {
    if (cell_is(c, T_CHAR) || cell_is(c, T_BITSET)) return c;
    if (!cell_is(c, T_WORD) || keyword_of(c) != KW_USER) return nullptr;
    const Cell* v = word_value_plain(c);
    return v && (cell_is(v, T_CHAR) || cell_is(v, T_BITSET)) ? v : nullptr;
}

// The lead rule beginning the alternative cells[p, end): a unit set, or `some`
// of one, under at most two of keep [pick], copy word and set word, which act
// only when their rule matches.
bool read_lead(const Run& R, const Cell* cells, uint32_t p, uint32_t end, Lead* lead) {
    int8_t keep_flag = -1;
    bool only_keep = true;
    for (int wrappers = 0; p < end && wrappers <= MAX_LEAD_WRAPPERS; ++wrappers) {
        const Cell* c = cells + p;
        bool some = is_keyword(c, KW_SOME);
        const Cell* set = some ? (p + 1 < end ? unit_set_of(cells + p + 1) : nullptr) : unit_set_of(c);
        if (set) {
            lead->set = *set;
            lead->some = some;
            lead->in_place = p + (some ? 2 : 1) == end && only_keep && wrappers <= 1;
            lead->keep_flag = keep_flag;
            return true;
        }
        if (!cell_is(c, T_WORD)) return false;
        switch (keyword_of(c)) {
            case KW_KEEP:
                if (R.collect_depth == 0) return false;  // the keep would raise
                keep_flag = p + 1 < end && is_keyword(cells + p + 1, KW_PICK) ? 1 : 0;
                p += uint32_t(keep_flag) + 1;
                break;
            case KW_COPY: case KW_SET:
                if (p + 1 >= end || !cell_is(cells + p + 1, T_WORD)) return false;
                only_keep = false;
                p += 2;
                break;
            default:
                return false;
        }
    }
    return false;
}

// The leads of a block of that shape into leads[0, *n); false for any other block.
bool read_skip_block(const Run& R, const Cell* block, Lead* leads, uint32_t* n) {
    SeriesBuffer* b = node_buffer(series_node(block));
    const Cell* cells = b->cells();
    uint32_t tail = b->cell_count(), head = std::min(series_index(block), tail);
    if (tail == head || !is_keyword(cells + tail - 1, KW_SKIP)) return false;
    *n = 0;
    if (tail - head == 1) return true;
    if (!is_bar(cells + tail - 2)) return false;
    uint32_t start = head;
    for (uint32_t p = head; p < tail - 1; ++p) {
        if (!is_bar(cells + p)) continue;
        if (*n == MAX_LEADS || !read_lead(R, cells, start, p, leads + *n)) return false;
        ++*n;
        start = p + 1;
    }
    return true;
}

// Matches a lead rule at `at` as the machine would; true with *after its end.
bool match_lead(Run& R, const ParseLeadScan& scan, const Lead& lead, uint32_t which, uint32_t at, uint32_t* after) {
    if (lead.some && cell_is(&lead.set, T_BITSET)) {
        *after = parse_lead_run(scan, R.input, which, at, limit(R));
        return *after > at;
    }
    if (lead.some) {
        *after = at;
        bool ok = parse_repeat_value(R.input, after, limit(R), &lead.set, 1, -1, R.mode);
        *after = std::min(*after, in_count(R));
        return ok;
    }
    int64_t n = parse_match_literal(R.input, at, limit(R), &lead.set, R.mode);
    *after = at + uint32_t(n);
    return n >= 0;
}

// Moves the iteration on top to the pass that begins at `to`, `passes` later.
void begin_pass_at(Run& R, uint32_t to, uint32_t passes) {
    Entry& e = rule_stack.back();
    e.count += int32_t(passes);
    e.input_index = to;
    e.input_len = int32_t(in_count(R) - to);
    series_set_index(R.input, to);
}

// Before a pass of the iteration on top over the block in R.val: takes the
// passes that need not go through the machine. The leads' sets stay reachable
// through the rules and the words they came from, which a keep into the
// collect's own block cannot change.
void take_quick_passes(Run& R) {
    if (R.tracing || parse_input_class(cell_type(R.input)) == PARSE_IN_BLOCK) return;
    // Every pass checks the work limits with the block's and wrappers' records on.
    if (int64_t(rule_stack.size()) + 1 + MAX_LEAD_WRAPPERS > R.record_room || input_stack.size() > WORK_LIMIT) return;
    Lead leads[MAX_LEADS];
    Cell sets[MAX_LEADS];
    uint32_t n;
    if (!read_skip_block(R, R.val, leads, &n)) return;
    for (uint32_t k = 0; k < n; ++k) sets[k] = leads[k].set;
    ParseLeadScan scan;
    parse_lead_scan_init(&scan, R.input, sets, n, R.mode);
    bool keeps_to_block = R.collect_depth > 0 && cell_is(vstack.top - 1, T_BLOCK);
    // Nothing these passes do changes the input: its limit holds throughout.
    const uint32_t input_limit = limit(R);
    for (uint32_t i = in_index(R);;) {
        const Entry& e = rule_stack.back();
        uint64_t end = input_limit;
        // A counted iteration: the pass that may be its last goes through the machine.
        if (e.max != -1) end = std::min<uint64_t>(end, uint64_t(i) + uint64_t(std::max(0, e.max - e.count)));
        uint32_t k = 0;
        uint32_t to = parse_lead_scan(scan, R.input, i, uint32_t(end), &k);
        begin_pass_at(R, to, to - i);
        if (to >= end) return;
        const Lead& lead = leads[k];
        uint32_t after;
        if (!lead.in_place || (lead.keep_flag >= 0 && !keeps_to_block) || !match_lead(R, scan, lead, k, to, &after)) return;
        series_set_index(R.input, after);
        if (lead.keep_flag >= 0) {
            Entry keep{};
            keep.kind = K_KEEP;
            keep.flag = lead.keep_flag;
            keep.child_kind = lead.some ? K_ITERATE : 0;
            keep.input_index = to;
            complete_keep(R, keep);
        }
        begin_pass_at(R, after, 1);
        i = after;
    }
}

// ================================================================== the state machine

// Each state is one step that answers the next; S_STOP ends the run early
// (the callback said so, or an exit is pending). A keyword's step (kw_*)
// starts its rule, or matches it in place; a completion (complete_*) ends a
// keyword rule's record when its argument has matched or failed, answering
// S_CHECK_PENDING when the record is to go, S_MATCH_RULE for another pass.
enum State {
    S_PUSH_BLOCK, S_POP_BLOCK, S_PUSH_RULE, S_POP_RULE, S_CHECK_PENDING, S_DO_VALUE, S_NEXT_RULE,
    S_MATCH_VALUE, S_MATCH_RULE, S_MATCH_RULE_VALUE, S_FIND_ALTERNATIVE, S_DISPATCH, S_FINISH, S_STOP
};

// The loop's steps, and the keywords and completions most rules take, are
// inlined into it as if written in its cases; the steps most rules take in a
// row (a rule and its match, a keyword and its argument) go straight on to
// the next step rather than a round through the loop.
#define TEV_STEP [[gnu::always_inline]] inline

// Sends an event, then goes on to `next` unless the run must stop.
inline State emit_then(Run& R, Event ev, State next) { return emit(R, ev) ? next : S_STOP; }

// After a rule: the completion of the keyword rule it was the argument of,
// else the next rule, or the next alternative when it failed.
inline State after_rule(const Run& R) {
    return top_is_rule(R) ? S_POP_RULE : !R.match ? S_FIND_ALTERNATIVE : S_NEXT_RULE;
}

// Sends an event, then goes on as after_rule says.
inline State emit_then_after(Run& R, Event ev) { return emit(R, ev) ? after_rule(R) : S_STOP; }

// A unit matched: the input moves past it.
TEV_STEP State next_input(Run& R) {
    if (in_index(R) < in_count(R)) series_set_index(R.input, series_index(R.input) + 1);
    return after_rule(R);
}

// A keyword rule whose record S_PUSH_RULE pushes as it stands.
inline State begin_rule(Entry& pending, Kind kind) {
    pending.kind = kind;
    return S_PUSH_RULE;
}

// ------------------------------------------------------------------ blocks and records

TEV_STEP State push_block(Run& R) {
    check_limits(R);
    Entry& e = rule_stack.emplace_back();
    e.kind = K_BLOCK;
    e.rule_pos = R.pos - rules_index(R);
    e.input_index = in_index(R);
    e.input_len = int32_t(in_count(R) - in_index(R));
    e.value = *R.rules;
    *R.rules = *R.val;
    R.tail = rules_count(R);
    series_set_index(R.rules, std::min(series_index(R.rules), uint32_t(R.tail)));
    R.pos = rules_index(R) - 1;
    R.match = true;
    return emit_then(R, EV_PUSH, S_NEXT_RULE);
}

TEV_STEP State pop_block(Run& R) {
    if (rule_stack.size() - R.rule_base == 1) return emit_then(R, EV_POP, S_FINISH);
    R.block_done = R.pos >= R.tail;
    if (!emit(R, EV_POP)) return S_STOP;
    *R.rules = rule_stack.back().value;
    int32_t offset = rule_stack.back().rule_pos;
    rule_stack.pop_back();
    R.tail = rules_count(R);
    R.pos = std::min(rules_index(R) + offset, R.tail);
    return after_rule(R);
}

// A keyword rule matched in place, without its argument's own steps.
TEV_STEP State end_matched_rule(Run& R) {
    if (!emit(R, EV_MATCH) || !emit(R, EV_POP)) return S_STOP;
    drop_rule(R);
    return after_rule(R);
}

TEV_STEP State match_rule_value(Run& R) {
    TypeId t = cell_type(R.val);
    int32_t kind = rule_stack.back().kind;
    if (t == T_BLOCK) {
        if (kind == K_ITERATE || kind == K_WHILE) take_quick_passes(R);
        return S_PUSH_BLOCK;
    }
    if (t == T_WORD && !R.via_word) {
        R.arg_flag = kind != K_COLLECT && kind != K_KEEP && kind != K_KEEP_PAREN;
        return S_DISPATCH;
    }
    if (t == T_INTEGER || t == T_PAREN || t == T_TYPESET || t == T_DATATYPE || t == T_WORD) {
        R.from_word = R.via_word;
        return S_DO_VALUE;
    }
    if (kind == K_TO || kind == K_THRU) {
        uint32_t start;
        if (search_value(R, kind, &start)) rule_stack.back().input_index = start;
        return end_matched_rule(R);
    }
    if (kind == K_ITERATE || kind == K_WHILE) {
        repeat_value(R, rule_stack.back().min, rule_stack.back().max);
        return end_matched_rule(R);
    }
    R.from_word = R.via_word;
    return S_DO_VALUE;
}

// A keyword's argument: the rule after the keyword.
TEV_STEP State match_rule(Run& R) {
    if (R.pos >= R.tail) {
        if (const Cell* w = kind_word(rule_stack.back().kind)) raise_error(err::script::parse_end, w);
        R.match = true;
        return after_rule(R);
    }
    *R.val = *rule_at(R, R.pos);
    R.via_word = false;
    return match_rule_value(R);
}

TEV_STEP State push_rule(Run& R, Entry& pending) {
    check_limits(R);
    pending.count = 1;
    pending.rule_pos = R.pos - rules_index(R);
    pending.input_index = in_index(R);
    pending.input_len = int32_t(in_count(R) - in_index(R));
    pending.child_kind = 0;
    if (pending.kind == K_COPY || pending.kind == K_SET) pending.value = *rule_at(R, R.pos);
    else set_none(&pending.value);
    rule_stack.push_back(pending);
    if (R.pos < R.tail) ++R.pos;
    if (!emit(R, EV_PUSH)) return S_STOP;
    return match_rule(R);
}

// ------------------------------------------------------------------ completions

// any, some, opt, counts and while: another pass, or the end with the count checked.
TEV_STEP State complete_iterate(Run& R, const Entry& e, size_t ti) {
    uint32_t i = in_index(R);
    int32_t left = int32_t(in_count(R) - i);
    bool more = R.match && (e.max == -1 || e.count < e.max);
    if (e.kind == K_ITERATE && i == e.input_index && left >= e.input_len) {
        more = false;
        R.brk = false;
    }
    if (R.brk) {
        more = false;
        R.brk = false;
    }
    if (!more) {
        R.match = R.match ? e.count >= e.min : e.min == 0 || e.count - 1 >= e.min;
        return S_CHECK_PENDING;
    }
    Entry& t = rule_stack[ti];
    t.input_index = i;
    t.input_len = left;
    ++t.count;
    R.pos = rules_index(R) + e.rule_pos + 1;
    if (!emit(R, EV_ITERATE) || !emit(R, EV_FETCH)) return S_STOP;
    R.leave = false;
    return S_MATCH_RULE;  // the argument again, still as a keyword's argument
}

// to and thru: a failed try moves one unit on and tries again, until the input ends.
TEV_STEP State complete_to_thru(Run& R, const Entry& e, size_t ti) {
    if (R.match) {
        if (e.kind == K_TO) set_index(R, e.input_index);
        return S_CHECK_PENDING;
    }
    uint32_t s = e.input_index;
    if (s >= in_count(R) || (has_part(R) && int64_t(s) + 1 > R.part_end)) return S_CHECK_PENDING;
    rule_stack[ti].input_index = s + 1;
    set_index(R, s + 1);
    R.pos = rules_index(R) + e.rule_pos + 1;
    if (!emit(R, EV_POP) || !emit(R, EV_ITERATE) || !emit(R, EV_FETCH)) return S_STOP;
    R.leave = false;
    R.match = true;
    return S_MATCH_RULE;
}

State complete_copy(Run& R, const Entry& e) {
    if (!R.match) return S_CHECK_PENDING;
    uint32_t s = std::min(e.input_index, in_count(R)), end = in_index(R);
    Cell* word = stack_push_copy(&e.value);
    Cell* c = push_input_copy(R, s, end > s ? end - s : 0);
    *R.copied = *c;
    word_assign(word, c);
    vstack.top = word;
    return S_CHECK_PENDING;
}

State complete_set(Run& R, const Entry& e) {
    if (!R.match) return S_CHECK_PENDING;
    Cell* word = stack_push_copy(&e.value);
    Cell* v = stack_push();
    if (in_index(R) > e.input_index && e.input_index < in_count(R)) element_at(R, e.input_index, v);
    else set_none(v);
    word_assign(word, v);
    vstack.top = word;
    return S_CHECK_PENDING;
}

TEV_STEP State complete_not(Run& R) {
    R.match = !R.match;
    return S_CHECK_PENDING;
}

// into: matched when its rules took the whole inner series; the outer input goes past it.
State complete_into(Run& R) {
    bool ok = R.match && at_end(R) && R.block_done;
    if (!ok) R.match = false;
    input_stack.pop_back();
    *R.input = input_stack.back();
    if (R.match) set_index(R, in_index(R) + 1);
    return S_CHECK_PENDING;
}

State complete_remove(Run& R, const Entry& e) {
    if (!R.match) return S_CHECK_PENDING;
    uint32_t s = std::min(e.input_index, in_count(R)), end = in_index(R);
    remove_at(R, s, end > s ? end - s : 0);
    set_index(R, s);
    return S_CHECK_PENDING;
}

TEV_STEP State complete_ahead(Run& R, const Entry& e) {
    set_index(R, e.input_index);
    return S_CHECK_PENDING;
}

// change rule value: the value follows the rule, and replaces what the rule matched.
State complete_change(Run& R, const Entry& e) {
    if (R.pos + 1 >= R.tail) raise_error(err::script::parse_end, &keyword_words[KW_CHANGE]);
    ++R.pos;
    if (!R.match) return S_CHECK_PENDING;
    *R.val = *rule_at(R, R.pos);
    if (!obtain_value(R)) return S_STOP;
    uint32_t s = std::min(e.input_index, in_count(R)), end = in_index(R);
    change_at(R, s, end > s ? end - s : 0, e.kind == K_CHANGE_ONLY);
    return S_CHECK_PENDING;
}

TEV_STEP State complete_case(Run& R, const Entry& e) {
    R.mode = e.max;
    return S_CHECK_PENDING;
}

TEV_STEP State complete_rule(Run& R, const Entry& e, size_t ti) {
    switch (e.kind) {
        case K_ITERATE: case K_WHILE: return complete_iterate(R, e, ti);
        case K_TO: case K_THRU: return complete_to_thru(R, e, ti);
        case K_COPY: return complete_copy(R, e);
        case K_SET: return complete_set(R, e);
        case K_NOT: return complete_not(R);
        case K_INTO: return complete_into(R);
        case K_REMOVE: return complete_remove(R, e);
        case K_COLLECT: complete_collect(R, e); return S_CHECK_PENDING;
        case K_KEEP: case K_KEEP_PAREN: if (R.match) complete_keep(R, e); return S_CHECK_PENDING;
        case K_AHEAD: return complete_ahead(R, e);
        case K_CHANGE: case K_CHANGE_ONLY: return complete_change(R, e);
        case K_CASE: return complete_case(R, e);
        default: TEV_ASSERT(!"parse: impossible rule kind"); return S_CHECK_PENDING;
    }
}

// The end of a block or a rule at the top: a block goes on with its next rule
// (or leaves, after break or reject); a keyword rule completes, and either
// takes its argument again or drops its record.
TEV_STEP State pop_rule(Run& R) {
    if (!top_is_rule(R)) {
        if (!R.leave) return S_NEXT_RULE;
        R.leave = false;
        return S_POP_BLOCK;
    }
    R.leave = true;
    size_t ti = rule_stack.size() - 1;
    // Completions that evaluate or call actions may let nested runs grow
    // the stack: they work on a copy. The others read the record before
    // any event is sent.
    const Entry* top = &rule_stack[ti];
    Entry held;
    if (completion_may_evaluate(top->kind)) {
        held = *top;
        top = &held;
    }
    State next = complete_rule(R, *top, ti);
    if (next == S_STOP) return S_STOP;
    if (R.leave) {
        if (!emit(R, EV_POP)) return S_STOP;
        drop_rule(R);
        R.leave = false;
        return after_rule(R);
    }
    R.leave = false;
    return next;
}

// ------------------------------------------------------------------ rule values

// A datatype! or typeset! rule: the type of the element at the position (of
// the value encoded there, in binary input).
TEV_STEP State match_type(Run& R, TypeId t) {
    ParseInputClass cls = parse_input_class(cell_type(R.input));
    if (cls == PARSE_IN_STRING) raise_error(err::script::parse_unsupported);
    if (at_end(R)) {
        R.match = false;
        return after_rule(R);
    }
    uint32_t i = in_index(R);
    if (cls == PARSE_IN_BINARY) {
        int64_t n = parse_match_type_binary(R.input, i, R.val);
        R.match = n > 0;
        if (R.match) set_index(R, i + uint32_t(n) - 1);
    } else {
        TypeId et = cell_type(block_cell_from_head(R.input, i));
        R.match = t == T_DATATYPE ? get_datatype(R.val) == et : typeset_has_type(R.val, et);
    }
    if (!emit(R, EV_MATCH)) return S_STOP;
    return R.match ? next_input(R) : after_rule(R);
}

// :word moves the input to the position the word holds.
State seek_to_word(Run& R) {
    Cell* v = word_value_cell(R.val);
    if (!same_series(v, R.input)) raise_error(err::script::parse_invalid_ref, R.val);
    set_index(R, series_index(v));
    R.match = true;
    return after_rule(R);
}

// Counts: n rule, or n m rule (m literal or from a word).
State begin_count(Run& R, Entry& pending) {
    int32_t n = get_integer(R.val);
    if (n < 0) raise_error(err::script::out_of_range, R.val);
    int32_t m = n;
    bool range = false;
    Cell* second = next_rule_cell(R);
    if (second) {
        if (cell_is(second, T_INTEGER)) {
            m = get_integer(second);
            range = true;
        } else if (cell_is(second, T_WORD)) {
            Cell w = *second;
            Cell* v = word_value_cell(&w);
            if (cell_is(v, T_INTEGER)) {
                m = get_integer(v);
                range = true;
            }
        }
    }
    int32_t rule_at_pos = R.pos + (range ? 2 : 1);
    if (!second || rule_at_pos >= R.tail || m < n) raise_error(err::script::parse_rule, R.val);
    if (range) ++R.pos;
    if (n == 0 && m == 0) {
        ++R.pos;  // onto the rule: next-rule steps past it
        return after_rule(R);
    }
    reset_pending(pending);
    pending.kind = K_ITERATE;
    pending.min = n;
    pending.max = m;
    return S_PUSH_RULE;
}

// A paren is evaluated; the rules and the input may have changed under it.
State do_paren(Run& R) {
    int32_t offset = R.pos - rules_index(R);
    if (!eval_paren(R, R.val) || !emit(R, EV_PAREN)) return S_STOP;
    R.tail = rules_count(R);
    R.pos = rules_index(R) + offset;
    if (R.pos >= R.tail) R.pos = R.tail - 1;
    set_index(R, in_index(R));
    return after_rule(R);
}

TEV_STEP State match_value(Run& R) {
    uint32_t i = in_index(R);
    if (!at_end(R)) {
        int64_t n = parse_match_literal(R.input, i, limit(R), R.val, R.mode);
        R.match = n >= 0;
        if (R.match) set_index(R, i + uint32_t(n));
    } else {
        R.match = parse_empty_match_at_end(R.input, R.val);
    }
    return emit_then_after(R, EV_MATCH);
}

// A failed rule: the input goes back to where its block started and the rules
// on to the next `|`, or the block fails when there is none.
TEV_STEP State find_alternative(Run& R) {
    set_index(R, rule_stack.back().input_index);
    int32_t i = std::max(R.pos, rules_index(R));
    R.tail = rules_count(R);
    for (; i < R.tail; ++i) {
        Cell* c = rule_at(R, i);
        if (cell_is(c, T_WORD) && word_symbol(c) == bar_symbol) break;
    }
    if (i >= R.tail) return S_POP_BLOCK;
    R.pos = i;
    R.match = true;
    return S_NEXT_RULE;
}

// ------------------------------------------------------------------ keywords

// | ends the alternative that matched: the block is done.
TEV_STEP State kw_bar(Run& R) {
    R.pos = R.tail;
    return top_is_rule(R) ? S_POP_RULE : S_POP_BLOCK;
}

TEV_STEP State kw_skip(Run& R) {
    R.match = !at_end(R);
    if (!emit(R, EV_MATCH)) return S_STOP;
    return R.match ? next_input(R) : after_rule(R);
}

// any, some and opt: a literal argument is matched in place.
TEV_STEP State kw_iterate(Run& R, Entry& pending, const Cell& word, Keyword k) {
    if (R.pos + 1 >= R.tail) raise_error(err::script::parse_end, &word);
    pending.kind = K_ITERATE;
    pending.min = k == KW_SOME ? 1 : 0;
    pending.max = k == KW_OPT ? 1 : -1;
    if (R.tracing) return S_PUSH_RULE;
    check_limits(R);  // as the record's push would
    if (!load_direct_argument(R, R.pos + 1)) return S_PUSH_RULE;
    ++R.pos;
    repeat_value(R, pending.min, pending.max);
    note_child(R, K_ITERATE);
    return after_rule(R);
}

TEV_STEP State kw_while(Entry& pending) {
    pending.min = 0;
    return begin_rule(pending, K_WHILE);
}

State kw_copy_set(Run& R, Entry& pending, const Cell& word, Keyword k) {
    Cell* target = next_rule_cell(R);
    if (!target || !cell_is(target, T_WORD) || R.pos + 2 >= R.tail) raise_error(err::script::parse_end, &word);
    ++R.pos;
    return begin_rule(pending, k == KW_COPY ? K_COPY : K_SET);
}

// to and thru: to end at once, and a literal argument searched in place.
TEV_STEP State kw_to_thru(Run& R, Entry& pending, Keyword k) {
    Cell* n = next_rule_cell(R);
    if (n && is_keyword(n, KW_END)) {
        R.match = true;
        if (!emit(R, EV_MATCH)) return S_STOP;
        ++R.pos;
        set_index(R, limit(R));
        return after_rule(R);
    }
    pending.kind = k == KW_TO ? K_TO : K_THRU;
    if (R.tracing) return S_PUSH_RULE;
    check_limits(R);  // as the record's push would
    if (!load_direct_argument(R, R.pos + 1)) return S_PUSH_RULE;
    uint32_t start;
    ++R.pos;
    search_value(R, pending.kind, &start);
    note_child(R, pending.kind);
    return after_rule(R);
}

// remove rule, or remove word: up to the position a word holds.
State kw_remove(Run& R, Entry& pending, const Cell& word) {
    Cell* n = next_rule_cell(R);
    Cell from;
    if (n && cell_is(n, T_PATH)) raise_error(err::script::parse_rule, &word);
    if (!n || !word_names_input(R, n, &from)) return begin_rule(pending, K_REMOVE);
    uint32_t a = std::min(series_index(&from), in_count(R)), b = in_index(R);
    uint32_t lo = std::min(a, b), hi = std::max(a, b);
    remove_at(R, lo, hi - lo);
    set_index(R, lo);
    ++R.pos;
    return after_rule(R);
}

// insert [only] [word] value, and change [only] word value (the position a
// word holds); change [only] rule value is a rule of its own.
State kw_insert_change(Run& R, Entry& pending, const Cell& word, Keyword k) {
    int32_t p = R.pos + 1;
    bool only = false;
    if (p < R.tail && is_keyword(rule_at(R, p), KW_ONLY)) {
        only = true;
        ++p;
    }
    if (k == KW_INSERT && p >= R.tail) raise_error(err::script::parse_end, &word);
    Cell from;
    bool positioned = p < R.tail && word_names_input(R, rule_at(R, p), &from);
    if (k == KW_CHANGE && !positioned) {
        if (only) ++R.pos;
        return begin_rule(pending, only ? K_CHANGE_ONLY : K_CHANGE);
    }
    uint32_t here = in_index(R);
    uint32_t at = here;
    if (positioned) {
        at = std::min(series_index(&from), in_count(R));
        ++p;
        if (p >= R.tail) raise_error(err::script::parse_rule, &word);
    }
    R.pos = p;
    *R.val = *rule_at(R, p);
    if (!obtain_value(R)) return S_STOP;
    if (k == KW_INSERT) {
        uint32_t added = insert_at(R, at, only);
        set_index(R, at <= here ? here + added : here);
        return S_NEXT_RULE;
    }
    uint32_t lo = std::min(at, here), hi = std::max(at, here);
    change_at(R, lo, hi - lo, only);
    return after_rule(R);
}

State kw_end(Run& R) {
    R.match = at_end(R);
    return emit_then_after(R, EV_MATCH);
}

State kw_if(Run& R, const Cell& word) {
    Cell* n = next_rule_cell(R);
    if (!n || !cell_is(n, T_PAREN)) raise_error(err::script::parse_end, &word);
    ++R.pos;
    *R.val = *n;
    if (!eval_paren(R, R.val)) return S_STOP;
    R.match = is_truthy(R.scratch);
    return emit_then_after(R, EV_MATCH);
}

State kw_quote(Run& R, const Cell& word) {
    if (R.pos + 1 >= R.tail) raise_error(err::script::parse_end, &word);
    ++R.pos;
    *R.val = *rule_at(R, R.pos);
    return S_MATCH_VALUE;
}

// into: the element at the position becomes the input of the argument's rules.
State kw_into(Run& R, Entry& pending, const Cell& word) {
    if (parse_input_class(cell_type(R.input)) != PARSE_IN_BLOCK) raise_error(err::script::parse_block, R.input);
    Cell* n = next_rule_cell(R);
    bool ok = n && cell_is(n, T_BLOCK);
    if (n && cell_is(n, T_WORD)) {
        Cell w = *n;
        ok = cell_is(word_value_cell(&w), T_BLOCK);
    }
    if (!ok) raise_error(err::script::parse_end, &word);
    // A failed test steps onto the argument, so that an iteration
    // around it goes on after the argument, not into it.
    if (at_end(R) || !is_target_series(cell_type(block_cell_from_head(R.input, in_index(R))))) {
        ++R.pos;
        R.match = false;
        return emit_then_after(R, EV_MATCH);
    }
    Cell element = *block_cell_from_head(R.input, in_index(R));
    input_stack.back() = *R.input;
    input_stack.push_back(element);
    *R.input = element;
    set_index(R, in_index(R));
    return begin_rule(pending, K_INTO);
}

// collect [into word | after word | set word] rule: the block (or the target
// marker) the keeps inside go to sits on the value stack while it runs.
State kw_collect(Run& R, Entry& pending, const Cell& word) {
    Cell* n = next_rule_cell(R);
    Keyword form = n && cell_is(n, T_WORD) ? keyword_of(n) : KW_USER;
    if (form == KW_INTO || form == KW_AFTER || form == KW_SET) {
        Cell* w = R.pos + 2 < R.tail ? rule_at(R, R.pos + 2) : nullptr;
        if (!w || !cell_is(w, T_WORD)) raise_error(err::script::parse_end, &word);
        Cell target_word = *w;
        if (form == KW_SET) {
            stack_push_copy(&target_word);
            block_push_new(8);
        } else {
            Cell target = *word_value_cell(&target_word);
            if (!target_fits_input(&target, R.input)) raise_error(err::script::parse_into_type);
            if (series_node(&target) == series_node(R.input)) raise_error(err::script::parse_into_bad);
            pending.max = int32_t(series_index(&target));
            pending.marker = true;
            Cell* m = stack_push_copy(&target_word);
            cell_set_type(m, form == KW_INTO ? T_GET_WORD : T_REFINEMENT);
        }
        R.pos += 2;
    } else {
        block_push_new(8);
    }
    ++R.collect_depth;
    return begin_rule(pending, K_COLLECT);
}

State kw_keep(Run& R, Entry& pending, const Cell& word) {
    if (R.collect_depth == 0) raise_error(err::script::parse_keep, &word);
    Cell* n = next_rule_cell(R);
    if (n && is_keyword(n, KW_PICK)) {
        pending.flag = 1;
        ++R.pos;
        n = next_rule_cell(R);
    }
    return begin_rule(pending, n && cell_is(n, T_PAREN) ? K_KEEP_PAREN : K_KEEP);
}

// case word: the word's truth sets the comparison until the rule ends.
State kw_case(Run& R, Entry& pending, const Cell& word) {
    Cell* n = next_rule_cell(R);
    if (!n || !cell_is(n, T_WORD)) raise_error(err::script::parse_end, &word);
    Cell w = *n;
    bool strict = is_truthy(word_value_cell(&w));
    ++R.pos;
    pending.max = R.mode;
    R.mode = strict ? CMP_STRICT_EQUAL : CMP_EQUAL;
    return begin_rule(pending, K_CASE);
}

// break and reject leave the enclosing block's iteration, matched or failed.
State kw_break(Run& R) {
    R.match = true;
    R.brk = R.leave = true;
    if (R.pos < R.tail) ++R.pos;
    return emit_then(R, EV_MATCH, S_POP_RULE);
}

State kw_reject(Run& R) {
    R.match = false;
    R.brk = R.leave = true;
    return emit_then(R, EV_MATCH, S_POP_RULE);
}

State kw_fail(Run& R) {
    R.match = false;
    return emit_then(R, EV_MATCH, S_POP_RULE);
}

State kw_none(Run& R) {
    R.match = true;
    return emit_then_after(R, EV_MATCH);
}

// A rule the engine refuses ends the run as an exit ends it: the error made
// here and left pending, for native_parse to hand on from its own frame,
// which spares the C++ unwind that a raise costs.
[[gnu::cold, gnu::noinline]] State rule_refused(Run& R, const Cell* rule) {
    error_prepare(err::script::parse_rule, rule);
    pending_exit = THROW_ERROR;
    R.exit_pending = true;
    return S_STOP;
}

// A user word: its value is the rule (as a keyword's argument, when `arg`).
TEV_STEP State user_word(Run& R, const Cell& word, bool arg) {
    Cell w = word;
    Cell* v = word_value_cell(&w);
    if (cell_is(v, T_UNSET)) return rule_refused(R, &word);
    *R.val = *v;
    if (!arg) {
        R.from_word = true;
        return S_DO_VALUE;
    }
    if (cell_is(R.val, T_WORD)) return S_MATCH_VALUE;
    R.via_word = true;
    return S_MATCH_RULE_VALUE;
}

TEV_STEP State dispatch(Run& R, Entry& pending) {
    Cell word = *R.val;  // a word! of the rules
    bool arg = R.arg_flag;
    R.arg_flag = false;
    Keyword k = keyword_of(&word);
    reset_pending(pending);
    switch (k) {
        case KW_BAR: return kw_bar(R);
        case KW_SKIP: return kw_skip(R);
        case KW_ANY: case KW_SOME: case KW_OPT: return kw_iterate(R, pending, word, k);
        case KW_WHILE: return kw_while(pending);
        case KW_COPY: case KW_SET: return kw_copy_set(R, pending, word, k);
        case KW_TO: case KW_THRU: return kw_to_thru(R, pending, k);
        case KW_REMOVE: return kw_remove(R, pending, word);
        case KW_INSERT: case KW_CHANGE: return kw_insert_change(R, pending, word, k);
        case KW_END: return kw_end(R);
        case KW_IF: return kw_if(R, word);
        case KW_NOT: return begin_rule(pending, K_NOT);
        case KW_AHEAD: return begin_rule(pending, K_AHEAD);
        case KW_QUOTE: return kw_quote(R, word);
        case KW_INTO: return kw_into(R, pending, word);
        case KW_COLLECT: return kw_collect(R, pending, word);
        case KW_KEEP: return kw_keep(R, pending, word);
        case KW_CASE: return kw_case(R, pending, word);
        case KW_BREAK: return kw_break(R);
        case KW_REJECT: return kw_reject(R);
        case KW_FAIL: return kw_fail(R);
        case KW_NONE: return kw_none(R);
        default: return user_word(R, word, arg);
    }
}

TEV_STEP State do_value(Run& R, Entry& pending) {
    TypeId t = cell_type(R.val);
    switch (t) {
        case T_WORD:
            if (R.from_word) return rule_refused(R, R.val);
            return dispatch(R, pending);
        case T_BLOCK: return S_PUSH_BLOCK;
        case T_DATATYPE: case T_TYPESET: return match_type(R, t);
        case T_SET_WORD:
            word_assign(R.val, R.input);
            return S_NEXT_RULE;
        case T_GET_WORD: return seek_to_word(R);
        case T_INTEGER: return begin_count(R, pending);
        case T_PAREN: return do_paren(R);
        case T_PATH: return rule_refused(R, R.val);
        default: return match_value(R);
    }
}

TEV_STEP State next_rule(Run& R, Entry& pending) {
    if (R.pos < R.tail) ++R.pos;
    if (R.pos >= R.tail) return top_is_rule(R) ? S_POP_RULE : S_POP_BLOCK;
    if (!emit(R, EV_FETCH)) return S_STOP;
    R.tail = rules_count(R);
    if (R.pos >= R.tail) return S_NEXT_RULE;  // the callback shortened the rules
    *R.val = *rule_at(R, R.pos);
    R.from_word = false;
    return do_value(R, pending);
}

// The end of the outermost block: matched when the rules and the input are used up.
bool finish(Run& R) {
    if (R.match) R.match = R.pos >= R.tail;
    if (input_stack.size() - R.input_base == 1 && in_index(R) < limit(R)) R.match = false;
    return emit(R, EV_END);
}

// Runs the machine; false when it stopped early (callback or pending exit).
bool run_rules(Run& R) {
    Entry pending{};  // a keyword rule's record, from its keyword to its push
    for (State state = S_PUSH_BLOCK;;) {
        switch (state) {
            case S_PUSH_BLOCK: state = push_block(R); break;
            case S_POP_BLOCK: state = pop_block(R); break;
            case S_PUSH_RULE: state = push_rule(R, pending); break;
            case S_POP_RULE: state = pop_rule(R); break;
            case S_CHECK_PENDING: state = after_rule(R); break;
            case S_DO_VALUE: state = do_value(R, pending); break;
            case S_NEXT_RULE: state = next_rule(R, pending); break;
            case S_MATCH_VALUE: state = match_value(R); break;
            case S_MATCH_RULE: state = match_rule(R); break;
            case S_MATCH_RULE_VALUE: state = match_rule_value(R); break;
            case S_FIND_ALTERNATIVE: state = find_alternative(R); break;
            case S_DISPATCH: state = dispatch(R, pending); break;
            case S_FINISH: return finish(R);
            case S_STOP: return false;
            default:  // every step answers a state: no bounds check on the loop's jump
                TEV_ASSERT(!"parse: no such state");
                __builtin_unreachable();
        }
    }
}
#undef TEV_STEP

// ================================================================== the native

}  // namespace

// Break, continue, return and exit raised in a paren or the trace callback are
// not parse's to catch: they leave through it to the loop or function around.
void native_parse(NativeCall& c) {
    Cell* input = c.args;
    TypeId it = cell_type(input);
    if (!type_is_list(it) && !type_is_string(it) && it != T_BINARY) raise_error(err::script::invalid_arg, input);
    series_set_index(input, std::min(series_index(input), node_buffer(series_node(input))->count()));
    uint32_t index = series_index(input);
    int64_t part_end = 0;
    if (Cell* part = c.ref_arg(1)) {
        int64_t n;
        if (cell_is(part, T_INTEGER)) n = get_integer(part);
        else if (cell_is(part, T_FLOAT) || cell_is(part, T_PERCENT)) n = int64_t(get_float(part));
        else if (series_same_buffer(part, input)) n = int64_t(series_index(part)) - int64_t(index);
        else raise_bad_refine("part", part);
        if (n <= 0) {
            bool empty = index >= node_buffer(series_node(input))->count();
            set_logic(c.args, empty);
            vstack.top = c.args + 1;
            return;
        }
        part_end = int64_t(index) + n;
    }
    Cell* out = stack_push();
    int mode = c.has(0) ? CMP_STRICT_EQUAL : CMP_EQUAL;
    if (!parse_run(out, input, c.args + 1, mode, part_end, c.ref_arg(2))) {
        vstack.top = c.args + 1;
        if (pending_exit == THROW_ERROR) {  // a rule refused (rule_refused)
            pending_exit = 0;
            native_raise_prepared(c);
        }
        return;
    }
    *c.args = *out;
    vstack.top = c.args + 1;
}

// ================================================================== entry points

bool parse_run(Cell* out, const Cell* input, const Cell* rules, int mode, int64_t part_end, const Cell* callback) {
    StackScope scope;
    RunGuard guard;
    Run R;
    R.input = stack_push_copy(input);
    R.rules = stack_push_copy(rules);
    R.val = stack_push_copy(rules);
    R.scratch = stack_push();
    R.copied = stack_push();
    R.callback = stack_push();
    if (callback) *R.callback = *callback;
    else set_none(R.callback);
    R.tracing = !cell_is(R.callback, T_NONE);
    R.result = stack_push();
    R.rule_base = rule_stack.size();
    R.input_base = input_stack.size();
    R.part_end = part_end;
    R.mode = mode;
    R.record_room = record_room_now();
    series_set_index(R.input, std::min(series_index(R.input), in_count(R)));
    input_stack.push_back(*R.input);
    R.tail = rules_count(R);
    R.pos = rules_index(R) - 1;
    bool finished = run_rules(R);
    if (R.exit_pending) return false;
    if (finished && R.result_block) *out = *(R.result + 1);
    else set_logic(out, R.match);
    return true;
}

void parse_init() {
    static bool started = false;
    if (started) return;
    started = true;
    // The global context is alive anyway, but its node is renumbered with the
    // rest: the words' copies of it are brought up to date by marking them.
    gc_add_mark_hook(mark_words);
    int32_t top = 0;
    int32_t aliases[KW_COUNT] = {};
    for (int k = 1; k < KW_COUNT; ++k) {
        keyword_words[k] = word_from_cstring(keyword_names[k]);
        aliases[k] = symbol_resolve_alias(word_symbol(&keyword_words[k]));
        top = std::max(top, aliases[k]);
    }
    keyword_of_alias.assign(size_t(top) + 1, KW_USER);
    for (int k = 1; k < KW_COUNT; ++k) keyword_of_alias[size_t(aliases[k])] = uint8_t(k);
    bar_symbol = word_symbol(&keyword_words[KW_BAR]);
    for (int e = 0; e < EV_COUNT; ++e) event_words[e] = word_from_cstring(event_names[e]);
    gc_add_mark_hook(mark_work_stacks);
}

}  // namespace tev
