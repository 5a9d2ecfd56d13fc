#!/usr/bin/env python3
"""End-to-end tests from system call traces of the real executable: no backup
copy and no save is ever opened for writing under its own name; each takes
its name by a rename from a temporary file beside it, flushed through the
descriptor that wrote it after its mode and owner were set; the backup folder
and the game folder are flushed before the first save changes.

Usage: as e2e_test.py (the same arguments); the suites are LinuxTraceTest
(the Linux build) and WineTraceTest (the Windows build under Wine). Both
skip themselves where strace cannot trace.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import e2e_test as e2e
from e2e_test import Game, linux_build_only, quiet

TEMPORARY = re.compile(r"\.saveconv-[A-Za-z0-9]{6}")
CALLS = ("openat,open,creat,rename,renameat,renameat2,fsync,fdatasync,sync_file_range,"
         "fchmod,fchown,utimensat,close,write,pwrite64,mkdir,dup,dup2,dup3,fcntl")
WRITING = {"O_CREAT", "O_WRONLY", "O_RDWR", "O_TRUNC"}
METADATA = {"fchmod", "fchown", "utimensat"}
WRITES = {"write", "pwrite64"}

LINE = re.compile(r"^(\d+) +(.*)$")
CALL = re.compile(r"^(\w+)\((.*)\) += (-?\d+|0x[0-9a-f]+|\?)(?:<(.*?)>)?"
                  r"(?: E[A-Z0-9]+ \(.*\)| \(.*\))?$")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')
DIRFD = re.compile(r"^(AT_FDCWD|-?\d+)(?:<([^>]*)>)?$")
FD = re.compile(r"^(\d+)<([^>]*)>")


class Call:
    """One finished system call: its process, name, arguments as printed,
    result, and the path strace -y gives for its result and first argument."""

    def __init__(self, index, pid, name, args, result, result_path):
        self.index, self.pid, self.name, self.args = index, pid, name, args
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
        for raw in f:
            found = LINE.match(raw.rstrip("\n"))
            if not found:
                continue
            pid, text = int(found.group(1)), found.group(2)
            if text.endswith(" <unfinished ...>"):
                pending[pid] = text[: -len(" <unfinished ...>")]
                continue
            resumed = re.match(r"^<\.\.\. (\w+) resumed>(.*)$", text)
            if resumed:
                text = pending.pop(pid, resumed.group(1) + "(") + resumed.group(2)
            call = CALL.match(text)
            if call:
                calls.append(Call(len(calls), pid, *call.groups()))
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


def unescaped(text):
    return text.encode("latin-1", "backslashreplace").decode("unicode_escape").encode(
        "latin-1").decode("utf-8", "surrogateescape")


def resolved(dirfd, name, cwd):
    """The absolute path a (directory descriptor, name) pair names."""
    name = unescaped(STRING.fullmatch(name).group(1))
    if os.path.isabs(name):
        return os.path.normpath(name)
    found = DIRFD.match(dirfd) if dirfd else None
    base = found.group(2) if found and found.group(2) else cwd
    return os.path.normpath(os.path.join(base, name))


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
    return os.path.normpath(path), set(flags.split("|"))


def renamed(call, cwd):
    """(source, target) of a rename."""
    args = split_arguments(call.args)
    if call.name == "rename":
        return resolved(None, args[0], cwd), resolved(None, args[1], cwd)
    return resolved(args[0], args[1], cwd), resolved(args[2], args[3], cwd)


class Trace:
    """A run's calls, with what was opened and renamed."""

    def __init__(self, path, cwd):
        self.calls = parse_trace(path)
        self.opens = [(c, *opened(c, cwd)) for c in self.calls
                      if c.name in ("open", "openat", "creat")]
        self.renames = [(c, *renamed(c, cwd)) for c in self.calls
                        if c.ok() and c.name.startswith("rename")]

    def on(self, path, names):
        """The successful calls of these names made on a descriptor open on path."""
        return [c for c in self.calls if c.ok() and c.name in names and c.path == path]

    def renames_onto(self, target):
        return [(c, source) for c, source, to in self.renames if to == target]


