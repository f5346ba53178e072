#!/usr/bin/env python3
"""Random small Tev programs for the differential test of the evaluation loop.

Usage: gen_programs.py SEED OUT.tev. The file holds a few hundred programs,
each run by a driver that prints what it printed, its value or its error
(caption, Where and Near lines), the series, map and object it worked on and,
for some, the events of a trace run: a run with every expression through the
loop's expression step and a run through the loop's own ways must agree on
every line.
Programs always end: loops are counted or guarded by a counter, recursion
takes a depth that goes down.

What the programs are made of:
- integer expressions: operators (whose right operand may be a call or a
  paren), conditionals, do, reduce, catch and throw, try, recursion;
- calls with refinements: g/r, a function with two refinements used in both
  orders, natives such as append/only, copy/part, find/last, take/last;
- paths read from blocks (blk/2, blk/:i, blk/(expr)), nested blocks,
  objects (o/field, o/inner/x), maps (m/k, m/:key) and strings (s/1);
  set-paths on each, the word-frequency shape counts/:w: 1 + any [counts/:w 0],
  set-paths inside set-word chains, and paths that fail (missing fields, out
  of range, none in the middle);
- functions kept in objects and called through a path (o/fn x,
  o/inner/fn/twice x), get-paths and get-words of functions, paths on a
  function's arguments (p/field: p/field + 1, mp/:k);
- string and block natives as statements and arguments (append, insert, take,
  length?), the shapes of the string-building benchmarks;
- loop, while, until, repeat, forever and foreach with break, break/return
  and continue, and return or exit from a function in the middle of nested
  loops;
- a: b: chains, lit-words, get-words, set and get;
- words rebound mid-run: a function turned into an op, a function redefined
  by itself or by the function it calls, a path's function replaced, a
  function's refinements reordered, a map replaced by an object.
"""
import random
import sys

VARS = ["a", "b", "c", "x", "y"]
INT_OPS = ["+", "-", "*", "+", "-"]
COMPARE_OPS = ["=", "<", ">", "<>", "<=", ">="]
# What most programs stop at is chosen here, at a low rate: a program that
# errs in its first line shows little of the evaluator.
FAULTS = ["1 / 0", "throw 5", "break", "return 1", "a: \"t\" + 1", "q: q + 1", "undefined-word",
          "f2 1", "x: a plus b", "either none [1]", "a: 1 +", "b:", "g/nope 1", "y: 3 and none",
          "o/missing", "nums/9/x", "o/inner/y/z: 1", "g2/3 1"]
# Paths that fail or select nothing: a missing field, out of range, none or
# an integer in the middle, a bad refinement, a get-path on a missing field.
BAD_PATHS = ["o/missing", "o/inner/nope", "o/inner/y/z", "nums/9/x", "o/field/x", "nums/9: 1",
             "o/missing: 1", ":o/missing", "nb/3/1", "m/k/x", "s/9/x", "o/fn/nope 1", "g2/3 1",
             "nums/0", "nums/-1", "m/zz", "s/9", "o/inner/x/y: 3", "nb/1/9: 0", "m/zz/1",
             "o/inner/fn/twice/nope 1", ":g2/r", "nums/:key", "s/:key: #\"q\""]
# Words rebound mid-run: arity, kind and meaning change.
REBINDS = ["f1: :negate", "f1: func [p] [p * 3]", "h: func [p] [f1: :negate p]",
           "f1: does [7]", "plus: make op! :add", "f2: func [p q] [either p > q [q] [return p]]",
           "f2: :add", "blk: [a: a + 1 b]", "either: :either", "g: func [p /r s] [p]",
           "f1: func [p] [if p > 3 [return p - 1] p + 1]",
           # a function redefined while it runs, by itself or by what it calls
           "f1: func [p] [f1: func [p] [p * 5] p + 1]", "f1: func [p] [1 + k p]",
           "rec: func [n] [either n <= 0 [rec: func [n] [100] 0] [1 + rec n - 1]]",
           # a word turned into an op, from a native or from a function
           "f2: make op! :subtract", "plus: make op! func [p q] [p * 10 + q]",
           # the function a path reaches replaced, with another arity or by itself
           "o/fn: func [p] [o/fn: :negate p + 1]", "o/fn: :add", "o/inner/fn: func [p /twice] [p - 1]",
           # the same refinements in the other order of the spec
           "g2: func [p /t u /r q] [if r [p: p + (q * 10)] if t [p: p - u] p]",
           "key: 'j", "key: 'zz", "key: 'k",
           # what a path starts from replaced, with another type
           "m: make map! [k 5 j 6]", "m: make object! [k: 7 j: 8]", "o: make o [field: 5]"]


