// The rules of the loops that run a body over and over: `loop`, `repeat`,
// `forever`, `until`, `while`, and `foreach` of one word over a list. Each is
// written once, as a row: its natives run the rows with run_loop_body, the
// evaluation loop runs the same rows as records of its own. A row reads the
// loop's arguments at `base` and keeps what its runs share in a LoopRun; the
// cells it pushes (the result, a counter, the current value) lie where the
// native has always held them, so a trace or `try/keep` sees one layout.
#pragma once
#include <cstdint>
#include "interpreter/interpreter.h"
#include "interpreter/natives.h"
#include "runtime/errors.h"
#include "runtime/value_stack.h"

namespace tev {

struct LoopRun {
    Cell* result;    // the body's last value, pushed above the arguments
    uint32_t done;   // runs done; foreach: the next position
    uint32_t limit;  // loop, repeat: the runs to do
};

// The frame that break and continue look for.
inline void loop_frame_push() { frame_push(FRAME_LOOP, 0, 0, 0); }

// A run of a body left with an exit pending: break and continue end at their
// loop, the break's value its result; any other exit leaves the loop's call.
inline BodyOutcome loop_body_exit(Cell* result) {
    if (pending_exit == THROW_BREAK) {
        pending_exit = 0;
        *result = *exit_value();
        set_unset(exit_value());
        return BODY_BREAK;
    }
    if (pending_exit == THROW_CONTINUE) {
        pending_exit = 0;
        return BODY_CONTINUE;
    }
    return BODY_LEAVE;
}

// `while`'s condition left with an exit pending: break and continue have no
// loop to end there (true: the caller raises throw/while-cond); any other
// exit leaves the call.
inline bool loop_condition_broken() {
    if (pending_exit != THROW_BREAK && pending_exit != THROW_CONTINUE) return false;
    pending_exit = 0;
    set_unset(exit_value());
    return true;
}

// The rows, their word setting `assign` (the evaluator's own inlined one, or
// the exported word_assign). Each row:
//   body       the argument that holds the body
//   condition  a block at argument 0 evaluated before each run, which goes
//              on while it is truthy (`while`)
//   begin      pushes the row's cells and the loop frame; false, the frame
//              not pushed, when the body never runs (the call's value at base)
//   next       before each run: false ends the loop
//   after      after a run (continued: left by continue): true ends the loop
//   finish     the call's value, at base
template <void (*assign)(const Cell*, const Cell*)> struct LoopRows {
    // What a row does unless it says otherwise: a result and the frame
    // pushed, a run after every run, the body's last value the call's.
    struct Plain {
        static constexpr bool condition = false;
        static bool begin(Cell*, LoopRun& r) {
            r.result = stack_push();
            loop_frame_push();
            return true;
        }
        static bool next(Cell*, LoopRun&) { return true; }
        static bool after(LoopRun&, bool) { return false; }
        static void finish(Cell* base, LoopRun& r) { *base = *r.result; }
    };

    struct Loop : Plain {  // [count body]
        static constexpr int body = 1;
        static bool begin(Cell* base, LoopRun& r) {
            int64_t n = loop_count(base);
            if (n <= 0) {
                set_none(base);
                return false;
            }
            Plain::begin(base, r);
            r.done = 0;
            r.limit = uint32_t(n);
            return true;
        }
        static bool next(Cell*, LoopRun& r) { return r.done++ < r.limit; }
    };

    struct Repeat : Plain {  // [word count body], then the result and the counter
        static constexpr int body = 2;
        static bool begin(Cell* base, LoopRun& r) {
            int64_t n = loop_count(base + 1);
            if (n <= 0) {
                set_none(base);
                return false;
            }
            r.result = stack_push();
            stack_push();
            loop_frame_push();
            r.done = 0;
            r.limit = uint32_t(n);
            return true;
        }
        static bool next(Cell* base, LoopRun& r) {
            if (r.done >= r.limit) return false;
            Cell* counter = r.result + 1;
            set_integer(counter, int32_t(++r.done));
            assign(base, counter);
            return true;
        }
    };

    struct Forever : Plain {  // [body]
        static constexpr int body = 0;
    };

    // The body's value is the condition; after continue it is not tested.
    struct Until : Plain {  // [body]
        static constexpr int body = 0;
        static bool after(LoopRun& r, bool continued) {
            if (!continued && is_truthy_strict(r.result)) return true;
            set_unset(r.result);
            return false;
        }
    };

    struct While : Plain {  // [condition body]; its value is unset
        static constexpr int body = 1;
        static constexpr bool condition = true;
        static void finish(Cell* base, LoopRun&) { set_unset(base); }
    };

    // One word over a list, each value taken straight from the buffer (read
    // again each run: the body may change the list).
    struct Foreach : Plain {  // [word list body], then the result, the frame, the value
        static constexpr int body = 2;
        static bool applies(const Cell* base) {
            return !cell_is(base, T_BLOCK) && type_is_list(cell_type(base + 1));
        }
        static bool begin(Cell* base, LoopRun& r) {
            Plain::begin(base, r);
            stack_push();
            r.done = series_index(base + 1);
            return true;
        }
        static bool next(Cell* base, LoopRun& r) {
            Cell* value = r.result + 1;
            vstack.top = value + 1;
            SeriesBuffer* b = node_buffer(series_node(base + 1));
            if (r.done >= b->cell_count()) return false;
            *value = b->cells()[r.done++];
            assign(base, value);
            return true;
        }
    };
};

}  // namespace tev
