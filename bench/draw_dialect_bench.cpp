// The draw dialect's share of drawing: 10,000 mixed commands through the
// recording renderer (commands per second), against a Python peer that walks
// an equivalent token list with a dispatch table, checks the same argument
// classes and calls a renderer object that keeps the same kind of state.
#include <cstdio>
#include <string>
#include "bench/bench_common.h"
#include "bench/bench_tev.h"
#include "startup/startup.h"
#include "view/draw/draw_dialect.h"
#include "view/draw/recording_renderer.h"

using namespace tev;

namespace {

// Twelve commands per round (the nested ones counted), in the dialect's text.
const char* const round_text =
    "pen 10.20.30 fill-pen 200.100.50.10 line-width 2 box 10x10 50x50 5 "
    "line 0x0 10x10 20x0 30x30 circle 40x40 12 rotate 30 50x50 "
    "push [translate 5x5 box 0x0 9x9] text 3x3 \"hi\" "
    "shape [move 0x0 line 10x0 10x10 close] ";
// Counts pen, fill-pen, line-width, box, line, circle, rotate, push, the translate and box inside
// push, text and shape. The move, line and close inside shape belong to shape and are not counted.
// The count only turns times into commands per second.
constexpr int COMMANDS_PER_ROUND = 12;
// Rounded up so the run holds at least 10,000 commands: 10000 / 12 is 833, so 834 rounds give 834
// * 12 = 10,008 commands, the figure that is printed and divided by.
constexpr int ROUNDS = 10000 / COMMANDS_PER_ROUND + 1;

// Gets ROUNDS from a line put before it, which the text's leading newline ends, and gets best from
// python_best_seconds. Pt and Col subclass tuple so that the argument checks can tell a point from
// a colour by type. Nested lists play the part of blocks, and c_push restores the saved state in
// finally even when the inner walk raises. The token list is built once and only the walk is
// timed.
const char* const python_peer = R"PY(
class R:
    def __init__(s): s.pen=1; s.fill=0; s.width=1.0; s.m=[1,0,0,1,0,0]; s.saved=[]; s.n=0
    def set_pen(s,c): s.pen=1
    def set_fill(s,c): s.fill=1
    def set_width(s,w): s.width=w
    def shape(s,*a): s.n+=1
    def rotate(s,a,c): s.m=[s.m[0],s.m[1],s.m[2],s.m[3],s.m[4]+c[0],s.m[5]+c[1]]
    def translate(s,p): s.m=s.m[:4]+[s.m[4]+p[0],s.m[5]+p[1]]
    def push(s): s.saved.append((s.pen,s.fill,s.width,list(s.m)))
    def pop(s): s.pen,s.fill,s.width,s.m=s.saved.pop()
class Pt(tuple): pass
class Col(tuple): pass
def isnum(v): return type(v) in (int,float)
def need(ts,i,pred):
    if i>=len(ts) or not pred(ts[i]): raise ValueError(i)
    return ts[i]
def ispt(v): return type(v) is Pt
def iscol(v): return type(v) is Col
def points(ts,i):
    out=[]
    while i<len(ts) and ispt(ts[i]): out.append(ts[i]); i+=1
    return out,i
def draw(ts,r):
    i=0
    while i<len(ts):
        w=ts[i]
        if type(w) is list: draw(w,r); i+=1; continue
        h=CMDS.get(w)
        if h is None: raise ValueError(i)
        i=h(ts,i+1,r)
def c_pen(ts,i,r): r.set_pen(need(ts,i,iscol)); return i+1
def c_fill(ts,i,r): r.set_fill(need(ts,i,iscol)); return i+1
def c_width(ts,i,r): r.set_width(float(need(ts,i,isnum))); return i+1
def c_box(ts,i,r):
    a=need(ts,i,ispt); b=need(ts,i+1,ispt); i+=2
    rad=None
    if i<len(ts) and isnum(ts[i]): rad=ts[i]; i+=1
    r.shape(a,b,rad); return i
def c_line(ts,i,r):
    p,j=points(ts,i)
    if len(p)<2: raise ValueError(j)
    r.shape(p); return j
def c_circle(ts,i,r):
    c=need(ts,i,ispt); rad=need(ts,i+1,isnum); r.shape(c,rad); return i+2
def c_rotate(ts,i,r):
    a=need(ts,i,isnum); i+=1; c=None
    if i<len(ts) and ispt(ts[i]): c=ts[i]; i+=1
    r.rotate(a,c or (0,0)); return i
def c_translate(ts,i,r): r.translate(need(ts,i,ispt)); return i+1
def c_push(ts,i,r):
    b=need(ts,i,lambda v: type(v) is list); r.push()
    try: draw(b,r)
    finally: r.pop()
    return i+1
def c_text(ts,i,r): p=need(ts,i,ispt); s=need(ts,i+1,lambda v: type(v) is str); r.shape(p,s); return i+2
def c_shape(ts,i,r):
    b=need(ts,i,lambda v: type(v) is list); j=0
    while j<len(b):
        w=b[j]; j+=1
        if w=="move": r.shape(need(b,j,ispt)); j+=1
        elif w=="line":
            p,j=points(b,j)
            if not p: raise ValueError(j)
            r.shape(p)
        elif w=="close": r.shape()
        else: raise ValueError(j)
    r.shape(); return i+1
CMDS={"pen":c_pen,"fill-pen":c_fill,"line-width":c_width,"box":c_box,"line":c_line,"circle":c_circle,
      "rotate":c_rotate,"translate":c_translate,"push":c_push,"text":c_text,"shape":c_shape}
one=["pen",Col((10,20,30)),"fill-pen",Col((200,100,50,10)),"line-width",2,"box",Pt((10,10)),Pt((50,50)),5,
     "line",Pt((0,0)),Pt((10,10)),Pt((20,0)),Pt((30,30)),"circle",Pt((40,40)),12,"rotate",30,Pt((50,50)),
     "push",["translate",Pt((5,5)),"box",Pt((0,0)),Pt((9,9))],"text",Pt((3,3)),"hi",
     "shape",["move",Pt((0,0)),"line",Pt((10,0)),Pt((10,10)),"close"]]
ts=one*ROUNDS
print(best(lambda: draw(ts,R())))
)PY";

