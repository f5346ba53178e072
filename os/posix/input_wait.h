// Waiting for input on POSIX so that a Ctrl+C is never lost: the pending flag
// is checked with SIGINT blocked, and the wait itself unblocks it atomically.
// A signal landing between a plain check and a blocking read would set the
// flag and leave the read waiting for a key that may never come.
#pragma once
#include <cstdint>

namespace tev::os {

enum class InputWait { ready, interrupted, timed_out, failed };

// Waits until `fd` can be read without blocking (fd < 0: no file, only the
// time), until `timeout_ns` passed (negative: no limit), or until an
// interrupt is pending, whichever is first; a pending interrupt wins over
// input that is ready. Other signals do not end the wait.
InputWait wait_for_input(int fd, int64_t timeout_ns);

}  // namespace tev::os
