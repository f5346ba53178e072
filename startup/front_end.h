// The console's front end: the GUI console's window, or the text console on
// standard input and output. A pure rule over the command line and what
// standard output is, so that the host can test what Windows decides.
#pragma once
#include <cstring>
#include "os/os.h"

namespace tev {

enum class FrontEnd { text, gui };

// `--gui` opens the window whatever standard output is (its own tests run
// under pipes); `--text` keeps the text console. Otherwise a transcript kept
// in a file or read through a pipe (the tests, `| more`) stays text, and a
// terminal or no standard output at all (started from the desktop) gets the
// window. Only switches before the script's name count: what follows it is
// the script's own. Without the GUI console in the program, text.
inline FrontEnd choose_front_end(int argc, const char* const* argv, bool gui_present, os::OutputKind out) {
    if (!gui_present) return FrontEnd::text;
    for (int i = 1; i < argc && argv[i] && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--gui") == 0) return FrontEnd::gui;
        if (std::strcmp(argv[i], "--text") == 0) return FrontEnd::text;
        if (std::strcmp(argv[i], "--") == 0) break;
    }
    return out == os::OutputKind::file || out == os::OutputKind::pipe ? FrontEnd::text : FrontEnd::gui;
}

}  // namespace tev
