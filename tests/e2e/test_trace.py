#!/usr/bin/env python3
"""End-to-end tests from system call traces of the real executable: no backup
copy and no save is ever opened for writing under its own name; each takes
its name by a rename from a temporary file beside it, flushed through the
descriptor that wrote it after its mode and owner were set; the backup folder
and the game folder are flushed before the first save changes; a restore
flushes the game folder after each save it puts back, and the record after
its last line.

Usage: as e2e_test.py (the same arguments); the suites are LinuxTraceTest
(the Linux build) and WineTraceTest (the Windows build under Wine). Both
skip themselves where strace cannot trace.

Under Wine the server opens and renames files, and each Windows call hands
the program a fresh Unix descriptor of the server's file: the trace shows
what is created under which name, the order of writes, flushes and renames,
but not which handle flushed, and no folder flush (Windows needs none).
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import e2e_test as e2e
from e2e_test import Game, linux_build_only, quiet, version_of

TEMPORARY = re.compile(r"\.saveconv-[A-Za-z0-9]{6}")
CALLS = ("openat,open,creat,rename,renameat,renameat2,fsync,fdatasync,sync_file_range,"
         "fchmod,fchown,utimensat,close,write,pwrite64,mkdir,dup,dup2,dup3,fcntl")
WRITING = {"O_CREAT", "O_WRONLY", "O_RDWR", "O_TRUNC"}
MAKING = {"O_CREAT", "O_TRUNC"}
METADATA = {"fchmod", "fchown", "utimensat"}
WRITES = {"write", "pwrite64"}

LINE = re.compile(r"^(\d+) +(.*)$")
CALL = re.compile(r"^(\w+)\((.*)\) += (-?\d+|0x[0-9a-f]+|\?)(?:<(.*?)>)?"
                  r"(?: E[A-Z0-9]+ \(.*\)| \(.*\))?$")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')
DIRFD = re.compile(r"^(AT_FDCWD|-?\d+)(?:<([^>]*)>)?$")
FD = re.compile(r"^(\d+)<([^>]*)>")


class Call:
    """One finished system call: the trace lines where it began and ended, its
    process, name, arguments as printed, result, and the path strace -y gives
    for its result and first argument."""

    def __init__(self, start, index, pid, name, args, result, result_path):
        self.start, self.index, self.pid, self.name, self.args = start, index, pid, name, args
        self.result = int(result, 0) if result != "?" else None
        self.result_path = result_path
        found = FD.match(args)
        self.fd, self.path = (int(found.group(1)), found.group(2)) if found else (None, None)

    def ok(self):
        return self.result is not None and self.result >= 0

    def __repr__(self):
        return f"#{self.index} {self.pid} {self.name}({self.args}) = {self.result}"


def parse_trace(path):
    """The calls of a trace of strace -f -y, in the order they ended; a call
    cut by another process's (<unfinished ...>) is joined to its end
    (<... NAME resumed>)."""
    calls, pending = [], {}
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for number, raw in enumerate(f):
            found = LINE.match(raw.rstrip("\n"))
            if not found:
                continue
            pid, text, start = int(found.group(1)), found.group(2), number
            if text.endswith(" <unfinished ...>"):
                pending[pid] = (number, text[: -len(" <unfinished ...>")])
                continue
            resumed = re.match(r"^<\.\.\. (\w+) resumed>(.*)$", text)
            if resumed:
                start, begun = pending.pop(pid, (number, resumed.group(1) + "("))
                text = begun + resumed.group(2)
            call = CALL.match(text)
            if call:
                calls.append(Call(start, number, pid, *call.groups()))
    return calls


def split_arguments(args):
    """The top-level arguments of a call as strace prints them."""
    parts, depth, quoted, start, i = [], 0, False, 0, 0
    while i < len(args):
        c = args[i]
        if quoted:
            if c == "\\":
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c in "[{(":
            depth += 1
        elif c in "]})":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(args[start:i].strip())
            start = i + 1
        i += 1
    parts.append(args[start:].strip())
    return parts


def real(path):
    """A path with the links of its folders resolved (Wine's server names
    files through dosdevices/z:)."""
    return os.path.join(os.path.realpath(os.path.dirname(path)), os.path.basename(path))


def resolved(dirfd, name, cwd):
    """The absolute path a (directory descriptor, name) pair names; None for
    a relative name whose folder the trace does not give."""
    text = STRING.fullmatch(name).group(1)
    name = text.encode("latin-1", "backslashreplace").decode("unicode_escape").encode(
        "latin-1").decode("utf-8", "surrogateescape")
    found = DIRFD.match(dirfd) if dirfd else None
    base = found.group(2) if found and found.group(2) else cwd
    if not os.path.isabs(name) and base is None:
        return None
    return real(os.path.normpath(os.path.join(base or "/", name)))


def opened(call, cwd):
    """(path, flags) of an open or creat, whether it succeeded or not."""
    args = split_arguments(call.args)
    if call.name == "openat":
        dirfd, name, flags = args[0], args[1], args[2]
    elif call.name == "open":
        dirfd, name, flags = None, args[0], args[1]
    else:
        dirfd, name, flags = None, args[0], "O_CREAT|O_WRONLY|O_TRUNC"
    path = call.result_path if call.ok() and call.result_path else resolved(dirfd, name, cwd)
    return path, set(flags.split("|"))


def renamed(call, cwd):
    """(source, target) of a rename."""
    args = split_arguments(call.args)
    if call.name == "rename":
        return resolved(None, args[0], cwd), resolved(None, args[1], cwd)
    return resolved(args[0], args[1], cwd), resolved(args[2], args[3], cwd)


class Trace:
    """A run's calls, with what was opened and renamed."""

    def __init__(self, path, cwd=None):
        self.calls = parse_trace(path)
        self.opens = [(c, *opened(c, cwd)) for c in self.calls
                      if c.name in ("open", "openat", "creat")]
        self.renames = [(c, *renamed(c, cwd)) for c in self.calls
                        if c.ok() and c.name.startswith("rename")]

    def on(self, path, names):
        """The successful calls of these names made on a descriptor open on path."""
        return [c for c in self.calls if c.ok() and c.name in names and c.path == path]