def run_traced(case, game, calls, prefix=(), env=None):
    """Runs the tool under strace -f -y; returns the trace file's path."""
    traces = tempfile.mkdtemp(prefix="saveconv-trace-")
    case.addCleanup(shutil.rmtree, traces)
    trace = os.path.join(traces, "trace")
    env = dict(os.environ if env is None else env)
    # A sanitizer build cannot check for leaks under a tracer.
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":detect_leaks=0"
    command = ["strace", "-f", "-y", "-qq", "-o", trace, "-e", "trace=" + calls]
    done = subprocess.run(command + list(prefix) + game.command(), cwd=game.folder, env=env,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=300)
    case.assertEqual(done.returncode, 0)
    return trace


def traced_folder(case, versions):
    """A game folder of old saves, one per version; its real path and the
    saves' names."""
    game = Game(case.addCleanup)
    names = game.add_samples(versions=versions)
    return game, os.path.realpath(game.folder), names


def strace_or_skip(case):
    if quiet(["strace", "-o", os.devnull, "true"]) != 0:
        case.skipTest("strace cannot trace here")


class LinuxTraceTest(unittest.TestCase):
    def setUp(self):
        linux_build_only(self)
        strace_or_skip(self)

    def test_every_file_is_flushed_under_a_temporary_name_then_renamed(self):
        game, folder, names = traced_folder(self, "15-20")
        trace = Trace(run_traced(self, game, CALLS), folder)
        backup = os.path.join(folder, "Backup01")
        copies = [os.path.join(backup, n) for n in names]
        saves = [os.path.join(folder, n) for n in names]

        for call, path, flags in trace.opens:
            self.assertFalse(path in copies + saves and flags & WRITING,
                             f"opened for writing under its own name: {call}")
        taking_name = {}
        for target in copies + saves:
            renames = trace.renames_onto(target)
            self.assertEqual(len(renames), 1, f"{target} renamed onto {len(renames)} times")
            [(rename, temp)] = renames
            taking_name[target] = rename.index
            with self.subTest(target=os.path.relpath(target, folder)):
                self.assertEqual(os.path.dirname(temp), os.path.dirname(target))
                self.assertRegex(os.path.basename(temp), TEMPORARY)
                self.assert_flushed_by_its_writer(trace, temp, rename)

        folder_flushes = {path: [c.index for c in trace.on(path, {"fsync"})]
                          for path in (backup, folder)}
        last_copy = max(taking_name[c] for c in copies)
        first_save = min(taking_name[s] for s in saves)
        for path, flushes in folder_flushes.items():
            self.assertTrue(any(last_copy < i < first_save for i in flushes),
                            f"{path} flushed at {flushes}, the last copy named at {last_copy}, "
                            f"the first save replaced at {first_save}")

    def assert_flushed_by_its_writer(self, trace, temp, rename):
        """The temporary file was made by one open, and fsynced through that
        descriptor after its last write and its mode, owner and times."""
        made = [(c, flags) for c, path, flags in trace.opens if path == temp]
        self.assertEqual(len(made), 1, f"{temp} opened {len(made)} times")
        [(creation, flags)] = made
        self.assertLessEqual({"O_CREAT", "O_EXCL"}, flags, creation)
        writer = creation.result
        # A descriptor moved above 0-2 is the same open file.
        moved = [c for c in trace.on(temp, {"dup", "dup2", "dup3", "fcntl"})
                 if c.fd == writer and (c.name != "fcntl" or "F_DUPFD" in c.args)]
        descriptors = {writer} | {c.result for c in moved}
        used = [c for c in trace.on(temp, WRITES | METADATA | {"fsync", "fdatasync"})
                if creation.index < c.index < rename.index]
        self.assertEqual({c.fd for c in used} - descriptors, set(),
                         f"{temp} used through another descriptor: {used}")
        self.assertTrue(any(c.name in WRITES for c in used), f"{temp} never written: {used}")
        fsyncs = [c.index for c in used if c.name == "fsync"]
        self.assertTrue(fsyncs, f"{temp} renamed without a fsync: {used}")
        for kind, wanted in (("write", WRITES), ("mode, owner or times", METADATA)):
            last = max((c.index for c in used if c.name in wanted), default=-1)
            self.assertGreater(fsyncs[-1], last,
                               f"{temp}: its {kind} after its last fsync: {used}")


if __name__ == "__main__":
    e2e.main()
