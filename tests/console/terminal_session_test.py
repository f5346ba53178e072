#!/usr/bin/env python3
# The host console as a person meets it: sessions typed through a
# pseudo-terminal (keys, history, completion, Ctrl+C, Ctrl+D), and piped
# sessions and scripts (the end of input, reading loops, error reports on
# standard error). Usage: terminal_session_test.py TEV [--piped-only]
# (--piped-only: a build without line editing, whose console reads plain lines)
import fcntl
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

TEV = os.path.abspath(sys.argv[1])
PIPED_ONLY = "--piped-only" in sys.argv[2:]
# Generous: only a console that hangs or loops reaches it.
HANG_GUARD = 20.0
failures = []
home = tempfile.mkdtemp(prefix="tev-terminal-")


def check(what, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)
        if detail:
            print("     " + detail)


class Terminal:
    """A tev under a pseudo-terminal: keys in, screen text out."""

    def __init__(self, *args, program=TEV):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.environ.update(HOME=home, TERM="xterm", LANG="C.UTF-8")
            os.environ.pop("EDITRC", None)
            os.chdir(home)
            os.execv(program, [program, *args])
        self.out = b""
        self.status = None

    def read_until(self, pattern, timeout=HANG_GUARD):
        """Reads until the text seen after `start` matches; the match or None."""
        end = time.time() + timeout
        while True:
            m = re.search(pattern, self.text(self.mark))
            if m:
                return m
            left = end - time.time()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.fd], [], [], min(left, 0.1))
            if ready:
                try:
                    data = os.read(self.fd, 4096)
                except OSError:
                    data = b""
                if not data:
                    m = re.search(pattern, self.text(self.mark))
                    return m
                self.out += data

    mark = 0

    def text(self, start=0):
        return self.out[start:].decode("utf-8", "replace")

    def send(self, keys, then=None):
        """Types keys; with `then`, waits for that pattern in what follows."""
        self.mark = len(self.out)
        os.write(self.fd, keys.encode())
        if then is not None:
            return self.read_until(then)
        return None

    def finish(self):
        end = time.time() + HANG_GUARD
        while time.time() < end:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                break
            ready, _, _ = select.select([self.fd], [], [], 0.1)
            if ready:
                try:
                    self.out += os.read(self.fd, 4096)
                except OSError:
                    pass
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)
        return self.status


PROMPT = r">> $"
UP = "\x1b[A"


