// Making an error in flight without throwing it, for a raiser that carries it
// to its catch point itself: the evaluation loop, whose own errors and those
// of the natives it calls reach the loop's entry without unwinding the C++ stack.
#pragma once
#include "runtime/errors.h"

namespace tev {

// Makes thrown_value() the error raise_error would throw (its code, arguments,
// raising call, frame depth and trace event), and throws nothing.
void error_prepare(ErrCode code, const Cell* arg1 = nullptr, const Cell* arg2 = nullptr,
                   const Cell* arg3 = nullptr);
// The same for an error value raised as it stands (raise_error_value is it plus the throw).
void error_value_prepare(const Cell* error);

}  // namespace tev
