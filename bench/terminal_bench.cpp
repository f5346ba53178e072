// The GUI console's terminal on the headless platform, beside a peer in the
// same run: printing 100,000 lines into the terminal against the host's text
// console writing them to a pipe, both by the terminal's own call and by
// `print` through the window's print hook; 1,000 paints of a page with 10,000 lines
// stored against 100 stored, and 1,000 caret placements scrolled back to the
// first of 10,000 lines against 100 (the cost should follow the page, not the store);
// pasting 10,000 lines through the in-memory clipboard against Python splitting
// and storing the same text. Each run times its work alone (best of three), so
// start-up and set-up drop out.
#include <cstdio>
#include <string>
#include "bench/bench_common.h"

using namespace tev;

namespace {

// Seconds the work of a Tev run takes, the best of three: the script times
// its work itself and prints the seconds last; its output comes through a
// pipe. -1 when it fails.
double work_seconds(const std::string& command, const std::string& set_up, const std::string& work) {
    const char* file = "terminal-bench.tev";
    if (!bench::write_file(file, set_up + "bench-start: now/precise\n" + work +
                                     "print to float! difference now/precise bench-start\n"))
        return -1;
    std::string cmd = "TEV_CLIPBOARD=memory " + command + " " + file + " 2>&1";
    double best = -1;
    for (int round = 0; round < 3; ++round) {
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        char buf[4096];
        std::string last;
        while (std::fgets(buf, sizeof buf, p)) last = buf;
        double secs = -1;
        int code = pclose(p);
        if (code != 0 || std::sscanf(last.c_str(), "%lf", &secs) != 1) {
            std::remove(file);
            return -1;
        }
        if (best < 0 || secs < best) best = secs;
    }
    std::remove(file);
    return best;
}

// The terminal with the headless platform's 8x16 grid and a 640x400 console.
const std::string set_up = std::string("Tev []\ndo %") + TEV_SOURCE_DIR + "/console/terminal.tev\n" +
    "t: gui-console-ctx/terminal\n"
    "gui-console-ctx/make-faces\n"
    "con: gui-console-ctx/console\n"
    "con/size: 660x400\n"
    "win: view/no-wait make face! [type: 'window size: 700x420 pane: reduce [con gui-console-ctx/caret]]\n"
    "gui-console-ctx/win: win\n"
    "con/init\n"
    "t/max-lines: 10000\n"
    "t/update-cfg make font! [size: 9] none\n"
    "t/resize con/size\n";

std::string prints(int n) { return "repeat i " + std::to_string(n) + " [t/vprint form i true]\n"; }

// One row; with a count of lines, also the microseconds a line on each side.
void row(const char* name, double tev_secs, double peer_secs, int lines = 0) {
    double tev_ms = tev_secs < 0 ? -1 : tev_secs * 1e3;
    double peer_ms = peer_secs < 0 ? -1 : peer_secs * 1e3;
    if (tev_ms < 0) std::printf("%-52s %10s\n", name, "failed");
    else if (peer_ms < 0) std::printf("%-52s %10.1f %10s\n", name, tev_ms, "n/a");
    else if (lines > 0)
        std::printf("%-52s %10.1f %10.1f %8.2f %8.2f %8.2f\n", name, tev_ms, peer_ms, tev_ms / peer_ms,
                    tev_ms * 1e3 / lines, peer_ms * 1e3 / lines);
    else std::printf("%-52s %10.1f %10.1f %8.2f\n", name, tev_ms, peer_ms, tev_ms / peer_ms);
}

}  // namespace

int main() {
    const std::string tev = std::string("\"") + TEV_PROGRAM + "\"";
    std::printf("%-52s %10s %10s %8s %8s %8s\n", "the work alone", "tev ms", "peer ms", "ratio", "tev us/l",
                "peer us/l");
    row("print 100,000 lines: terminal / host console", work_seconds(tev, set_up, prints(100000)),
        work_seconds(tev, "Tev []\n", "repeat i 100000 [print i]\n"), 100000);
    // What `print` costs in the window: the value-print hook, then the
    // terminal's lines; the text still goes to standard output first.
    row("print 100,000 lines: print hook / host console", work_seconds(tev, set_up + "add-gui-print\n",
        "repeat i 100000 [print i]\n"), work_seconds(tev, "Tev []\n", "repeat i 100000 [print i]\n"), 100000);
    row("1,000 paints: 10,000 / 100 lines stored", work_seconds(tev, set_up + prints(10000), "loop 1000 [t/paint]\n"),
        work_seconds(tev, set_up + prints(100), "loop 1000 [t/paint]\n"));
    const std::string scrolled_back =
        "t/line: tail append make string! 8 \">> \"\nt/add-line head t/line\n"
        "t/top: 1  t/ask?: t/mouse-up?: gui-console-ctx/focused?: true\n";
    row("1,000 carets at top: 10,000 / 100 lines stored",
        work_seconds(tev, set_up + prints(10000) + scrolled_back, "loop 1000 [t/update-caret]\n"),
        work_seconds(tev, set_up + prints(100) + scrolled_back, "loop 1000 [t/update-caret]\n"));
    double py = bench::python_best_seconds("",
        "text = \"\".join(str(i) + \"\\n\" for i in range(10000))\n"
        "def paste():\n"
        "    lines = []\n"
        "    rest = text\n"
        "    while rest:\n"
        "        p = rest.find(\"\\n\")\n"
        "        lines.append(rest[:p])\n"
        "        rest = rest[p + 1:]\n"
        "print(best(paste))\n");
    row("paste 10,000 lines: terminal / python split",
        work_seconds(tev,
                     set_up + "text: make string! 100000\nrepeat i 10000 [append append text form i lf]\n"
                              "write-clipboard text\nt/line: tail append make string! 8 \">> \"\n"
                              "t/add-line head t/line\nt/ask?: true\n",
                     "t/paste\nloop 10000 [t/ask \">> \" none none]\n"),
        py, 10000);
    return 0;
}