def terminal_sessions():
    t = Terminal()
    check("the banner and the first prompt", t.read_until(r"Type HELP[^\n]*\n\r?\n>> ") is not None, repr(t.text()))

    # History: Up goes back through the lines entered, newest first.
    # (each step waits for the next prompt: a Ctrl+C typed ahead of it would
    # come while no code of the user runs, and be dropped)
    t.send("x: 41\r", r"== 41\r\n>> ")
    t.send("y: 1\r", r"== 1\r\n>> ")
    m = t.send(UP + UP + "\r", r"== (\d+)\r\n>> ")
    check("Up Up recalls the line before the last", m is not None and m.group(1) == "41", repr(t.text(t.mark)))

    # Tab completes a word from the words that have a value.
    # (the terminal is sent only the missing "nd", after a cursor move)
    m = t.send("appe\t", r"nd$")
    check("Tab completes appe to append", m is not None, repr(t.text(t.mark)))
    m = t.send(" [1] 2\r", r"== \[1 2\]\r\n>> ")
    check("the completed line is the one evaluated", m is not None, repr(t.text(t.mark)))

    # Several candidates: the common part is filled in and the choices shown.
    m = t.send("pri\t", r"prin print")
    check("Tab shows the candidates of pri", m is not None, repr(t.text(t.mark)))
    t.send("\x03", PROMPT)
    before = len(t.out)
    t.send("\t")
    m = t.send("1\r", r"== 1\r\n>> ")
    check("Tab on an empty line does nothing (no bell)", m is not None and "\x07" not in t.text(before),
          repr(t.text(before)))

    # Editing keys, as the usual terminals send them; a key the editor does
    # not know is dropped whole, never the tail of its sequence in the line.
    # (each line is evaluated: the result shows what the keys made of it)
    HOMES = ["\x1b[H", "\x1bOH", "\x1b[1~", "\x1b[7~"]
    ENDS = ["\x1b[F", "\x1bOF", "\x1b[4~", "\x1b[8~"]
    cases = [("Home and End (%r %r)" % (home, end), "1 + 2" + home + "10 * " + end + " + 100", "112")
             for home, end in zip(HOMES, ENDS)]
    cases += [
        ("Ctrl+Left moves back a word", "1 + 2\x1b[1;5D3 * ", "8"),
        ("Alt+Left moves back a word", "1 + 2\x1b[1;3D3 * ", "8"),
        ("Alt+B moves back a word", "1 + 2\x1bb3 * ", "8"),
        ("Ctrl+Right moves past a word", "1 + 2\x1b[H\x1b[1;5C * 5", "7"),
        ("Alt+Right moves past a word", "1 + 2\x1b[H\x1b[1;3C * 5", "7"),
        ("Left and Right", "1 + 2\x1b[D\x1b[D\x1b[C1", "13"),
        ("Delete takes the character under the cursor", "12 + 3\x1b[H\x1b[3~", "5"),
        ("PageUp, Insert, F1, F5, Shift+Up and Ctrl+PageDown are dropped whole",
         "1 + 2\x1b[5~\x1b[2~\x1bOP\x1b[15~\x1b[1;2A\x1b[6;5~ + 3", "6"),
    ]
    for what, keys, result in cases:
        m = t.send(keys + "\r", r"== (\S+)\r\n>> ")
        check(what, m is not None and m.group(1) == result, repr(t.text(t.mark)))

    # Down comes back from Up; Ctrl+R searches the history.
    t.send("40 + 2\r", r"== 42\r\n>> ")
    t.send("50 + 5\r", r"== 55\r\n>> ")
    m = t.send(UP + UP + "\x1b[B\r", r"== (\d+)\r\n>> ")
    check("Down after Up Up recalls the newest line", m is not None and m.group(1) == "55", repr(t.text(t.mark)))
    m = t.send("\x12" + "40 +" + "\r", r"== (\d+)\r\n>> ")
    check("Ctrl+R finds an older line", m is not None and m.group(1) == "42", repr(t.text(t.mark)))

    # Ctrl+C while code runs halts it and the session goes on with its words.
    t.send("forever []\r", r"forever \[\]\r\n")
    time.sleep(0.3)
    m = t.send("\x03", r"\(halted\)\r\n>> ")
    check("Ctrl+C during forever [] returns to the prompt", m is not None, repr(t.text(t.mark)))
    m = t.send("x + 1\r", r"== (\d+)\r\n>> ")
    check("words defined before the halt survive", m is not None and m.group(1) == "42", repr(t.text(t.mark)))

    # Ctrl+C while user code waits in input halts that code too.
    t.send("input print {not reached}\r", r"input print \{not reached\}\r\n")
    m = t.send("\x03", r"\(halted\)\r\n>> ")
    check("Ctrl+C while input waits halts the code", m is not None and "not reached" not in t.text(t.mark),
          repr(t.text(t.mark)))

    # Ctrl+C while ask/hide waits (the line read without the editor, unechoed).
    # (the question is joined so that only the asking shows it: a Ctrl+C
    # typed before the editor let go of the terminal would be a key in the
    # hidden line)
    t.send("ask/hide rejoin [{sec} {ret: }] print {not reached}\r", r"secret: $")
    m = t.send("\x03", r"\(halted\)\r\n>> ")
    check("Ctrl+C while ask/hide waits halts the code", m is not None and "not reached" not in t.text(t.mark),
          repr(t.text(t.mark)))

    # Ctrl+C during wait ends the wait and halts.
    t.send("print rejoin [{wait} {ing}] wait 1000 print {not reached}\r", r"\r\nwaiting\r\n")
    m = t.send("\x03", r"\(halted\)\r\n>> ")
    check("Ctrl+C during wait halts the code", m is not None and "not reached" not in t.text(t.mark),
          repr(t.text(t.mark)))

    # Keys are whole characters: one Backspace takes away a 4-byte one.
    m = t.send("print {\u00e9\u20ac\U0001F600\x7f}\r", r"\r\n(.*)\r\n>> ")
    check("UTF-8 typed at the prompt, Backspace over a wide character", m is not None and m.group(1) == "\u00e9\u20ac",
          repr(t.text(t.mark)))

    # Ctrl+C at the prompt abandons the line: nothing of it runs or is remembered.
    t.send("print 111", r"print 111")
    t.send("\x03", PROMPT)
    m = t.send("print 222\r", r"222\r\n>> ")
    check("Ctrl+C at the prompt drops the typed line", m is not None and "111" not in t.text(t.mark),
          repr(t.text(t.mark)))
    m = t.send(UP + "\r", r"\r\n(\d+)\r\n>> ")
    check("the dropped line is not in the history", m is not None and m.group(1) == "222", repr(t.text(t.mark)))

    # Ctrl+C inside an open block drops the whole command.
    t.send("z: [1\r", r"\[    $")
    t.send("\x03", PROMPT)
    m = t.send("value? 'z\r", r"== (\w+)\r\n>> ")
    check("Ctrl+C at a continuation prompt drops the command", m is not None and m.group(1) == "false",
          repr(t.text(t.mark)))

    # The Escape key ends the line as a cancelled one: "(escape)", the pending
    # command dropped, and the key after it is a key of the next line. Alone
    # means nothing follows it at once (a terminal sends the bytes of a key
    # sequence, or of Alt with a key, together); Escape and Enter sent
    # together are one cancelled line.
    t.send("print 333", r"print 333$")
    m = t.send("\x1b", r"\(escape\)\r\n>> $")
    check("Escape alone drops the typed line", m is not None and "333\r\n" not in t.text(t.mark),
          repr(t.text(t.mark)))
    m = t.send("7\r", r"\r\n(.*)\r\n>> $")
    check("the key after a lone Escape starts the next line", m is not None and m.group(1) == "== 7",
          repr(t.text(t.mark)))
    t.send("w: [1\r", r"\[    $")
    m = t.send("2\x1b\r", r"\(escape\)\r\n>> $")
    check("Escape and Enter at a continuation prompt drop the command", m is not None, repr(t.text(t.mark)))
    m = t.send("value? 'w\r", r"== (\w+)\r\n>> ")
    check("... which never ran", m is not None and m.group(1) == "false", repr(t.text(t.mark)))
    t.send("\x1b", r"\(escape\)\r\n>> $")
    m = t.send(UP + "\r", r"== (\w+)\r\n>> ")
    check("a line ended by Escape is not in the history", m is not None and m.group(1) == "false",
          repr(t.text(t.mark)))
    t.send("rejoin [{ask} {ed: } ask {? }]\r", r"\? $")
    m = t.send("abc\x1b", r'== "asked: abc\^\[\"\r\n>> $')
    check("ask answers the typed text and the Escape", m is not None, repr(t.text(t.mark)))

    # Ctrl+D at the prompt ends the session cleanly.
    t.send("\x04")
    status = t.finish()
    check("Ctrl+D at the prompt ends with 0", status == 0, "status %r" % status)

    # Ctrl+D inside an open block: the delimiter is reported and the end is a failure.
    t = Terminal()
    t.read_until(PROMPT)
    t.send("x: [1 2\r", r"\[    $")
    m = t.send("\x04", r"missing \] at")
    status = t.finish()
    check("Ctrl+D in an open block reports the missing ]", m is not None, repr(t.text(t.mark)))
    check("... and ends with a failure", status not in (0, None), "status %r" % status)

    # Ctrl+Z at the prompt stops the console as a job of the shell; after fg
    # the line typed so far is shown again and goes on.
    t = Terminal("--norc", "--noprofile", "-i", program="/bin/bash")
    t.send("PS1='$ '\r", r"\$ $")
    t.send("'%s'\r" % TEV, PROMPT)
    t.send("print 7 +", r"\+$")
    m = t.send("\x1a", r"Stopped.*\r\n(\x1b\[\?2004h)?\$ $")
    check("Ctrl+Z at the prompt stops the console", m is not None, repr(t.text(t.mark)))
    m = t.send("fg\r", r">> print 7 \+$")
    check("... and fg shows the line again", m is not None, repr(t.text(t.mark)))
    m = t.send(" 2\r", r"\r\n(\d+)\r\n>> ")
    check("... which goes on where it was", m is not None and m.group(1) == "9", repr(t.text(t.mark)))
    t.send("\x04", r"\$ $")
    t.send("exit\r")
    t.finish()

    # A script run without the console: Ctrl+C ends it the way halt does.
    script = os.path.join(home, "spin.tev")
    with open(script, "w") as f:
        f.write('Tev []\nprint "spinning"\nforever []\nprint "not reached"\n')
    t = Terminal(script)
    t.read_until(r"spinning\r\n")
    time.sleep(0.3)
    m = t.send("\x03", r"\(halted\)")
    status = t.finish()
    check("Ctrl+C in a script halts it", m is not None and "not reached" not in t.text(), repr(t.text()))
    check("... with the halt's exit code", status == 0, "status %r" % status)