def strace_or_skip(case):
    if quiet(["strace", "-o", os.devnull, "true"]) != 0:
        case.skipTest("strace cannot trace here")


def strace_command(case, calls):
    """strace -f -y writing into a file of its own: (command, trace path)."""
    traces = tempfile.mkdtemp(prefix="saveconv-trace-")
    case.addCleanup(shutil.rmtree, traces)
    trace = os.path.join(traces, "trace")
    return ["strace", "-f", "-y", "-qq", "-o", trace, "-e", "trace=" + calls], trace


def old_saves(case):
    """A game folder of old saves, one per version, each of which the run
    converts: the game, its real path and the saves' names."""
    game = Game(case.addCleanup)
    names = game.add_samples(versions="15-20")
    return game, os.path.realpath(game.folder), names


class NamingChecks:
    """What both builds' traces must show of each file the run writes."""

    def assert_named_by_renames(self, trace, targets, forbidden, one_descriptor):
        """No target opened with the forbidden flags; each named by one
        rename from a new temporary file beside it, fsynced after its last
        write and its last change of mode, owner or times (through the
        descriptor that made it, when one_descriptor). Returns each target's
        rename."""
        naming = {}
        for target in targets:
            with self.subTest(target=target):
                opened_so = [c for c, path, flags in trace.opens
                             if path == target and flags & forbidden]
                self.assertFalse(opened_so, f"opened with {sorted(forbidden)} under its own "
                                            f"name: {opened_so}")
                renames = [(c, source) for c, source, to in trace.renames if to == target]
                self.assertEqual(len(renames), 1, f"renamed onto {len(renames)} times")
                [(rename, temp)] = renames
                naming[target] = rename
                self.assertEqual(os.path.dirname(temp), os.path.dirname(target))
                self.assertRegex(os.path.basename(temp), TEMPORARY)
                self.assert_flushed_before(trace, temp, rename, one_descriptor)
        return naming

    def assert_flushed_before(self, trace, temp, rename, one_descriptor):
        made = [(c, flags) for c, path, flags in trace.opens
                if path == temp and c.index < rename.start]
        self.assertTrue(made, f"{temp} never opened")
        creation, flags = made[0]
        self.assertLessEqual({"O_CREAT", "O_EXCL"}, flags, f"{temp} not made new: {creation}")
        used = [c for c in trace.on(temp, WRITES | METADATA | {"fsync", "fdatasync"})
                if creation.index < c.start and c.index < rename.start]
        if one_descriptor:
            self.assertEqual(len(made), 1, f"{temp} opened again: {made}")
            # A descriptor moved above 0-2 is the same open file.
            writer = {creation.result} | {
                c.result for c in trace.on(temp, {"dup", "dup2", "dup3", "fcntl"})
                if c.fd == creation.result and (c.name != "fcntl" or "F_DUPFD" in c.args)}
            self.assertEqual({c.fd for c in used} - writer, set(),
                             f"{temp} used through another descriptor: {used}")
        self.assertTrue(any(c.name in WRITES for c in used), f"{temp} never written: {used}")
        fsyncs = [c for c in used if c.name == "fsync"]
        self.assertTrue(fsyncs, f"{temp} renamed without a fsync: {used}")
        for kind, wanted in (("write", WRITES), ("mode, owner or times", METADATA)):
            last = max((c.index for c in used if c.name in wanted), default=-1)
            self.assertGreater(fsyncs[-1].start, last,
                               f"{temp}: its {kind} after its last fsync: {used}")


