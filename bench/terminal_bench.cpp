// The GUI console's terminal on the headless platform, beside a peer in the
// same run: printing 100,000 lines into the terminal against the host's text
// console writing them to a pipe; 1,000 paints of a page with 10,000 lines
// stored against 100 stored (the cost should follow the page, not the store);
// pasting 10,000 lines through the in-memory clipboard against Python splitting
// and storing the same text. The Tev rows are whole runs (best of three) less a
// baseline run of the same set-up, so start-up and output counts drop out.
#include <cstdio>
#include <cstdlib>
#include <string>
#include "bench/bench_common.h"

using namespace tev;

namespace {

// Seconds of the best of three runs of `command file`, its output through a
// pipe; -1 when it fails.
double run_seconds(const std::string& command, const char* file, const std::string& text) {
    if (!bench::write_file(file, text)) return -1;
    std::string cmd = "(TEV_CLIPBOARD=memory " + command + " " + file +
                      " 2>&1; echo $? > terminal-bench-rc) | cat > /dev/null";
    bool ok = true;
    double secs = bench::best_seconds(3, [&] {
        ok = ok && std::system(cmd.c_str()) == 0;
        FILE* rc = std::fopen("terminal-bench-rc", "r");
        int code = -1;
        if (!rc || std::fscanf(rc, "%d", &code) != 1) code = -1;
        if (rc) std::fclose(rc);
        ok = ok && code == 0;
    });
    std::remove(file);
    std::remove("terminal-bench-rc");
    return ok ? secs : -1;
}

// The terminal with the headless platform's 8x16 grid and a 640x400 console.
const std::string set_up = std::string("Tev []\ndo %") + TEV_SOURCE_DIR + "/console/terminal.tev\n" +
    "t: gui-console-ctx/terminal\n"
    "con: make face! [type: 'base size: 660x400]\n"
    "win: view/no-wait make face! [type: 'window size: 700x420 pane: reduce [con]]\n"
    "gui-console-ctx/console: con\n"
    "gui-console-ctx/win: win\n"
    "gui-console-ctx/scroller: make scroller! [position: 1 page-size: 1 max-size: 1]\n"
    "t/max-lines: 10000\n"
    "t/update-cfg make font! [size: 9] none\n"
    "t/resize con/size\n";

// Milliseconds a run takes beyond its baseline run; -1 when either fails.
double net_ms(const std::string& command, const std::string& text, const std::string& baseline) {
    double t = run_seconds(command, "terminal-bench.tev", text);
    double b = run_seconds(command, "terminal-bench-base.tev", baseline);
    return t < 0 || b < 0 ? -1 : (t - b) * 1e3;
}

std::string prints(int n) { return "repeat i " + std::to_string(n) + " [t/vprint form i true]\n"; }

void row(const char* name, double tev_ms, double peer_ms) {
    if (tev_ms < 0) std::printf("%-52s %10s\n", name, "failed");
    else if (peer_ms < 0) std::printf("%-52s %10.1f %10s\n", name, tev_ms, "n/a");
    else std::printf("%-52s %10.1f %10.1f %8.2f\n", name, tev_ms, peer_ms, tev_ms / peer_ms);
}

}  // namespace

int main() {
    const std::string tev = std::string("\"") + TEV_PROGRAM + "\"";
    std::printf("%-52s %10s %10s %8s\n", "each net of its own set-up", "tev ms", "peer ms", "ratio");
    row("print 100,000 lines: terminal / host console", net_ms(tev, set_up + prints(100000), set_up),
        net_ms(tev, "Tev []\nrepeat i 100000 [print i]\n", "Tev []\n"));
    row("1,000 paints: 10,000 / 100 lines stored",
        net_ms(tev, set_up + prints(10000) + "loop 1000 [t/paint]\n", set_up + prints(10000)),
        net_ms(tev, set_up + prints(100) + "loop 1000 [t/paint]\n", set_up + prints(100)));
    const std::string paste_text = "text: make string! 100000\nrepeat i 10000 [append append text form i lf]\n";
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
        net_ms(tev,
               set_up + paste_text +
                   "write-clipboard text\nt/line: tail append make string! 8 \">> \"\nt/add-line head t/line\n"
                   "t/ask?: true\nt/paste\nloop 10000 [t/ask \">> \" none none]\n",
               set_up + paste_text),
        py < 0 ? -1 : py * 1e3);
    return 0;
}