def interrupt_races():
    """Ctrl+C typed right after Enter, while the code of the line starts to
    wait for input: the terminal turns the key into a signal (the editor is
    not reading keys then), which may come after the prompt looked for one and
    before it waits. Each such Ctrl+C must still halt the code."""
    rounds = 5
    # (each case its own session; the hidden line is read without the editor,
    # and the Ctrl+C comes as soon as the question shows, as the read starts)
    for what, setup, line, shown in [
            # A long history widens the moment: the editor is given it first.
            ("input", "loop 100000 [insert system/console/history {1}] 0\r", "input print {not reached}\r",
             r"input print \{not reached\}\r\n"),
            ("ask/hide", None, "ask/hide rejoin [{sec} {ret: }] print {not reached}\r", r"secret: $")]:
        t = Terminal()
        t.read_until(PROMPT)
        if setup:
            t.send(setup, PROMPT)
        for k in range(rounds):
            t.send(line, shown)
            m = t.send("\x03", r"\(halted\)\r\n>> ")
            if m is None or "not reached" in t.text(t.mark):
                break
        check("Ctrl+C right after Enter halts the %s starting to wait (%d times)" % (what, rounds),
              m is not None and "not reached" not in t.text(t.mark), "round %d: %r" % (k + 1, t.text(t.mark)))
        t.send("\x04")
        t.finish()

    # A script reading piped input, sent SIGINT as soon as it says it reads.
    script = os.path.join(home, "reads.tev")
    with open(script, "w") as f:
        f.write('Tev []\nprint "reading"\ninput\nprint "not reached"\n')
    for k in range(rounds):
        p = subprocess.Popen([TEV, script], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             cwd=home)
        first = p.stdout.readline()
        p.send_signal(signal.SIGINT)
        try:
            rest, _ = p.communicate(timeout=HANG_GUARD)
        except subprocess.TimeoutExpired:
            p.kill()
            rest, _ = p.communicate()
        ok = first == b"reading\n" and b"(halted)" in rest and b"not reached" not in rest
        if not ok:
            break
    check("SIGINT to a script waiting for piped input halts it (%d times)" % rounds, ok,
          "round %d: %r %r" % (k + 1, first, rest))