class LinuxTraceTest(NamingChecks, unittest.TestCase):
    def setUp(self):
        linux_build_only(self)
        strace_or_skip(self)

    def traced(self, game, folder, *args):
        """The trace of a run of the tool with args, which must end with 0."""
        strace, path = strace_command(self, CALLS)
        env = dict(os.environ)
        # A sanitizer build cannot check for leaks under a tracer.
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        done = subprocess.run(strace + game.command() + list(args), cwd=game.folder, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=300)
        self.assertEqual(done.returncode, 0)
        return Trace(path, folder)

    def test_every_file_is_flushed_under_a_temporary_name_then_renamed(self):
        game, folder, names = old_saves(self)
        trace = self.traced(game, folder)
        for name in names:
            self.assertEqual(version_of(e2e.read(game.path(name))), 41, name)
        backup = os.path.join(folder, "Backup01")
        copies = [os.path.join(backup, n) for n in names]
        saves = [os.path.join(folder, n) for n in names]
        naming = self.assert_named_by_renames(trace, copies + saves, WRITING,
                                              one_descriptor=True)

        if len(naming) == len(copies + saves):
            last_copy = max(naming[c].index for c in copies)
            first_save = min(naming[s].start for s in saves)
            for flushed in (backup, folder):
                flushes = [c.index for c in trace.on(flushed, {"fsync"})]
                self.assertTrue(any(last_copy < i < first_save for i in flushes),
                                f"{flushed} flushed at {flushes}, the last copy named at "
                                f"{last_copy}, the first save replaced at {first_save}")
        # Each copy and each save once, the game folder once for all its
        # saves, and six for the record and the folders around the backup.
        flushes = [c for c in trace.calls if c.ok() and c.name in ("fsync", "fdatasync")]
        self.assertEqual(len(flushes), 2 * len(names) + 6, [c.path for c in flushes])

    def test_a_restore_flushes_each_save_into_its_folder_and_its_record_last(self):
        game, folder, names = old_saves(self)
        self.assertEqual(game.run()[0], 0)
        trace = self.traced(game, folder, "--restore")
        naming = self.assert_named_by_renames(trace, [os.path.join(folder, n) for n in names],
                                              WRITING, one_descriptor=True)

        # Each save put back is in its folder for good before the next goes.
        renamed = sorted(c.index for c in naming.values())
        flushes = [c.start for c in trace.on(folder, {"fsync"})]
        for at, until in zip(renamed, renamed[1:] + [float("inf")]):
            self.assertTrue(any(at < f < until for f in flushes),
                            f"{folder} flushed at {flushes}, saves put back at {renamed}")
        # The record's end line, its last write, is flushed.
        record = os.path.join(folder, "Backup02", e2e.RECORD_FILE)
        writes = trace.on(record, WRITES)
        self.assertTrue(writes and "end\\texit 0" in writes[-1].args, writes[-1:])
        self.assertTrue(any(c.start > writes[-1].index
                            for c in trace.on(record, {"fsync", "fdatasync"})),
                        f"{record} not flushed after its end line")


