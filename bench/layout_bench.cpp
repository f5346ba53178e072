// The layout dialect and the rich-text dialect on the headless platform:
// `layout` of 1,000 and of 10,000 faces (the time per face should stay flat)
// and `rtd-layout` of sources of 1,000 and 10,000 runs, beside a Python peer
// doing the same work in the same run: faces with a change hook made from
// style templates, their options read, their text measured on the same 8x16
// grid, placed in rows with spacing, margins and alignment; and a rich-text
// compiler with a style stack whose runs are merged and stably sorted.
#include <cstdio>
#include "bench/bench_tev.h"
#include "startup/startup.h"

using namespace tev;

namespace {

// One row of ten faces, in Tev and as Python tokens.
const char* const tev_setup =
    "unit: [button \"OK\" text \"label\" field \"abc\" check \"c\" base 20x20 button \"Yes\" text \"x\"\n"
    "       drop-list data [\"a\" \"b\"] radio \"r\" base 10x10 return]\n"
    "d1k: make block! 1100  loop 100 [append d1k unit]\n"
    "d10k: make block! 11000  loop 1000 [append d10k unit]\n"
    "rtd-unit: [b \"strong\" /b \" \" red [\"hot\"] \" \" i [\"it\"] \" \" u \"under\" /u]\n"
    "r1k: make block! 4000  loop 250 [append r1k rtd-unit]\n"
    "r10k: make block! 40000  loop 2500 [append r10k rtd-unit]\n";

// Face's __setattr__ is the change hook run on every facet set: it stores the value, returns early
// when a size or offset is unchanged, and clears data when text is set on a field or text face.
// layout builds each face from a deep copy of its style, so no face shares a template's values.
// fetch_options reads tokens up to the next style or return and grows the size to fit the measured
// text. For button "OK", the 16x16 text plus 16x0 padding stays inside 60x23, and the margins make
// it 62x25. Faces in a row are 10 apart, and return opens a row 10 below the tallest.
const char* const py_engine =
    "import copy\n"
    "STYLES = {\"button\": {\"type\": \"button\", \"size\": (60, 23), \"flags\": \"focusable\"},\n"
    "          \"text\": {\"type\": \"text\", \"size\": (80, 23)},\n"
    "          \"field\": {\"type\": \"field\", \"size\": (80, 23), \"flags\": \"focusable\"},\n"
    "          \"check\": {\"type\": \"check\", \"size\": (80, 23), \"flags\": \"focusable\"},\n"
    "          \"radio\": {\"type\": \"radio\", \"size\": (80, 23), \"flags\": \"focusable\"},\n"
    "          \"base\": {\"type\": \"base\", \"size\": (80, 80), \"color\": (128, 128, 128)},\n"
    "          \"drop-list\": {\"type\": \"drop-list\", \"size\": (100, 23), \"flags\": \"focusable\"}}\n"
    "PADDINGS = {\"check\": ((16, 0), (0, 0)), \"radio\": ((16, 0), (0, 0)), \"field\": ((0, 8), (0, 0)),\n"
    "            \"button\": ((8, 8), (0, 0)), \"drop-list\": ((0, 7), (0, 0))}\n"
    "MARGINS = {\"button\": ((1, 1), (1, 1))}\n"
    "FACETS = [\"type\", \"offset\", \"size\", \"text\", \"image\", \"color\", \"menu\", \"data\", \"enabled\",\n"
    "          \"visible\", \"selected\", \"flags\", \"options\", \"parent\", \"pane\", \"state\", \"rate\", \"edge\",\n"
    "          \"para\", \"font\", \"actors\", \"extra\", \"draw\"]\n"
    "class Face:\n"
    "    def __init__(self, **kw):\n"
    "        d = self.__dict__\n"
    "        for f in FACETS: d[f] = None\n"
    "        d[\"enabled\"] = True; d[\"visible\"] = True\n"
    "        for k, v in kw.items(): setattr(self, k, v)\n"
    "    def __setattr__(self, k, v):\n"
    "        d = self.__dict__\n"
    "        old = d.get(k)\n"
    "        d[k] = v\n"
    "        if k in (\"size\", \"offset\") and old == v: return\n"
    "        if k == \"text\" and d[\"type\"] in (\"field\", \"text\"): d[\"data\"] = None\n"
    "def measure(text):\n"
    "    lines = text.split(\"\\n\")\n"
    "    return (max(len(l) for l in lines) * 8, len(lines) * 16)\n"
    "def fetch_options(face, spec, i):\n"
    "    opts = {}\n"
    "    while i < len(spec) and spec[i] not in STYLES and spec[i] != \"return\":\n"
    "        v = spec[i]\n"
    "        if v == \"data\": opts[\"data\"] = list(spec[i + 1]); i += 2; continue\n"
    "        if isinstance(v, tuple): opts[\"size\"] = v\n"
    "        elif isinstance(v, str): opts[\"text\"] = v\n"
    "        i += 1\n"
    "    for k, v in opts.items(): setattr(face, k, v)\n"
    "    if \"size\" not in opts:\n"
    "        pad = PADDINGS.get(face.type)\n"
    "        pad = (pad[0][0] + pad[0][1], pad[1][0] + pad[1][1]) if pad else (0, 0)\n"
    "        sz = face.size\n"
    "        if face.type == \"drop-list\": m = max((measure(s) for s in face.data), default=measure(\"X\"))\n"
    "        else: m = measure(face.text) if face.text is not None else sz\n"
    "        face.size = (max(sz[0], pad[0] + m[0]), max(sz[1], pad[1] + m[1]))\n"
    "    mar = MARGINS.get(face.type)\n"
    "    if mar: face.size = (face.size[0] + mar[0][0] + mar[0][1], face.size[1] + mar[1][0] + mar[1][1])\n"
    "    return i\n"
    "def align(row):\n"
    "    for f in row:\n"
    "        mar = MARGINS.get(f.type)\n"
    "        if mar: f.offset = (f.offset[0], f.offset[1] - mar[1][0])\n"
    "def layout(spec):\n"
    "    win = Face(type=\"window\", size=(100, 100), pane=[])\n"
    "    cursor = [10, 10]; max_sz = 0; row = []; extent = (0, 0); bound = [10, 10]\n"
    "    i = 0\n"
    "    while i < len(spec):\n"
    "        v = spec[i]\n"
    "        if v == \"return\":\n"
    "            bound = [max(bound[0], cursor[0]), max(bound[1], cursor[1])]\n"
    "            align(row); row = []\n"
    "            cursor = [10, 10 + max(bound[1], cursor[1] + max_sz)]; max_sz = 0\n"
    "            i += 1; continue\n"
    "        face = Face(**copy.deepcopy(STYLES[v]))\n"
    "        face.parent = win\n"
    "        i = fetch_options(face, spec, i + 1)\n"
    "        face.options = {\"style\": v, \"ldl-align\": \"top\", \"at-offset\": None}\n"
    "        if max_sz > 0: cursor[0] += 10\n"
    "        max_sz = max(max_sz, face.size[1])\n"
    "        face.offset = (cursor[0], cursor[1]); cursor[0] += face.size[0]\n"
    "        win.pane.append(face); row.append(face)\n"
    "        extent = (max(extent[0], face.offset[0] + face.size[0]), max(extent[1], face.offset[1] + face.size[1]))\n"
    "    align(row)\n"
    "    win.size = (extent[0] + 10, extent[1] + 10)\n"
    "    return win\n"
    "UNIT = [\"button\", \"OK\", \"text\", \"label\", \"field\", \"abc\", \"check\", \"c\", \"base\", (20, 20),\n"
    "        \"button\", \"Yes\", \"text\", \"x\", \"drop-list\", \"data\", [\"a\", \"b\"], \"radio\", \"r\",\n"
    "        \"base\", (10, 10), \"return\"]\n"
    "D1K = UNIT * 100\n"
    "D10K = UNIT * 1000\n"
    "ATTR = {\"b\": \"bold\", \"i\": \"italic\", \"u\": \"underline\"}\n"
    "COLORS = {\"red\": (255, 0, 0)}\n"
    "def rtd(spec):\n"
    "    text = []; n = [0]; out = []; stack = []\n"
    "    def walk(items):\n"
    "        i = 0\n"
    "        while i < len(items):\n"
    "            v = items[i]\n"
    "            if isinstance(v, str) and v in ATTR or v in COLORS:\n"
    "                stack.append((n[0], v))\n"
    "                if i + 1 < len(items) and isinstance(items[i + 1], list):\n"
    "                    walk(items[i + 1]); i += 1\n"
    "                    close(v)\n"
    "            elif isinstance(v, str) and v.startswith(\"/\"): close(v[1:])\n"
    "            else: text.append(v); n[0] += len(v)\n"
    "            i += 1\n"
    "    def close(style):\n"
    "        start, s = stack.pop()\n"
    "        if s != style: raise ValueError(style)\n"
    "        if n[0] > start: out.append([(start + 1, n[0] - start), ATTR.get(s) or COLORS[s]])\n"
    "    walk(spec)\n"
    "    groups = {}; order = []\n"
    "    for g in out:\n"
    "        if g[0] in groups: groups[g[0]].extend(g[1:])\n"
    "        else: groups[g[0]] = g; order.append(g)\n"
    "    order.sort(key=lambda g: (g[0][0], -g[0][1]))\n"
    "    return \"\".join(text), order\n"
    "RTD_UNIT = [\"b\", \"strong\", \"/b\", \" \", \"red\", [\"hot\"], \" \", \"i\", [\"it\"], \" \", \"u\", \"under\", \"/u\"]\n"
    "R1K = RTD_UNIT * 250\n"
    "R10K = RTD_UNIT * 2500\n";

// Each job pairs Tev code that sets ok from a count with a Python expression that checks the same
// size. One rich-text unit yields four runs, spaces counted: bold (1, 6) for "strong", red (8, 3),
// italic (12, 2) and underline (15, 5), so 250 units give 1,000 runs. The Tev checks count twice
// as many values in r/2. rtd keeps a stack of open styles and raises when a close does not match
// the top. It keeps only non-empty runs, merges runs of equal start and length, and sorts by start
// with longer runs first.
const bench::TevPyJob jobs[] = {
    {"layout: 1,000 faces", tev_setup, "w: layout d1k  ok: 1000 = length? w/pane", "",
     "len(layout(D1K).pane) == 1000"},
    {"layout: 10,000 faces", tev_setup, "w: layout d10k  ok: 10000 = length? w/pane", "",
     "len(layout(D10K).pane) == 10000"},
    {"rtd-layout: 1,000 runs", tev_setup, "r: rtd-layout/only r1k  ok: 2000 = length? r/2", "",
     "len(rtd(R1K)[1]) == 1000"},
    {"rtd-layout: 10,000 runs", tev_setup, "r: rtd-layout/only r10k  ok: 20000 = length? r/2", "",
     "len(rtd(R10K)[1]) == 10000"},
};

}  // namespace

// All timing and reporting happen inside the two bench helpers; this function only fixes their
// order, with the header first.
static int run_benchmarks() {
    // The width 40 given here is the same width given to every row below.
    bench::print_tev_py_header(40);
    // py_engine goes with every job because the Python expressions call layout and rtd and read
    // D1K, D10K, R1K and R10K, which only that text defines. A layout unit holds ten faces, so
    // D1K's 100 units and D10K's 1,000 units match the counts both sides check.
    for (const bench::TevPyJob& j : jobs) bench::run_tev_py_job(j, 40, "", py_engine);
    return 0;
}

// run_benchmarks runs as the function handed to startup_for_tests, together with the program's
// arguments.
int main(int argc, char** argv) { return startup_for_tests(argc, argv, run_benchmarks); }