// Builds the whole source text first and transcodes it once into the cell from stack_push, so the
// timed runs measure only draw_commands walking that block and driving the renderer.
int run_benchmarks() {
    std::string text;
    for (int k = 0; k < ROUNDS; ++k) text += round_text;
    double commands = double(ROUNDS) * COMMANDS_PER_ROUND;
    StackScope scope;
    Cell* block = stack_push();
    transcode_utf8(block, reinterpret_cast<const uint8_t*>(text.data()), text.size());

    std::printf("draw dialect: %.0f mixed commands through the recording renderer\n", commands);
    // Each timed run makes a new renderer, so nothing carries from one run to the next. The record
    // flag selects whether the renderer's recording is on or only its state is kept.
    auto timed = [&](bool record) {
        return bench::best_seconds(5, [&] {
            RecordingRenderer r;
            r.recording = record;
            draw_commands(r, block, DrawOptions{});
        });
    };
    // The state-only time is the one the Python ratio is taken against.
    double state_only = timed(false), recorded = timed(true);
    // Gives, for example, "ROUNDS = 834" followed by the peer text, whose opening newline ends
    // that assignment.
    std::string peer = std::string("ROUNDS = ") + std::to_string(ROUNDS) + python_peer;
    double py = bench::python_best_seconds("", peer);
    std::printf("  %-34s %10.0f commands/s  %8.3f ms\n", "dialect + draw context", commands / state_only,
                state_only * 1e3);
    std::printf("  %-34s %10.0f commands/s  %8.3f ms\n", "dialect + draw context + record", commands / recorded,
                recorded * 1e3);
    // python_seconds yields -1 when the peer cannot start or prints no number, so only a positive
    // time is reported.
    if (py > 0) {
        std::printf("  %-34s %10.0f commands/s  %8.3f ms\n", "Python 3 dispatch peer", commands / py, py * 1e3);
        // Above 1 means the Tev run without recording took less time than the peer.
        std::printf("  ratio (Python time / Tev time): %.2f\n", py / state_only);
    } else {
        std::printf("  (no python3: no peer)\n");
    }
    return 0;
}

}  // namespace

// run_benchmarks runs as the function handed to startup_for_tests, together with the program's
// arguments.
int main(int argc, char** argv) { return startup_for_tests(argc, argv, run_benchmarks); }
