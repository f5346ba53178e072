// The `main` of a benchmark of the Windows back end. The file that includes
// this defines `run_windows_bench` (Windows only): it runs once the runtime
// has started, as a test does. Built elsewhere, the program only says where
// it runs.
#pragma once
#include <cstdio>
#ifdef _WIN32
#include "startup/startup.h"

int run_windows_bench();

int main(int argc, char** argv) { return tev::startup_for_tests(argc, argv, run_windows_bench); }
#else
int main(int, char** argv) {
    std::printf("%s measures the Windows back end: run it under Windows or Wine\n", argv[0]);
    return 0;
}
#endif