def run_piped(args, text):
    start = time.time()
    p = subprocess.run([TEV, *args], input=text.encode(), capture_output=True, timeout=HANG_GUARD, cwd=home)
    return p.returncode, p.stdout.decode(), p.stderr.decode(), time.time() - start


def piped_sessions():
    for opener, line, report in [("[", "x: [1 2\n", "missing ] at"), ("{", "s: {abc\n", "invalid string at {abc"),
                                 ("(", "(1 + 2\n", "missing ) at")]:
        try:
            code, out, err, took = run_piped([], line)
        except subprocess.TimeoutExpired:
            check("an unclosed %s at the end of input ends" % opener, False, "still running")
            continue
        print("     unclosed %s ended in %.3f s" % (opener, took))
        check("an unclosed %s at the end of input fails and says what is open" % opener,
              code != 0 and report in err and "quit" not in out, "code %d err %r out %r" % (code, err, out))

    # Piped input shown on a terminal: what follows the end of input starts a
    # line of its own, not after the prompt left waiting.
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    p = subprocess.Popen([TEV], stdin=subprocess.PIPE, stdout=slave, stderr=slave, cwd=home)
    os.close(slave)
    p.stdin.write(b"x: [1 2\n")
    p.stdin.close()
    shown = b""
    while True:
        ready, _, _ = select.select([master], [], [], HANG_GUARD)
        try:
            data = os.read(master, 4096) if ready else b""
        except OSError:
            data = b""
        if not data:
            break
        shown += data
    os.close(master)
    p.wait(timeout=HANG_GUARD)
    shown = shown.decode("utf-8", "replace")
    check("piped input on a terminal: the report after the end of input starts a line",
          re.search(r">> \[    \r?\n\*\*\* Syntax Error", shown) is not None and p.returncode != 0, repr(shown))

    script = os.path.join(home, "lines.tev")
    with open(script, "w") as f:
        f.write("Tev []\nwhile [l: input] [print l]\nprint \"done\"\n")
    code, out, err, _ = run_piped([script], "one\ntwo\nthree\n")
    check("a reading loop ends at the end of input", code == 0 and out == "one\ntwo\nthree\ndone\n",
          "code %d out %r" % (code, out))

    script = os.path.join(home, "fails.tev")
    with open(script, "w") as f:
        f.write("Tev []\nprint \"before\"\n1 / 0\n")
    with open(os.devnull, "w") as null:
        p = subprocess.run([TEV, script], stdout=null, stderr=subprocess.PIPE, timeout=HANG_GUARD, cwd=home)
    err = p.stderr.decode()
    check("a failing script's error shows with its output thrown away",
          p.returncode != 0 and "*** Math Error: attempt to divide by zero" in err, "code %d err %r" % (p.returncode, err))

    code, out, err, _ = run_piped([], "print 1\n1 / 0\nprint 2\n")
    check("the console reports errors on standard error, results on standard output",
          code == 0 and "divide by zero" in err and "divide" not in out and "1\n" in out and "2\n" in out,
          "code %d out %r err %r" % (code, out, err))


if not PIPED_ONLY:
    terminal_sessions()
    interrupt_races()
piped_sessions()
if failures:
    print("%d failed" % len(failures))
    sys.exit(1)
print("all passed")
