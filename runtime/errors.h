// Raising language errors: the one entry every raise site uses, with the
// catalogue's type and id and up to three argument values.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace tev {

struct ErrCode { uint32_t code; };
constexpr bool operator==(ErrCode a, ErrCode b) { return a.code == b.code; }

// err::script::out_of_range, err::math::zero_divide ...: the code of each
// catalogue entry, generated at build time from runtime/error_catalog.def.
#include "error_codes.h"

// Raise a catalogue error. The arguments are copied before anything allocates.
// Never returns: unwinds to the nearest try frame (a C++ exception), or ends
// the process with the error report when none exists.
[[noreturn]] void raise_error(ErrCode code, const Cell* arg1 = nullptr,
                              const Cell* arg2 = nullptr, const Cell* arg3 = nullptr);

// Raise an existing error! value (`do` of an error!).
[[noreturn]] void raise_error_value(const Cell* error);

// Raise a catalogue error from the native or action running on frame f (the
// frame its caller gave it). When the evaluation loop called it, the error
// goes back to the loop as a pending raise, which costs a small part of a
// C++ unwind, and this returns: the raiser then returns at once, leaving
// nothing it would have to undo. A raiser that may raise so must never be
// handed the frame of a native that carries on after it: such a caller gives
// it a frame of its own. From any other caller the error is thrown as
// raise_error throws it.
struct ActionFrame;
void frame_raise(const ActionFrame& f, ErrCode code, const Cell* arg1 = nullptr, const Cell* arg2 = nullptr,
                 const Cell* arg3 = nullptr);
void frame_raise_type(const ActionFrame& f, ErrCode code, TypeId arg1, const Cell* arg2 = nullptr);
void frame_raise_int(const ActionFrame& f, ErrCode code, int64_t arg1);
// The same for the error already made (thrown_value(), by error_prepare).
void frame_raise_made(const ActionFrame& f);

// The runtime raises errors before any datatype exists and knows error! values
// only through these entries, which start-up fills in from the layers above;
// until then (and while an error is being made) an error is its code alone.
struct ErrorHooks {
    // Pushes an error! made from the catalogue entry and its arguments (null:
    // none), or returns nullptr while the catalogue is not loaded.
    Cell* (*make)(uint32_t code, const Cell* arg1, const Cell* arg2, const Cell* arg3) = nullptr;
    // The catalogue code an error! carries, or -1 when its code field is not an integer.
    int32_t (*code_of)(const Cell* error) = nullptr;
    // Adds what raising gives an error!: the raising call and the frame depth.
    void (*mark_raised)(Cell* error) = nullptr;
    // Shows a newly made error (rooted) to the trace; it may replace it.
    void (*traced)(Cell* error) = nullptr;
    // Hands the error prepared (thrown_value()) to the caller of the native
    // running on the frame: back to the evaluation loop, or thrown.
    void (*raise_in_frame)(const ActionFrame& f) = nullptr;
};
extern ErrorHooks error_hooks;

// Convenience raisers for common argument shapes.
[[noreturn]] void raise_error_int(ErrCode code, int64_t arg1);
[[noreturn]] void raise_error_type(ErrCode code, TypeId arg1, const Cell* arg2 = nullptr);

// The C++ exception that carries a language-level non-local exit. The thrown
// value (the error! or the thrown value) lives in a registered root cell, not
// in the exception object, so the collector sees it.
struct LanguageThrow {
    uint32_t code;  // 0x7FFFFFFF error, ...FE break, ...FD continue, ...FC return, ...FB exit, ...FA throw
};
// Every code but THROW_ERROR travels as this: the evaluation loop catches it
// alone, to end the call or loop it exits at, and lets an error pass to
// whoever catches errors without catching and throwing it again, which would
// unwind the C++ stack a second time.
struct LanguageExit : LanguageThrow {};
constexpr uint32_t THROW_ERROR = 0x7FFFFFFF;
constexpr uint32_t THROW_BREAK = 0x7FFFFFFE;
constexpr uint32_t THROW_CONTINUE = 0x7FFFFFFD;
constexpr uint32_t THROW_RETURN = 0x7FFFFFFC;
constexpr uint32_t THROW_EXIT = 0x7FFFFFFB;
constexpr uint32_t THROW_THROW = 0x7FFFFFFA;

// The value in flight (error! for THROW_ERROR). Rooted.
Cell* thrown_value();
// The code of the last raised error.
uint32_t last_error_code();
// Its three arguments (none when not given), rooted until the next raise.
const Cell* last_error_args();

}  // namespace tev