class Gen:
    """Integer-valued expressions and statements that keep their variables integers."""

    def __init__(self, rng):
        self.r = rng
        self.counter = 0
        # Set while making lf and ex, which must not call themselves.
        self.in_exit_function = False

    def fresh(self):
        self.counter += 1
        return "n%d" % self.counter

    def atom(self, d):
        r = self.r.random()
        if r < 0.35 or d <= 0:
            return self.r.choice([str(self.r.randint(-3, 9)), self.r.choice(VARS)])
        if r < 0.5:
            return "(" + self.expr(d - 1) + ")"
        call = self.call(d - 1)
        # A call whose last argument is a block or a string takes an
        # operator after it as the argument's: kept whole by a paren.
        return "(" + call + ")" if call.endswith(("]", '"')) else call

    def call(self, d):
        c = self.r.randint(0, 20)
        e = lambda: self.expr(d)
        if c == 0: return "f1 " + e()
        if c == 1: return "f2 " + e() + " " + e()
        if c == 2: return "g " + e()
        if c == 3: return "g/r " + e() + " " + e()
        if c == 4: return "rec %d" % self.r.randint(0, 6)
        if c == 5: return "either %s [%s] [%s]" % (self.cond(d), self.block_value(d), self.block_value(d))
        if c == 6: return "add " + e() + " " + e()
        if c == 7: return "negate " + e()
        if c == 8: return "do [%s]" % self.block_value(d)
        if c == 9: return "catch [%s throw %s %s]" % (self.stmt(d), e(), e())
        if c == 10: return "any [%s %s]" % (e(), e())
        if c == 11: return "first reduce [%s %s]" % (e(), e())
        if c == 12: return "h " + e()
        if c == 13: return "either %s %s [%s]" % (self.cond(d), self.r.choice(["[7]", "[a]", "blk"]), e())
        if c == 14: return "%s // %d" % (self.atom(d), self.r.randint(1, 4))
        if c == 15: return "length? reduce [%s %s]" % (e(), e())
        if c <= 18: return self.path_value(d)
        if c == 19: return self.series_value(d)
        return "max %s %s" % (e(), e())

    def path_value(self, d):
        """An integer read through a path, or a call through one."""
        e = lambda: self.expr(d)
        return self.r.choice([
            "nums/%d" % self.r.randint(1, 4), "nums/:" + self.r.choice(["a", "b", "c"]),
            "nums/(%s // 4 + 1)" % self.atom(d), "nb/%d/%d" % (self.r.randint(1, 2), self.r.randint(1, 2)),
            "o/field", "o/inner/x", "m/k", "m/:key", "any [m/:key 0]",
            "o/fn " + e(), "o/inner/fn " + e(), "o/inner/fn/twice " + e(),
            "g2/r %s %s" % (e(), e()), "g2/t %s %s" % (e(), e()),
            "g2/r/t %s %s %s" % (e(), e(), e()), "g2/t/r %s %s %s" % (e(), e(), e()),
            "g/r %s %s" % (e(), e()), "k " + e(),
            # paths on a function's own arguments (their last argument a
            # word, which would take an operator after it)
            "(ov o)", "(mk counts key)", "(mk m key)"])

    def series_value(self, d):
        """An integer from a series native, some of them changing the series."""
        return self.r.choice([
            "length? s", "length? nums", "length? append s \"x\"", "length? append nums %s" % self.expr(d),
            "index? any [find/last nums %s nums]" % self.atom(d), "length? copy/part s %d" % self.r.randint(0, 4),
            "any [take nums 0]", "any [take/last nums 0]", "length? insert s \"y\"",
            "length? head insert nums %s" % self.atom(d), "to integer! any [take s #\"0\"]"])

    def cond(self, d):
        return self.r.choice([self.atom(d) + " " + self.r.choice(COMPARE_OPS) + " " + self.atom(d),
                              "a < b", "x = 4", "c > 2", "true", "none", "not " + self.cond_simple(d),
                              self.cond_simple(d) + " " + self.r.choice(["and", "or"]) + " " + self.cond_simple(d),
                              "all [%s %s]" % (self.cond_simple(d), self.cond_simple(d))])

    def cond_simple(self, d):
        return "(%s %s %s)" % (self.atom(d), self.r.choice(COMPARE_OPS), self.atom(d))

    def expr(self, d):
        s = self.atom(d)
        for _ in range(self.r.choice([0, 0, 1, 1, 2, 3])):
            s += " " + self.r.choice(INT_OPS) + " " + self.atom(d)
        return s

    def block_value(self, d):
        """Statements, then an integer."""
        if self.r.random() < 0.5:
            return self.expr(d)
        return self.block(d) + " " + self.expr(d)

    def block(self, d, n=None):
        n = n if n is not None else self.r.randint(1, 3)
        return " ".join(self.stmt(d) for _ in range(n))

    def stmt(self, d):
        if self.r.random() < 0.03:
            return self.r.choice(FAULTS)
        c = self.r.randint(0, 26)
        if d <= 0 or c < 5:
            return "%s: %s" % (self.r.choice(VARS), self.expr(max(d, 1) - 1))
        if c == 5: return "print " + self.expr(d - 1)
        if c == 6: return "if %s [%s]" % (self.cond(d - 1), self.block(d - 1))
        if c == 7: return "either %s [%s] [%s]" % (self.cond(d - 1), self.block(d - 1), self.block(d - 1))
        if c == 8: return "loop %d [%s]" % (self.r.randint(0, 3), self.loop_body(d - 1))
        if c == 9:
            v = self.fresh()
            # The step in a paren: a body that begins with a word made an
            # operator (f2, plus) would take the counter as its left operand
            # and could hold it below the bound for ever.
            return "%s: 0 while [%s < %d] [(%s: %s + 1) %s]" % (v, v, self.r.randint(0, 3), v, v, self.loop_body(d - 1))
        if c == 10: return "repeat %s %d [%s]" % (self.fresh(), self.r.randint(0, 3), self.loop_body(d - 1))
        if c == 11: return "foreach %s [1 2 3] [%s]" % (self.fresh(), self.loop_body(d - 1))
        if c == 12: return self.r.choice(REBINDS)
        if c == 13: return "print mold try [%s]" % self.r.choice([self.expr(d - 1)] * 3 + FAULTS)
        if c == 14: return "catch [%s]" % self.r.choice(["throw " + self.expr(d - 1), self.block(d - 1)])
        if c == 15: return "(%s)" % self.block(d - 1)
        if c == 16: return "print [%s %s]" % (self.atom(d - 1), self.atom(d - 1))
        if c == 17: return "x: either plus? [a plus b] [a + b]"
        if c == 18: return self.set_path(d - 1)
        if c == 19: return self.path_stmt(d - 1)
        if c == 20: return self.series_stmt(d - 1)
        if c == 21: return self.loop_stmt(d - 1)
        if c == 22: return self.word_stmt(d - 1)
        if c == 23: return "%s: %s %s %s" % (self.r.choice(VARS), self.atom(d - 1), self.r.choice(INT_OPS),
                                            self.r.choice([self.call(d - 1), "(%s)" % self.expr(d - 1)]))
        if c == 24 and not self.in_exit_function:
            return self.r.choice(["print mold lf %s", "x: lf %s", "print mold ex %s"]) % self.expr(d - 1)
        return self.expr(d - 1)

    def set_path(self, d):
        """A set-path on a block, object, map or string, alone or in a chain."""
        e = self.expr(d)
        target = self.r.choice([
            "o/field", "o/inner/x", "o/inner/y", "m/:key", "m/k", "m/j", "counts/:key",
            "nums/%d" % self.r.randint(1, 4), "nums/:" + self.r.choice(["a", "b", "c"]),
            "nums/(%s // 4 + 1)" % self.atom(d), "nb/%d/%d" % (self.r.randint(1, 2), self.r.randint(1, 2))])
        shape = self.r.randint(0, 5)
        if shape == 0: return "%s: %s: %s" % (self.r.choice(VARS), target, e)
        if shape == 1: return "%s: %s: %s" % (target, self.r.choice(VARS), e)
        if shape == 2: return "s/%d: #\"%s\"" % (self.r.randint(1, 3), self.r.choice("xyz"))
        if shape == 3: return "counts/:key: 1 + any [counts/:key 0]"
        return "%s: %s" % (target, e)

    def path_stmt(self, d):
        """Path reads printed whole, the word-frequency loop, failing paths."""
        c = self.r.randint(0, 5)
        if c == 0:
            return "foreach %s words [counts/:%s: 1 + any [counts/:%s 0]]" % ((self.fresh(),) * 3)
        if c == 1:
            return "print mold try [%s]" % self.r.choice(BAD_PATHS)
        if c == 2:
            return "print mold reduce [%s]" % self.r.choice([
                "s/1 s/:a s/(a // 3 + 1)", "nb/2 o/inner/y", ":o/inner/fn :g2", "m/:key o/inner/x",
                "type? :o/fn type? get 'g2", "nums/:a nums/(b)"])
        if c == 3:
            return "f3: :o/%s %s: f3 %s" % (self.r.choice(["fn", "fn", "inner/fn"]), self.r.choice(VARS), self.expr(d))
        if c == 4:
            return "print mold %s" % self.r.choice(["g2/t/r", "g2/r/t", "o/inner/fn/twice"]) + " " + \
                " ".join(self.expr(d) for _ in range(3))
        return "print %s" % self.path_value(d)

    def series_stmt(self, d):
        """String and block natives as statements, some of them printed."""
        e = self.expr(d)
        return self.r.choice([
            "append s \"x\"", "append s form %s" % e, "insert s \"y\"", "take s", "print mold take s",
            "print length? append s \"z\"", "insert nums %s" % e, "append nums %s" % e, "take nums",
            "print mold take/last nums", "append/only bl [%s]" % e, "append/only bl reduce [%s]" % e,
            "insert/only bl nums", "print mold copy/part s %d" % self.r.randint(-1, 5),
            "print mold copy/part nums %s" % e, "print mold find/last nums %s" % e,
            "print mold find/tail nums %s" % e, "print mold find/last s \"x\"",
            "print mold remove/part copy nums %d" % self.r.randint(0, 3), "clear s",
            "t: copy \"\" repeat %s 3 [append t form %s append t \" \"] print mold t" % (self.fresh(), self.atom(d)),
            "foreach %s \"ab\" [append s %s]" % ((self.fresh(),) * 2),
            "print mold append/dup copy [] %s 2" % e, "print mold s", "print mold nums"])

    def loop_stmt(self, d):
        """until, forever, foreach and while with a guard counter; the loop's value printed or not."""
        v = self.fresh()
        body = self.loop_body(d)
        bound = self.r.randint(0, 4)
        loop = self.r.choice([
            "until [%s: %s + 1 if %s > 5 [break] %s %s >= %d]" % (v, v, v, body, v, bound),
            "forever [%s: %s + 1 if %s > %d [break] %s]" % (v, v, v, bound, body),
            "foreach %s copy nums [%s]" % (self.fresh(), body),
            "foreach %s words [%s]" % (self.fresh(), body),
            "while [all [%s < %d o/field < 50]] [%s: %s + 1 o/field: o/field + 1 %s]" % (v, bound, v, v, body)])
        return "%s: 0 %s%s" % (v, self.r.choice(["", "print mold "]), loop)

    def word_stmt(self, d):
        """Set-word chains, lit-words and get-words."""
        e = self.expr(d)
        v1, v2 = self.r.choice(VARS), self.r.choice(VARS)
        return self.r.choice([
            "%s: %s: %s" % (v1, v2, e), "x: y: c: " + e, "set '%s %s" % (v1, e), "%s: get '%s" % (v1, v2),
            "%s: :%s" % (v1, v2), "print mold '%s" % v1, "print mold :%s" % v1,
            "set [%s %s] reduce [%s %s]" % (v1, v2, e, self.expr(d)), "print mold reduce ['%s :%s]" % (v1, v2),
            "f3: :f1 %s: f3 %s" % (v1, e), "print mold type? :f2",
            "x: either op? :f2 [a f2 b] [f2 a b]"])

    def loop_body(self, d):
        s = self.block(d)
        if self.r.random() < 0.3:
            s += " if %s [%s]" % (self.cond(d), self.r.choice(["break", "continue", "break/return 9"]))
        return s

    def counted_loop(self, v, body):
        """A loop of at most three turns whose counter v runs from 1."""
        return self.r.choice([
            "foreach %s [1 2 3] [%s]" % (v, body), "repeat %s 3 [%s]" % (v, body),
            "%s: 0 while [%s < 3] [(%s: %s + 1) %s]" % (v, v, v, v, body),
            # a continue skips until's condition: the guard ends it
            "%s: 0 until [%s: %s + 1 if %s > 3 [break] %s %s >= 3]" % (v, v, v, v, body, v),
            "%s: 0 forever [%s: %s + 1 if %s > 3 [break] %s]" % (v, v, v, v, body)])

    def exit_function(self):
        """lf and ex leave nested loops from the middle, by return or exit."""
        self.in_exit_function = True
        outer, inner = self.fresh(), self.fresh()
        leave = self.r.choice(["return %s + p" % outer, "return p", "exit", "break/return p", "break", "continue"])
        core = "%s if %s + p > %d [%s] %s" % (self.block(1), outer, self.r.randint(1, 6), leave, self.block(1))
        outer_loop = self.counted_loop(outer, self.counted_loop(inner, core))
        self.in_exit_function = False
        lf = "lf: func [p] [%s p * 100]" % outer_loop
        ex = "ex: func [p] [%s: 0 forever [%s: %s + 1 if %s > 3 [break] repeat %s 2 [if %s = p [exit] " \
             "if %s = p [return %s * 10]]] p]" % ((outer,) * 4 + (inner, outer, inner, inner))
        return lf + " " + ex

    def program(self):
        defs = [
            "f1: func [p] [%s]" % self.r.choice(["p + 1", "p * 2", "either p > 2 [p - 1] [p + a]", "a: a + p p"]),
            "f2: func [p q] [%s]" % self.r.choice(["p + q", "either p > q [p] [return q]", "p * 2 - q",
                                                    "loop 2 [p: p + q] p", "if p > 0 [q] q"]),
            "g: func [p /r s] [either r [p + s] [p]]",
            "g2: func [p /r q /t u] [if r [p: p + (q * 10)] if t [p: p - u] p]",
            "rec: func [n] [either n <= 0 [0] [1 + rec n - 1]]",
            "h: func [p] [if p = 2 [return 20] f1 p]",
            "k: func [p] [f1: :negate p * 2]",
            "ov: func [p] [p/field: p/field + 1 p/inner/x] mk: func [mp k] [mp/:k: 1 + any [mp/:k 0]]",
            "blk: [b + 1]",
            "nums: copy [1 2 3 4] nb: copy/deep [[1 2] [3 4]] bl: copy [] s: copy \"abc\"",
            "o: make object! [field: 1 inner: make object! [x: 2 y: none fn: func [p /twice] "
            "[either twice [p * 2] [p + x]]] fn: func [p] [p + field]]",
            "m: make map! [k 1 j 2] key: 'k counts: make map! [] words: [k j k z]",
            self.exit_function(),
        ]
        return " ".join(defs) + " " + self.block(3, self.r.randint(2, 6)) + " " + self.expr(2)


