#!/usr/bin/env python3
"""Random small Tev programs for the differential test of the evaluators.

Usage: gen_programs.py SEED OUT.tev. The file holds a few hundred programs,
each run by a driver that prints what it printed, its value or its error
(caption, Where and Near lines) and, for some, the events of a trace run:
the evaluators must agree on every line. Programs always end: loops are
counted, recursion takes a depth that goes down.
"""
import random
import sys

VARS = ["a", "b", "c", "x", "y"]
INT_OPS = ["+", "-", "*", "+", "-"]
COMPARE_OPS = ["=", "<", ">", "<>", "<=", ">="]
# What most programs stop at is chosen here, at a low rate: a program that
# errs in its first line shows little of the evaluator.
FAULTS = ["1 / 0", "throw 5", "break", "return 1", "a: \"t\" + 1", "q: q + 1", "undefined-word",
          "f2 1", "x: a plus b", "either none [1]", "a: 1 +", "b:", "g/nope 1", "y: 3 and none"]


class Gen:
    """Integer-valued expressions and statements that keep their variables integers."""

    def __init__(self, rng):
        self.r = rng
        self.counter = 0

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
        # A call whose last argument is a block takes an operator after it
        # as the block's: kept whole by a paren.
        return "(" + call + ")" if call.endswith("]") else call

    def call(self, d):
        c = self.r.randint(0, 16)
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
        return "max %s %s" % (e(), e())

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
        c = self.r.randint(0, 18)
        if d <= 0 or c < 5:
            return "%s: %s" % (self.r.choice(VARS), self.expr(max(d, 1) - 1))
        if c == 5: return "print " + self.expr(d - 1)
        if c == 6: return "if %s [%s]" % (self.cond(d - 1), self.block(d - 1))
        if c == 7: return "either %s [%s] [%s]" % (self.cond(d - 1), self.block(d - 1), self.block(d - 1))
        if c == 8: return "loop %d [%s]" % (self.r.randint(0, 3), self.loop_body(d - 1))
        if c == 9:
            v = self.fresh()
            return "%s: 0 while [%s < %d] [%s: %s + 1 %s]" % (v, v, self.r.randint(0, 3), v, v, self.loop_body(d - 1))
        if c == 10: return "repeat %s %d [%s]" % (self.fresh(), self.r.randint(0, 3), self.loop_body(d - 1))
        if c == 11: return "foreach %s [1 2 3] [%s]" % (self.fresh(), self.loop_body(d - 1))
        if c == 12:  # words rebound mid-run: arity, kind and meaning change
            return self.r.choice(["f1: :negate", "f1: func [p] [p * 3]", "h: func [p] [f1: :negate p]",
                                  "f1: does [7]", "plus: make op! :add", "f2: func [p q] [either p > q [q] [return p]]",
                                  "f2: :add", "blk: [a: a + 1 b]", "either: :either", "g: func [p /r s] [p]",
                                  "f1: func [p] [if p > 3 [return p - 1] p + 1]"])
        if c == 13: return "print mold try [%s]" % self.r.choice([self.expr(d - 1)] * 3 + FAULTS)
        if c == 14: return "catch [%s]" % self.r.choice(["throw " + self.expr(d - 1), self.block(d - 1)])
        if c == 15: return "(%s)" % self.block(d - 1)
        if c == 16: return "print [%s %s]" % (self.atom(d - 1), self.atom(d - 1))
        if c == 17: return "x: either plus? [a plus b] [a + b]"
        return self.expr(d - 1)

    def loop_body(self, d):
        s = self.block(d)
        if self.r.random() < 0.3:
            s += " if %s [%s]" % (self.cond(d), self.r.choice(["break", "continue", "break/return 9"]))
        return s

    def program(self):
        defs = [
            "f1: func [p] [%s]" % self.r.choice(["p + 1", "p * 2", "either p > 2 [p - 1] [p + a]", "a: a + p p"]),
            "f2: func [p q] [%s]" % self.r.choice(["p + q", "either p > q [p] [return q]", "p * 2 - q",
                                                    "loop 2 [p: p + q] p", "if p > 0 [q] q"]),
            "g: func [p /r s] [either r [p + s] [p]]",
            "rec: func [n] [either n <= 0 [0] [1 + rec n - 1]]",
            "h: func [p] [if p = 2 [return 20] f1 p]",
            "blk: [b + 1]",
        ]
        return " ".join(defs) + " " + self.block(3, self.r.randint(2, 6)) + " " + self.expr(2)


DRIVER = r"""Tev [Title: "Random programs for the evaluators"]
; Each program runs from a clean set of words; the driver prints its value or
; its error, and the events of a trace run when asked.
trace-events: copy []
tracer: func [event code offset value ref frame] [
    append trace-events event
    append trace-events offset
    append trace-events type? :value
]
plus?: does [value? 'plus]
run-program: func [number code [block!] traced [logic!] /local result] [
    print ["--- program" number]
    a: 1 b: 2 c: 3 x: 4 y: 5 q: 0 unset 'plus
    result: try [either traced [trace-events: copy [] do/trace code :tracer] [do code]]
    either error? :result [print form :result] [print ["=" mold/all :result]]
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