def wine_server(prefix):
    """The process id of the Wine server running for the prefix, if any: it
    works in a folder named after the prefix's device and inode."""
    try:
        info = os.stat(prefix)
    except OSError:
        return None
    wanted = f"server-{info.st_dev:x}-{info.st_ino:x}"
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if (f.read().startswith("wineserver")
                        and os.path.basename(os.readlink(f"/proc/{pid}/cwd")) == wanted):
                    return int(pid)
        except OSError:
            pass
    return None


class WineTraceTest(NamingChecks, unittest.TestCase):
    """The Windows build's files as Wine makes them on the Unix side. The
    server does the opens and renames; a server already running (as under
    scripts/test) is traced by attaching to it, else the one the run starts
    is traced as its child. A file the tool only means to look at may be
    opened for writing by Wine (an access check); what may not happen is a
    file created or truncated under its own name."""

    def setUp(self):
        if not e2e.ARGS.tool.lower().endswith(".exe") or sys.platform != "linux":
            self.skipTest("needs the Windows build under Wine on Linux")
        strace_or_skip(self)

    def test_every_file_is_flushed_under_a_temporary_name_then_renamed(self):
        game, folder, names = old_saves(self)
        prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
        server = wine_server(prefix)
        strace, path = strace_command(self, CALLS)
        if server:
            strace += ["-p", str(server)]
        ended = path + ".exit"
        # The server outlives the run, so strace is stopped once the tool has
        # ended; the shell says when.
        command = strace + ["sh", "-c", '"$@"; echo $? >"$0"', ended] + game.command()
        started = time.monotonic()
        tracer = subprocess.Popen(command, cwd=game.folder, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            while not (os.path.exists(ended) and os.path.getsize(ended)):
                self.assertIsNone(tracer.poll(), "strace ended before the tool")
                self.assertLess(time.monotonic() - started, 300, "the tool did not end")
                time.sleep(0.1)
        finally:
            tracer.send_signal(signal.SIGINT)
            try:
                tracer.wait(timeout=30)
            except subprocess.TimeoutExpired:
                tracer.kill()
                tracer.wait()
        with open(ended) as f:
            self.assertEqual(f.read().strip(), "0")
        for name in names:
            self.assertEqual(version_of(e2e.read(game.path(name))), 41, name)

        trace = Trace(path)
        if server and not any(c.pid == server for c in trace.calls):
            self.skipTest("strace cannot attach to the running Wine server")
        backup = os.path.join(folder, "Backup01")
        self.assert_named_by_renames(
            trace, [os.path.join(backup, n) for n in names] + [os.path.join(folder, n)
                                                                for n in names],
            MAKING, one_descriptor=False)


if __name__ == "__main__":
    e2e.main()
