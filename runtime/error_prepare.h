// Making an error in flight without throwing it, for a raiser that carries it
// to its catch point itself: the evaluation loop, whose own errors reach the
// loop's entry without unwinding the C++ stack.
#pragma once
#include "runtime/errors.h"

namespace tev {

// Makes thrown_value() the error raise_error would throw (its code, arguments,
// raising call, frame depth and trace event), and throws nothing.
void error_prepare(ErrCode code, const Cell* arg1 = nullptr, const Cell* arg2 = nullptr,
                   const Cell* arg3 = nullptr);

}  // namespace tev
