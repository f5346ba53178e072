// Evaluator benchmarks: classic small programs in Tev beside the same programs in
// Lua 5.4 and Python 3, run in the same session, with the time ratios.
#include <cstdio>
#include <iterator>
#include <cstring>
#include <string>
#include "bench/bench_tev.h"
#include "datatypes/block.h"
#include "interpreter/interpreter.h"
#include "loader/lexer.h"
#include "runtime/errors.h"
#include "runtime/value_stack.h"
#include "startup/startup.h"

using namespace tev;

namespace {

struct Program {
    const char* name;
    const char* tev_setup;  // evaluated once, not timed
    const char* tev;        // timed
    const char* lua;        // a chunk; the harness times `run`
    const char* python;     // defines run()
};

const Program programs[] = {
    {"fib 27 (recursive)",
     "fib: func [n] [either n < 2 [n] [(fib n - 1) + fib n - 2]]",
     "fib 27",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "function run() return fib(27) end",
     "def fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\n"
     "def run():\n    return fib(27)\n"},
    // The same recursion through a path with a refinement: a call the
    // loop opens from the path, fetching its arguments in spec order.
    {"fib 27 through a refinement",
     "fibr: func [n /r] [either n < 2 [n] [(fibr/r n - 1) + fibr/r n - 2]]",
     "fibr 27",
     "local function fib(n, r) if n < 2 then return n end return fib(n - 1, true) + fib(n - 2, true) end\n"
     "function run() return fib(27) end",
     "def fib(n, r=False):\n    return n if n < 2 else fib(n - 1, r=True) + fib(n - 2, r=True)\n"
     "def run():\n    return fib(27)\n"},
    {"count to 10,000,000",
     "",
     "x: 0 loop 10000000 [x: x + 1]",
     "function run() local x = 0 for i = 1, 10000000 do x = x + 1 end return x end",
     "def run():\n    x = 0\n    for i in range(10000000):\n        x += 1\n    return x\n"},
    {"nested loops over 100,000 integers",
     "data: copy [] repeat i 100000 [append data i]",
     "sum: 0 loop 10 [foreach v data [sum: sum + v]]",
     "local data = {} for i = 1, 100000 do data[i] = i end\n"
     "function run() local sum = 0 for k = 1, 10 do for _, v in ipairs(data) do sum = sum + v end end return sum end",
     "data = list(range(1, 100001))\n"
     "def run():\n    s = 0\n    for k in range(10):\n        for v in data:\n            s += v\n    return s\n"},
    {"string building by append (200,000 chars)",
     "",
     "s: copy \"\" loop 100000 [append s \"ab\"]",
     "function run() local t = {} for i = 1, 100000 do t[#t + 1] = \"ab\" end return table.concat(t) end",
     "def run():\n    s = \"\"\n    for i in range(100000):\n        s += \"ab\"\n    return s\n"},
    // A new string each run, formed and appended to: the allocator and the
    // calls of three actions, which must not put each other out of the caches.
    {"word building (100,000 new strings)",
     "",
     "words: copy [] repeat i 100000 [append words append copy \"w\" i // 200]",
     "function run() local words = {} for i = 1, 100000 do words[i] = \"w\" .. (i % 200) end return words end",
     "def run():\n    words = []\n    for i in range(1, 100001):\n        words.append(\"w\" + str(i % 200))\n    return words\n"},
    {"word frequency (100,000 words, 200 distinct)",
     "words: copy [] repeat i 100000 [append words append copy \"w\" i // 200]",
     "counts: make map! [] foreach w words [counts/:w: 1 + any [counts/:w 0]]",
     "local words = {} for i = 1, 100000 do words[i] = \"w\" .. (i % 200) end\n"
     "function run() local c = {} for _, w in ipairs(words) do c[w] = (c[w] or 0) + 1 end return c end",
     "words = [\"w\" + str(i % 200) for i in range(1, 100001)]\n"
     "def run():\n    c = {}\n    for w in words:\n        c[w] = c.get(w, 0) + 1\n    return c\n"},
};

// Non-local exits: break, return and throw travel as a pending code; errors
// that the loop raises, or takes back from a native or action it called, as a
// prepared error; the others as a C++ exception. These rows show what each costs,
// beside the nearest that each peer does (its raise and catch for a throw and
// an error).
const Program exit_rows[] = {
    {"1,000,000 calls, normal completion", "f: func [] [1]", "loop 1000000 [f]",
     "local function f() return 1 end\n"
     "function run() for i = 1, 1000000 do f() end end",
     "def f():\n    return 1\n"
     "def run():\n    for i in range(1000000):\n        f()\n"},
    {"1,000,000 calls left by return", "f: func [] [return 1]", "loop 1000000 [f]",
     "local function f() do return 1 end end\n"
     "function run() for i = 1, 1000000 do f() end end",
     "def f():\n    return 1\n"
     "def run():\n    for i in range(1000000):\n        f()\n"},
    {"1,000,000 loops left by break", "", "loop 1000000 [loop 1 [break]]",
     "function run() for i = 1, 1000000 do for j = 1, 1 do break end end end",
     "def run():\n    for i in range(1000000):\n        for j in range(1):\n            break\n"},
    {"1,000,000 throws caught", "", "loop 1000000 [catch [throw 1]]",
     "function run() for i = 1, 1000000 do pcall(error, 1) end end",
     "class Thrown(Exception):\n    pass\n"
     "def run():\n    for i in range(1000000):\n        try:\n            raise Thrown\n"
     "        except Thrown:\n            pass\n"},
    {"1,000,000 errors caught by try", "", "loop 1000000 [try [1 / 0]]",
     "local z = 0\nlocal function f() return 1 // z end\n"
     "function run() for i = 1, 1000000 do pcall(f) end end",
     "z = 0\n"
     "def run():\n    for i in range(1000000):\n        try:\n            1 // z\n"
     "        except ZeroDivisionError:\n            pass\n"},
    {"1,000,000 words without value caught by try", "", "loop 1000000 [try [zz]]",
     "local function f() return zz.x end\n"
     "function run() for i = 1, 1000000 do pcall(f) end end",
     "def run():\n    for i in range(1000000):\n        try:\n            zz\n"
     "        except NameError:\n            pass\n"},
    {"1,000,000 errors made and done, caught by try", "", "loop 1000000 [try [do make error! \"x\"]]",
     "function run() for i = 1, 1000000 do pcall(error, \"x\") end end",
     "def run():\n    for i in range(1000000):\n        try:\n            raise Exception(\"x\")\n"
     "        except Exception:\n            pass\n"},
    // Raised inside a datatype's conversion and a series action: each peer's
    // nearest failing conversion and out-of-range store.
    {"1,000,000 failed conversions caught by try", "", "loop 1000000 [try [to integer! \"x\"]]",
     "local function f() return (\"x\") + 0 end\n"
     "function run() for i = 1, 1000000 do pcall(f) end end",
     "def run():\n    for i in range(1000000):\n        try:\n            int(\"x\")\n"
     "        except ValueError:\n            pass\n"},
    {"1,000,000 stores out of range caught by try", "b: [1]", "loop 1000000 [try [poke b 5 1]]",
     "local b = {1}\n"
     "function run() for i = 1, 1000000 do pcall(table.insert, b, 5, 1) end end",
     "b = [1]\n"
     "def run():\n    for i in range(1000000):\n        try:\n            b[4] = 1\n"
     "        except IndexError:\n            pass\n"},
    {"1,000,000 bad characters caught by try", "", "loop 1000000 [try [make char! -1]]",
     "local function f() return utf8.char(-1) end\n"
     "function run() for i = 1, 1000000 do pcall(f) end end",
     "def run():\n    for i in range(1000000):\n        try:\n            chr(-1)\n"
     "        except ValueError:\n            pass\n"},
    // Raised in a block a native evaluates (case), then handed on by it.
    {"1,000,000 failed conversions in case, by try", "", "loop 1000000 [try [case [true [to integer! \"x\"]]]]",
     "local function f() if true then return (\"x\") + 0 end end\n"
     "function run() for i = 1, 1000000 do pcall(f) end end",
     "def run():\n    for i in range(1000000):\n        try:\n            if True:\n                int(\"x\")\n"
     "        except ValueError:\n            pass\n"},
    // A syntax error in loaded text, through the library's load.
    {"100,000 syntax errors in load, by try", "", "loop 100000 [try [load \"[\"]]",
     "local function f() return assert(load(\"return {\")) end\n"
     "function run() for i = 1, 100000 do pcall(f) end end",
     "def run():\n    for i in range(100000):\n        try:\n            compile(\"[\", \"s\", \"eval\")\n"
     "        except SyntaxError:\n            pass\n"},
    // A token that its value's loader refuses (a tuple of too many parts),
    // beside each peer's compile of a malformed number.
    {"100,000 bad tuples in transcode, by try", "", "loop 100000 [try [transcode \"1.2.3.4.5.6.7.8.9.10.11.12.13\"]]",
     "local function f() return assert(load(\"return 1.2.3\")) end\n"
     "function run() for i = 1, 100000 do pcall(f) end end",
     "def run():\n    for i in range(100000):\n        try:\n            compile(\"1.2.3\", \"s\", \"eval\")\n"
     "        except SyntaxError:\n            pass\n"},
    // Refused by a path's walk: a field an object lacks, a set through none.
    {"1,000,000 missing fields in a path, by try", "o: make object! [a: 1]", "loop 1000000 [try [o/missing]]",
     "local o = {}\nlocal function f() return o.missing.x end\n"
     "function run() for i = 1, 1000000 do pcall(f) end end",
     "class O:\n    pass\no = O()\n"
     "def run():\n    for i in range(1000000):\n        try:\n            o.missing\n"
     "        except AttributeError:\n            pass\n"},
    {"1,000,000 set-paths through none, by try", "nn: none", "loop 1000000 [try [nn/a: 1]]",
     "local n\nlocal function f() n.a = 1 end\n"
     "function run() for i = 1, 1000000 do pcall(f) end end",
     "n = None\n"
     "def run():\n    for i in range(1000000):\n        try:\n            n.a = 1\n"
     "        except AttributeError:\n            pass\n"},
    // A parse rule the engine refuses, an error caused by name, and an
    // argument a function's spec refuses: beside each peer's plain raise, or
    // a built-in's refusal of an argument's type.
    {"100,000 bad parse rules, by try", "", "loop 100000 [try [parse [1] [zork]]]",
     "function run() for i = 1, 100000 do pcall(error, \"x\") end end",
     "def run():\n    for i in range(100000):\n        try:\n            raise ValueError(\"x\")\n"
     "        except ValueError:\n            pass\n"},
    {"1,000,000 errors caused by name, by try", "", "loop 1000000 [try [cause-error 'script 'invalid-arg 1]]",
     "function run() for i = 1, 1000000 do pcall(error, 1) end end",
     "def run():\n    for i in range(1000000):\n        try:\n            raise ValueError(1)\n"
     "        except ValueError:\n            pass\n"},
    {"1,000,000 arguments of a refused type, by try", "f: func [n [integer!]] [n]", "loop 1000000 [try [f \"x\"]]",
     "function run() for i = 1, 1000000 do pcall(math.floor, \"x\") end end",
     "import math\n"
     "def run():\n    for i in range(1000000):\n        try:\n            math.floor(\"x\")\n"
     "        except TypeError:\n            pass\n"},
    {"100,000 bad times in load, by try", "", "loop 100000 [try [load \"1:2:3:4\"]]",
     "local function f() return assert(load(\"return 1:2:3:4\")) end\n"
     "function run() for i = 1, 100000 do pcall(f) end end",
     "def run():\n    for i in range(100000):\n        try:\n            compile(\"1:2:3:4\", \"s\", \"eval\")\n"
     "        except SyntaxError:\n            pass\n"},
    // Refusals raised by a datatype's make and a series action.
    {"1,000,000 objects made of an integer, by try", "", "loop 1000000 [try [make object! 1]]",
     "local function f() return setmetatable({}, 1) end\n"
     "function run() for i = 1, 1000000 do pcall(f) end end",
     "def run():\n    for i in range(1000000):\n        try:\n            object(1)\n"
     "        except TypeError:\n            pass\n"},
    {"1,000,000 copies of a foreign part, by try", "s: \"abc\" t: \"xyz\"", "loop 1000000 [try [copy/part s t]]",
     "local s, t = \"abc\", {}\nlocal function f() return s:sub(1, t) end\n"
     "function run() for i = 1, 1000000 do pcall(f) end end",
     "s, t = \"abc\", \"xyz\"\n"
     "def run():\n    for i in range(1000000):\n        try:\n            s[:t]\n"
     "        except TypeError:\n            pass\n"},
};


double lua_seconds(const std::string& chunk) {
    std::string program = chunk +
                          "\nlocal best = 1e30\n"
                          "for r = 1, 3 do local t = os.clock() run() local d = os.clock() - t if d < best then best = d end end\n"
                          "print(best)\n";
    std::string path = "/tmp/tev_eval_bench.lua";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return -1;
    std::fputs(program.c_str(), f);
    std::fclose(f);
    FILE* p = popen(("lua5.4 " + path + " 2>/dev/null").c_str(), "r");
    if (!p) return -1;
    double secs = -1;
    if (std::fscanf(p, "%lf", &secs) != 1) secs = -1;
    pclose(p);
    return secs;
}

double python_seconds(const std::string& body) {
    return bench::python_seconds(
        "import time\n" + body +
        "best = 1e30\n"
        "for r in range(3):\n"
        "    t = time.perf_counter(); run(); best = min(best, time.perf_counter() - t)\n"
        "print(best)\n");
}

}  // namespace

// One row a program: the best of three runs of each side, and the ratios.
static void run_rows(const Program* rows, size_t count) {
    for (const Program* p = rows; p != rows + count; ++p) {
        if (!bench::tev_run(p->tev_setup)) continue;
        bool ok = true;
        double tev = bench::best_seconds(3, [&] { ok = ok && bench::tev_run(p->tev); });
        if (!ok) continue;
        double lua = lua_seconds(p->lua);
        double py = python_seconds(p->python);
        std::printf("%-46s %10.1f %10.1f %10.1f %9.2f %9.2f\n", p->name, tev * 1e3, lua * 1e3, py * 1e3,
                    lua > 0 ? tev / lua : 0.0, py > 0 ? tev / py : 0.0);
    }
}

static int run_benchmarks() {
    std::printf("%-46s %10s %10s %10s %9s %9s\n", "program", "tev ms", "lua ms", "python ms", "tev/lua",
                "tev/py");
    run_rows(programs, std::size(programs));
    std::printf("\n%-46s\n", "non-local exits (ms for 1,000,000: ns each)");
    run_rows(exit_rows, std::size(exit_rows));
    return 0;
}

int main(int argc, char** argv) { return startup_for_tests(argc, argv, run_benchmarks); }
