// The GUI engine's language level on the headless platform: event dispatch
// through `awake` (the seven global event functions, the actor, the bubbling),
// facet assignments with and without automatic synchronisation, and walks of a
// 10,000-face tree, beside the same walks over plain Python objects (no toolkit:
// a face class with a change hook, an event-function list and a recursive
// dispatch doing what `awake` does) in the same run.
#include <cstdio>
#include "bench/bench_tev.h"
#include "startup/startup.h"

using namespace tev;

namespace {

// The Python peer: faces whose attribute assignment runs a change handler that
// marks the facet and, with auto-sync on, updates the native side at once;
// seven global event functions that inspect the event as the Tev ones do; and
// a dispatch that runs them, then the actor, then the parents.
const char* const py_engine =
    "FACETS = [\"type\",\"offset\",\"size\",\"text\",\"image\",\"color\",\"menu\",\"data\",\"enabled\",\"visible\",\n"
    "          \"selected\",\"flags\",\"options\",\"parent\",\"pane\",\"state\",\"rate\",\"edge\",\"para\",\"font\",\n"
    "          \"actors\",\"extra\",\"draw\"]\n"
    "BIT = {f: 1 << i for i, f in enumerate(FACETS)}\n"
    "view = {\"auto_sync\": True, \"updates\": 0}\n"
    "def update_view(face):\n"
    "    view[\"updates\"] += 1\n"
    "    face.__dict__[\"state\"][1] = 0\n"
    "class Face:\n"
    "    def __init__(self, **kw):\n"
    "        d = self.__dict__\n"
    "        for f in FACETS: d[f] = None\n"
    "        d[\"enabled\"] = True; d[\"visible\"] = True; d[\"type\"] = \"face\"\n"
    "        d.update(kw)\n"
    "    def __setattr__(self, k, v):\n"
    "        d = self.__dict__\n"
    "        old = d.get(k)\n"
    "        d[k] = v\n"
    "        if k in (\"state\", \"extra\"): return\n"
    "        if k in (\"size\", \"offset\") and old == v: return\n"
    "        st = d[\"state\"]\n"
    "        if st is not None:\n"
    "            st[1] |= BIT.get(k, 0)\n"
    "            if st[0] and view[\"auto_sync\"]: show(self)\n"
    "def show(face):\n"
    "    st = face.__dict__[\"state\"]\n"
    "    if st[1]: update_view(face)\n"
    "    return True\n"
    "class Event:\n"
    "    def __init__(self, type, face, key=None, flags=()):\n"
    "        self.type = type; self.face = face; self.key = key; self.flags = flags\n"
    "def ev_tab(face, e):\n"
    "    if e.type == \"key-down\" and e.key == \"\\t\": return \"stop\"\n"
    "    return e\n"
    "def ev_field_sync(face, e):\n"
    "    if e.type == \"change\" and face.type == \"field\": face.data = face.text\n"
    "    return None\n"
    "def ev_reactors(face, e):\n"
    "    if e.type in (\"change\", \"enter\", \"unfocus\"): pass\n"
    "    if face.type == \"window\" and e.type in (\"move\", \"resize\"): pass\n"
    "    return None\n"
    "def ev_radio(face, e):\n"
    "    if e.type == \"click\" and face.type == \"radio\": e.type = \"change\"\n"
    "    return e\n"
    "def ev_enter(face, e):\n"
    "    if e.type == \"key\" and e.key in (\"\\r\", \"\\n\"): e.type = \"enter\"\n"
    "    return e\n"
    "def ev_debug(face, e):\n"
    "    if view.get(\"debug\"): print(face.type, e.type)\n"
    "    return None\n"
    "def ev_dragging(face, e):\n"
    "    if isinstance(face.options, dict) and \"drag-on\" in face.options: pass\n"
    "    return None\n"
    "handlers = [ev_tab, ev_field_sync, ev_reactors, ev_radio, ev_enter, ev_debug, ev_dragging]\n"
    "def do_actor(face, e, t):\n"
    "    a = face.actors\n"
    "    if a is None: return None\n"
    "    fn = a.get(\"on-\" + t)\n"
    "    if fn is None: return None\n"
    "    try: return fn(face, e)\n"
    "    except Exception as x: print(x)\n"
    "def awake(e, face=None):\n"
    "    first = face is None\n"
    "    if first:\n"
    "        face = e.face\n"
    "        if face is None: return None\n"
    "        for h in handlers:\n"
    "            r = h(face, e)\n"
    "            if isinstance(r, Event): e = r\n"
    "            elif r is None or r is False: pass\n"
    "            else: return r\n"
    "    r = do_actor(face, e, e.type)\n"
    "    if face.parent is not None and r not in (\"done\", \"continue\"):\n"
    "        if awake(e, face.parent) == \"stop\": return \"stop\"\n"
    "    return r\n"
    "def focusable(f):\n"
    "    return f.visible and f.enabled and f.flags == \"focusable\"\n"
    "def get_focusable(faces, start=0):\n"
    "    for f in faces[start:]:\n"
    "        if focusable(f): return f\n"
    "        if f.pane:\n"
    "            r = get_focusable(f.pane)\n"
    "            if r is not None: return r\n"
    "    return None\n"
    "def foreach_face(face, fn):\n"
    "    for f in face.pane or ():\n"
    "        fn(f)\n"
    "        if f.pane is not None: foreach_face(f, fn)\n";

// A face five levels deep: window, four panels, then the target; every level
// answers `over` with an actor that counts.
const char* const tev_deep_tree =
    "hits: 0\n"
    "counting: make object! [on-over: func [f e] [hits: hits + 1 none]]\n"
    "leaf: make face! [type: 'base size: 10x10 actors: counting]\n"
    "inner: leaf\n"
    "loop 4 [inner: make face! [type: 'panel size: 100x100 pane: reduce [inner] actors: counting]]\n"
    "win: view/no-wait make face! [type: 'window size: 300x300 pane: reduce [inner] actors: counting]\n"
    "over: make event! [type: 'over face: leaf window: win offset: 1x1]\n"
    "awake: get in system/view 'awake\n";
// Python counterpart of the Tev tree: a screen face above the window, four panels and the leaf,
// where every face but the screen answers `over` with a counting actor. One event therefore runs
// six actors as it bubbles from the leaf up to the window. The screen has no actors, and its
// parent is None, so the bubbling ends there. So 10,000 events must add exactly 60,000 hits, and
// that is what `dispatch` checks. The state list's first item turns on the immediate `show` in
// `__setattr__`, and its second item holds the dirty-facet bits.
const char* const py_deep_tree =
    "hits = [0]\n"
    "def count(f, e):\n"
    "    hits[0] += 1\n"
    "    return None\n"
    "screen = Face(type=\"screen\", state=[1, 0, None, False])\n"
    "win = Face(type=\"window\", actors={\"on-over\": count}, parent=screen, state=[1, 0, None, False])\n"
    "inner = win\n"
    "for _ in range(4):\n"
    "    p = Face(type=\"panel\", actors={\"on-over\": count}, parent=inner, state=[1, 0, None, False])\n"
    "    inner = p\n"
    "leaf = Face(type=\"base\", actors={\"on-over\": count}, parent=inner, state=[1, 0, None, False])\n"
    "def dispatch():\n"
    "    n0 = hits[0]\n"
    "    for _ in range(10000): awake(Event(\"over\", leaf))\n"
    "    return hits[0] - n0 == 60000\n";

// 100 panels of 100 faces; the one focusable face is the last.
const char* const tev_wide_tree =
    "big: make face! [type: 'window size: 10x10 pane: make block! 100]\n"
    "loop 100 [\n"
    "  p: make face! [type: 'panel pane: make block! 100]\n"
    "  loop 100 [append p/pane make face! [type: 'base]]\n"
    "  append big/pane p\n"
    "]\n"
    "target: last big/pane/100/pane\n"
    "target/flags: 'focusable\n"
    "foreach p big/pane [foreach f p/pane [f/parent: p] p/parent: big]\n";
// Python counterpart of the wide tree: 100 panels plus 10,000 base faces, so 10,100 faces under
// the window, the count `visit` must reach. Parents are passed to the constructor here, where the
// Tev tree sets them after building. These faces have no state list, so assigning `flags` only
// stores the value and sets no dirty bit. The only focusable face is the last face of the last
// panel, so `get_focusable` has to walk the whole tree before it finds it. `seen` is a one-item
// list so that `visit` can change the counter in place.
const char* const py_wide_tree =
    "big = Face(type=\"window\", pane=[])\n"
    "for _ in range(100):\n"
    "    p = Face(type=\"panel\", pane=[], parent=big)\n"
    "    for _ in range(100): p.pane.append(Face(type=\"base\", parent=p))\n"
    "    big.pane.append(p)\n"
    "target = big.pane[-1].pane[-1]\n"
    "target.flags = \"focusable\"\n"
    "seen = [0]\n"
    "def visit(f): seen[0] += 1\n";

// Each job names a row and gives the Tev set-up, the Tev work, the Python set-up and a Python
// expression. Each side's work ends in a truth value that holds only if the work really ran, for
// example 60,000 hits, or the dirty bits at 0 after a sync. In the auto-sync row, every assignment
// shows the face at once. In the do-no-sync row, the syncs are put off until the single `show`.
// Each Python offset differs from the last, so the `old == v` shortcut never skips the change
// hook. The foreach-face expression uses a tuple to reset the counter, run the walk and give back
// the comparison in one expression.
const bench::TevPyJob jobs[] = {
    {"awake: 10,000 over events, face 5 levels deep", tev_deep_tree,
     "h0: hits loop 10000 [awake over] ok: hits - h0 = 60000", py_deep_tree, "dispatch()"},
    {"10,000 facet assignments, auto-sync on", tev_deep_tree,
     "repeat i 10000 [leaf/offset: as-pair i 1] ok: leaf/state/2 = 0",
     "view[\"auto_sync\"] = True\n"
     "f = Face(type=\"base\", state=[1, 0, None, False])\n"
     "def assign():\n"
     "    for i in range(1, 10001): f.offset = (i, 1)\n"
     "    return f.state[1] == 0\n",
     "assign()"},
    {"10,000 facet assignments, do-no-sync and one show", tev_deep_tree,
     "do-no-sync [repeat i 10000 [leaf/offset: as-pair i 2]] show win ok: leaf/state/2 = 0",
     "f = Face(type=\"base\", state=[1, 0, None, False])\n"
     "def assign():\n"
     "    view[\"auto_sync\"] = False\n"
     "    for i in range(1, 10001): f.offset = (i, 2)\n"
     "    view[\"auto_sync\"] = True\n"
     "    show(f)\n"
     "    return f.state[1] == 0\n",
     "assign()"},
    {"foreach-face over 10,100 faces", tev_wide_tree,
     "n: 0 foreach-face big [n: n + 1] ok: n = 10100", py_wide_tree,
     "(seen.__setitem__(0, 0), foreach_face(big, visit), seen[0] == 10100)[2]"},
    {"get-focusable over 10,100 faces", tev_wide_tree,
     "ok: same? target get-focusable big/pane", py_wide_tree, "get_focusable(big.pane) is target"},
};

}  // namespace

// Handed to `startup_for_tests`, so it runs only once the runtime has started.
static int run_benchmarks() {
    // The 52 here must match the name-column width passed to each job below, or the rows would not
    // line up under the header.
    bench::print_tev_py_header(52);
    for (const bench::TevPyJob& j : jobs) {
        // `unview/all` closes any windows left open by the previous job, so each job starts with
        // no window showing. A job is skipped when that call fails. The Python engine source goes
        // with every job, so each Python set-up can use `Face`, `awake` and the walks.
        if (bench::tev_run("unview/all")) bench::run_tev_py_job(j, 52, "", py_engine);
    }
    // Returns 0 even when jobs were skipped, so the exit status says nothing about skipped rows.
    return 0;
}

// The whole program is the runtime's test start-up with this benchmark as the test body, in the
// same way `win_bench.h` runs `run_windows_bench`.
int main(int argc, char** argv) { return startup_for_tests(argc, argv, run_benchmarks); }
