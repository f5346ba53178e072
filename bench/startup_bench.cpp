// Start-up: the whole program run on an empty script, beside `python3 -S -c
// pass` and `lua -e ''` started the same way in the same run. Each row is the
// fastest wall time of several starts and the page faults of that start;
// `--instructions` adds each program's instruction count under callgrind.
//   cmake --build build --target startup_bench && build/startup_bench [--instructions] [PROGRAM]
// PROGRAM is a tev to start instead of the build's own. Under Wine only Tev's
// row has a program to start: cd build-win64 && ../cmake/wine-run startup_bench.exe tev.exe
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "bench/bench_common.h"
#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

using namespace tev::bench;

namespace {

constexpr int ROUNDS = 30;

struct Start {
    double seconds = -1;  // -1: the program did not start or failed
    long page_faults = -1;
};

#ifdef _WIN32
Start start_once(const std::vector<std::string>& argv) {
    std::vector<const char*> args;
    for (const std::string& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    Start s;
    auto t0 = Clock::now();
    intptr_t rc = _spawnv(_P_WAIT, args[0], args.data());
    if (rc == 0) s.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return s;
}
#else
// The child's page faults are what RUSAGE_CHILDREN gains over its wait.
Start start_once(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    Start s;
    pid_t pid;
    auto t0 = Clock::now();
    int status = 0;
    bool ok = posix_spawnp(&pid, args[0], &quiet, nullptr, args.data(), environ) == 0 &&
              waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    posix_spawn_file_actions_destroy(&quiet);
    getrusage(RUSAGE_CHILDREN, &after);
    if (ok) {
        s.seconds = seconds;
        s.page_faults = (after.ru_minflt + after.ru_majflt) - (before.ru_minflt + before.ru_majflt);
    }
    return s;
}
#endif

// The fastest of the starts, with that start's page faults.
Start best_start(const std::vector<std::string>& argv) {
    Start best;
    for (int i = 0; i < ROUNDS; ++i) {
        Start s = start_once(argv);
        if (s.seconds < 0) return Start{};
        if (best.seconds < 0 || s.seconds < best.seconds) best = s;
    }
    return best;
}

// The program's own start-up under callgrind: its "Collected" count, or -1.
double instructions(const std::vector<std::string>& argv) {
#ifdef _WIN32
    (void)argv;
    return -1;
#else
    std::string cmd = "valgrind --tool=callgrind --callgrind-out-file=/dev/null";
    for (const std::string& a : argv) cmd += " '" + a + "'";
    cmd += " 2>&1 >/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    double n = -1;
    char line[512];
    while (std::fgets(line, sizeof line, p))
        if (const char* c = std::strstr(line, "Collected :")) n = std::strtod(c + 11, nullptr);
    pclose(p);
    return n;
#endif
}

#ifndef _WIN32
// The interpreter itself, not a version manager's shell wrapper in front of it.
std::string python_program() {
    FILE* p = popen("python3 -S -c 'import sys; print(sys.executable)' 2>/dev/null", "r");
    if (!p) return "";
    char path[1024] = "";
    if (!std::fgets(path, sizeof path, p)) path[0] = 0;
    pclose(p);
    std::string s = path;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}
#endif

struct Row {
    const char* name;
    std::vector<std::string> argv;
    Start start;
    double count = -1;
};

std::string ratio(double tev, double peer) {
    if (tev < 0 || peer <= 0) return "-";
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", tev / peer);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    bool count = false;
    const char* program = TEV_PROGRAM;  // another build of it may be named instead
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--instructions") == 0) count = true;
        else program = argv[i];
    }
    const char* script = "startup_bench_empty.tev";
    if (!write_file(script, "Tev []\n")) return 1;
    std::vector<Row> rows = {{"tev (empty script)", {program, script}, {}, -1}};
#ifndef _WIN32
    std::string python = python_program();
    if (!python.empty()) rows.push_back({"python3 -S -c pass", {python, "-S", "-c", "pass"}, {}, -1});
    rows.push_back({"lua -e ''", {"lua5.4", "-e", ""}, {}, -1});
#endif
    for (Row& r : rows) {
        r.start = best_start(r.argv);
        if (count && r.start.seconds >= 0) r.count = instructions(r.argv);
    }
    std::remove(script);
    std::printf("%-22s %9s %8s %14s %9s %9s %9s\n", "program", "wall ms", "faults", "instructions", "wall×", "faults×",
                "instr×");
    const Row& tev = rows[0];
    for (const Row& r : rows) {
        if (r.start.seconds < 0) {
            std::printf("%-22s %9s\n", r.name, "(did not run)");
            continue;
        }
        std::printf("%-22s %9.2f %8ld %14.0f %9s %9s %9s\n", r.name, r.start.seconds * 1e3, r.start.page_faults,
                    r.count, ratio(tev.start.seconds, r.start.seconds).c_str(),
                    ratio(double(tev.start.page_faults), double(r.start.page_faults)).c_str(),
                    ratio(tev.count, r.count).c_str());
    }
    std::printf("(× columns: Tev's figure over the row's; best of %d starts)\n", ROUNDS);
    return 0;
}