DRIVER = r"""Tev [Title: "Random programs for the evaluation loop"]
; Each program runs from a clean set of words; the driver prints its value or
; its error, what became of the series, map and object it works on, and the
; events of a trace run when asked.
trace-events: copy []
; Most tracers written by hand take any value but unset!; the other kind
; takes unset too and sees the values a trace gives while a break, a throw or
; a return unwinds.
tracer: func [event code offset value ref frame] [
    append trace-events event
    append trace-events offset
    append trace-events type? :value
]
tracer-any: func [event code offset value [any-type!] ref [any-type!] frame] [
    append trace-events event
    append trace-events offset
    append trace-events either value? 'value [type? :value] ['unset]
]
plus?: does [value? 'plus]
run-program: func [number code [block!] traced [logic!] /local result] [
    print ["--- program" number]
    a: 1 b: 2 c: 3 x: 4 y: 5 q: 0 unset 'plus
    result: try [
        either traced [
            trace-events: copy []
            do/trace code either odd? number / 10 [:tracer-any] [:tracer]
        ] [do code]
    ]
    either error? :result [print form :result] [print ["=" mold/all :result]]
    print ["state" mold/all reduce [nums nb bl s m counts]]
    print ["object" mold/all try [reduce [o/field o/inner/x o/inner/y]]]
    if traced [print ["trace" mold trace-events]]
]
"""


def main():
    seed = int(sys.argv[1])
    rng = random.Random(seed)
    out = [DRIVER]
    for n in range(300):
        g = Gen(rng)
        traced = "true" if n % 10 == 0 else "false"
        out.append("run-program %d [%s] %s" % (n, g.program(), traced))
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
