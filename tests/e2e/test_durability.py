#!/usr/bin/env python3
"""End-to-end tests of what must last: the backup flushed before any save
changes, saves whole after a kill at any moment, owners kept, no half-made
copy, no waiting on a FIFO, the tool's old temporary files removed.

Usage: as e2e_test.py (the same arguments); the suites are KillTest,
FlushOrderTest, ClosedDescriptorTest, BackupFaultTest, OwnerTest,
LeftoverTest and RetryTest. All need the Linux build; the cases that need
root (mounts, other owners), strace or the seccomp launcher (the kills)
skip themselves where that is not possible.
"""

import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import e2e_test as e2e
from e2e_test import (Game, M, OnOneFile, Samples, files_in, linux_build_only, lines,
                      mount_or_skip, quiet, read, write)

PAGE = 4096
TEMPORARY = re.compile(r"\.saveconv-[A-Za-z0-9]{6}")


def converting(name):
    return e2e.converting(name)


def root_only(case):
    if os.geteuid() != 0:
        case.skipTest("needs root")




def saves_in(folder):
    """Every plain file but the tool and the tool's temporary files."""
    return {n: d for n, d in files_in(folder).items() if not TEMPORARY.fullmatch(n)}


def make_folder(cleanup, seeds, large):
    """A game folder of sample saves: every version once per seed, and a few
    large ones listed last; returns it with its converted form, by name."""
    game = Game(cleanup)
    for seed in range(1, seeds + 1):
        sub = game.path("sub")
        os.mkdir(sub)
        subprocess.run([e2e.ARGS.make_samples, sub, "--seed", str(seed)], check=True,
                       stdout=subprocess.DEVNULL, timeout=120)
        for name in os.listdir(sub):
            os.rename(os.path.join(sub, name), game.path(f"s{seed}_{name}"))
        os.rmdir(sub)
    for version, scale in large:
        sub = game.path("sub")
        os.mkdir(sub)
        subprocess.run([e2e.ARGS.make_samples, sub, "--versions", str(version), "--scale",
                        str(scale)], check=True, stdout=subprocess.DEVNULL, timeout=120)
        [name] = os.listdir(sub)
        # Copied and written in several buffers, so that a kill can land
        # part-way through one; listed after the others.
        os.rename(os.path.join(sub, name), game.path(f"z_large_{name}"))
        os.rmdir(sub)
    original = saves_in(game.folder)
    reference = Game(cleanup, original)
    code, _ = reference.run()
    assert code == 0, code
    return game, original, saves_in(reference.folder)


# The calls a kill is planned at, by what they do to a file.
OPENS = "open,openat,creat"
RENAMES = "rename,renameat,renameat2"
WRITES = "write,pwrite64"
# Every call that opens, names or flushes a file or folder, a few for each
# save in each step: a kill at a share of them lands where no row names.
FILE_CALLS = ",".join([OPENS, RENAMES, "mkdir,mkdirat,fsync,fdatasync"])


class KillTest(unittest.TestCase):
    """SIGKILL at a spread of moments during the backup and the conversion,
    each at a chosen system call, so that it lands there on a quiet machine
    and a busy one alike: each save is then its original or its converted
    form, byte for byte, every copy in the backup folder is its original in
    full, and a second run completes the folder."""

    def setUp(self):
        linux_build_only(self)

    def test_killed_at_any_moment_leaves_every_file_whole(self):
        source, original, converted = make_folder(
            self.addCleanup, seeds=5, large=[(0, 40), (20, 40), (41, 40)])
        tool = os.path.basename(e2e.ARGS.tool)
        count = len(original)
        self.assertEqual(
            converted, saves_in(self.convert_again(converted)), "a converted save converts to itself")

        def kill(game, calls, path, nth):
            folder = e2e.posix_pattern(game.folder)
            return e2e.watched_run(self, game.command(), game.folder, calls,
                                   path.format(folder=folder), nth)

        probe = Game(self.addCleanup, original)
        code, _, file_calls, _ = kill(probe, FILE_CALLS, "^{folder}(/|$)", None)
        self.assertEqual(code, 0)

        backup = lambda game: game.path("Backup01")
        in_backup = "^{folder}/Backup01/"
        copy_named = "^{folder}/Backup01/[^/]*\\.(ini|sav|pxsave)$"
        save_named = "^{folder}/[^/]*$"
        temporary = "^{folder}/\\.saveconv-[^/]*$"
        # label, calls, path, the matching call killed at (from 1), what the
        # record says then (None: no record yet; "": either).
        moments = [
            ("backup folder made", OPENS, in_backup, 1, None),
            ("a third copied", RENAMES, copy_named, count // 3 + 1, "incomplete"),
            ("two thirds copied", RENAMES, copy_named, 2 * count // 3 + 1, "incomplete"),
            # The second write into one copy: the first large save's, one
            # buffer of it copied.
            ("a copy half-made", WRITES, "^{folder}/Backup01/\\.saveconv-", OnOneFile(2),
             "incomplete"),
            # The record is made in place; its one rename would say complete.
            ("all copied", RENAMES, "^{folder}/Backup01/saveconv-log\\.txt$", 1, "incomplete"),
            ("first save converting", OPENS, temporary, 1, "complete"),
            ("a third converted", RENAMES, save_named, count // 3 + 1, "complete"),
            ("two thirds converted", RENAMES, save_named, 2 * count // 3 + 1, "complete"),
            ("a save half-written", WRITES, temporary, count + 1, "complete"),
            ("last save converting", RENAMES, save_named, count, "complete"),
        ] + [(f"{f:.0%} of a run", FILE_CALLS, "^{folder}(/|$)", max(1, round(f * file_calls)), "")
             for f in (0.1, 0.25, 0.4)]

        def backup_state(game):
            """What the record of a run's backup says (None when it has none)."""
            path = os.path.join(backup(game), e2e.RECORD_FILE)
            if not os.path.exists(path):
                return None
            return read(path).decode("utf-8-sig").splitlines()[1].split("\t")[2]

        report = []
        for label, calls, path, nth, state in moments:
            with self.subTest(label):
                game = Game(self.addCleanup, original)
                code, out, _, killed = kill(game, calls, path, nth)
                self.assertTrue(killed, f"{label}: the run ended (exit {code}) before call {nth}")
                converted_now = [n for n, d in saves_in(game.folder).items()
                                 if d == converted[n] and d != original[n]]
                report.append(f"{label}: {len(converted_now)} of {count} converted, "
                              f"backup record {backup_state(game) or 'none'}")
                after_kill = saves_in(game.folder)
                self.assertEqual(sorted(after_kill), sorted(original))
                for name, data in after_kill.items():
                    self.assertIn(data, (original[name], converted[name]), name)
                if state != "":
                    self.assertEqual(backup_state(game), state, label)
                if os.path.isdir(backup(game)):
                    for name, data in saves_in(backup(game)).items():
                        self.assertEqual(data, original[name], name)
                    if backup_state(game) != "complete":
                        self.assert_restore_refuses(game, after_kill)
                others = (set(os.listdir(game.folder)) - set(original)
                          - {tool, "Backup01"})
                self.assertTrue(all(TEMPORARY.fullmatch(n) for n in others), others)

                code, _ = game.run()
                self.assertEqual(code, 0)
                self.assertEqual(saves_in(game.folder), converted)
                second = "Backup02" if os.path.isdir(backup(game)) else "Backup01"
                self.assertEqual(saves_in(game.path(second)), after_kill)
        print(f"\n{count} saves, {file_calls} file calls in a whole run; kills:\n  "
              + "\n  ".join(report), file=sys.stderr)

    def assert_restore_refuses(self, game, saves):
        """A backup folder that a killed run left part-made is never put back:
        --restore finds nothing to restore and --restore Backup01 refuses it
        (one with no record yet holds no copy either); nothing changes and no
        folder is made."""
        has_record = os.path.exists(game.path("Backup01", e2e.RECORD_FILE))
        after = M["kRestoreIncompleteAfter"] if has_record else M["kRestoreNothingAfter"]
        refused = M["kRestoreFolderBefore"] + b"Backup01" + after
        for args, line in ((["--restore"], M["kRestoreNoBackup"]),
                           (["--restore", "Backup01"], refused)):
            done = subprocess.run(game.command() + args, cwd=game.folder,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, timeout=120)
            self.assertEqual((done.returncode, done.stdout), (1, lines(line)), args)
        self.assertEqual(saves_in(game.folder), saves)
        self.assertFalse(os.path.exists(game.path("Backup02")))

    def convert_again(self, saves):
        game = Game(self.addCleanup, saves)
        code, _ = game.run()
        self.assertEqual(code, 0)
        return game.folder


class FlushOrderTest(unittest.TestCase):
    """From the system calls of a run: the backup copies flushed, then the
    backup folder, then the game folder, before the first save is replaced;
    once the last save is renamed into place, each folder that holds one is
    flushed, once, before the record's end line is: 2N + 6 flushes for N
    saves in one folder, one more for a second folder."""

    def setUp(self):
        linux_build_only(self)
        if quiet(["strace", "-o", os.devnull, "true"]) != 0:
            self.skipTest("strace cannot trace here")

    def test_flushes_come_in_order(self):
        save = e2e_sample(self)
        game = Game(self.addCleanup, {"a.sav": save, "c.sav": save})
        os.mkdir(game.path("data"))
        write(game.path("data", "b.bin"), save)
        os.symlink(os.path.join("data", "b.bin"), game.path("b.sav"))
        trace = game.path("trace")
        command = ["strace", "-f", "-y", "-qq", "-o", trace, "-e",
                   "trace=open,openat,fsync,fdatasync,syncfs,rename,renameat,renameat2"]
        # A sanitizer build cannot check for leaks under a tracer.
        env = dict(os.environ)
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        done = subprocess.run(command + game.command(), cwd=game.folder, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=120)
        self.assertEqual(done.returncode, 0)
        folder = os.path.realpath(game.folder)
        backup = os.path.join(folder, "Backup01")
        data = os.path.join(folder, "data")
        events = list(read_trace(trace))

        def first(kind, path, start=0):
            for i in range(start, len(events)):
                if events[i] == (kind, path):
                    return i
            self.fail(f"no {kind} of {path} after event {start}: {events[start:]}")

        renames = [i for i, (kind, path) in enumerate(events) if kind == "rename"
                   and os.path.dirname(path) in (folder, data)]
        self.assertEqual([events[i][1] for i in renames],
                         [os.path.join(folder, "a.sav"), os.path.join(data, "b.bin"),
                          os.path.join(folder, "c.sav")])
        # The record, saying incomplete, has its name in the flushed backup
        # folder before the first save is opened for its copy.
        record = os.path.join(backup, e2e.RECORD_FILE)
        record_flushed = first("fsync", backup, first("open", record))
        self.assertLess(record_flushed, first("open", os.path.join(folder, "a.sav")))
        # Each copy is made and flushed under a temporary name, then takes
        # its own by a rename; none is ever opened under its final name.
        copies = [first("rename", os.path.join(backup, n)) for n in ("a.sav", "b.sav", "c.sav")]
        flushed_copies = [i for i, (kind, path) in enumerate(events[:min(copies)]) if kind == "fsync"
                          and i > record_flushed and os.path.dirname(path) == backup
                          and TEMPORARY.fullmatch(os.path.basename(path))]
        self.assertEqual(len(flushed_copies), 3, events)
        # The record saying complete replaces it after the last copy, before
        # the folders are flushed. Until then no copy is opened under its
        # final name (later each is read back for its checksum).
        record_complete = first("rename", record, max(copies))
        for n in ("a.sav", "b.sav", "c.sav"):
            self.assertNotIn(("open", os.path.join(backup, n)), events[:record_complete])
        backup_flushed = first("fsync", backup, record_complete)
        folder_flushed = first("fsync", folder)
        self.assertLess(backup_flushed, folder_flushed)
        self.assertLess(folder_flushed, renames[0])
        # Each folder a save was renamed into is flushed once, after the
        # last rename, and the record's end line after them.
        after = [path for kind, path in events[renames[0]:] if kind == "fsync"]
        self.assertEqual([p for p in after if p in (folder, data)], [folder, data], events)
        self.assertEqual(after[-1], record, events)
        for flushed in (data, folder):
            self.assertGreater(first("fsync", flushed, renames[-1]), renames[-1])
        self.assertEqual(sum(kind == "fsync" for kind, _ in events), 2 * 3 + 6 + 1, events)


class ClosedDescriptorTest(unittest.TestCase):
    """Started with standard input, output or error closed (a launcher, a
    scheduled task, `saveconv >&-`), or all three: every save is converted
    exactly, and from the system calls of the run no file of the game folder
    is ever opened, duplicated or moved onto descriptors 0-2, where a status
    line could go into it."""

    def setUp(self):
        linux_build_only(self)
        if quiet(["strace", "-o", os.devnull, "true"]) != 0:
            self.skipTest("strace cannot trace here")

    def test_no_file_of_the_game_folder_lands_on_a_standard_descriptor(self):
        save = e2e_sample(self)
        traces = tempfile.mkdtemp(prefix="saveconv-trace-")
        self.addCleanup(shutil.rmtree, traces)
        env = dict(os.environ)
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        names = ("a.sav", "b.sav", "c.sav")
        for closed in ((0,), (1,), (2,), (0, 1, 2)):
            with self.subTest(closed=closed):
                game = Game(self.addCleanup, {n: save for n in names})
                trace = os.path.join(traces, "".join(map(str, closed)))
                # The shell closes them and becomes the tool.
                closing = " ".join(f"{fd}>&-" for fd in closed)
                command = ["strace", "-f", "-qq", "-y", "-o", trace, "-e",
                           "trace=open,openat,creat,dup,dup2,dup3,fcntl",
                           "sh", "-c", f'exec "$@" {closing}', "sh", *game.command()]
                done = subprocess.run(command, cwd=game.folder, env=env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, timeout=120)
                self.assertEqual(done.returncode, 0)
                printed = b"" if 1 in closed else lines(*map(converting, names),
                                                         M["kConversionDone"])
                self.assertEqual(done.stdout, printed)
                self.assertEqual(saves_in(game.folder), {n: Samples.converted for n in names})
                self.assertEqual(saves_in(game.path("Backup01")), {n: save for n in names})
                folder = os.path.realpath(game.folder) + os.sep
                with open(trace, encoding="utf-8", errors="replace") as f:
                    landed = [line.strip() for line in f
                              if (m := re.search(r"= ([0-2])<([^>]*)>$", line.strip()))
                              and m.group(2).startswith(folder)]
                self.assertEqual(landed, [])


def read_trace(path):
    """(kind, path) for each successful open, fsync and rename in a trace of
    strace -y: fsync names the file its descriptor is open on; a rename gives
    its new name."""
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if " = -1 " in line:
                continue
            found = re.search(r'\b(?:open|openat)\([^"]*"([^"]*)"', line)
            if found:
                yield "open", found.group(1)
                continue
            found = re.search(r"\b(?:fsync|fdatasync)\(\d+<([^>]*)>", line)
            if found:
                yield "fsync", found.group(1)
                continue
            found = re.search(r'\brename(?:at2?)?\(.*"([^"]*)"', line)
            if found:
                yield "rename", found.group(1)


def e2e_sample(case):
    """One version-20 sample save."""
    Samples.make(case.addCleanup)
    return Samples.save


class BackupFaultTest(unittest.TestCase):
    def setUp(self):
        linux_build_only(self)

    def test_disk_full_during_the_backup_leaves_no_partial_copy(self):
        small, large = e2e_sample(self), os.urandom(64 * PAGE)
        game = Game(self.addCleanup)
        size = os.path.getsize(game.tool) + len(small) + len(large) + 64 * PAGE
        mount_or_skip(self, ["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", game.folder],
                      game.folder, "a small file system")
        shutil.copy2(game.tool, game.folder)
        files = {"a.sav": small, "b.sav": large, "c.sav": small}
        for name, data in files.items():
            write(game.path(name), data)
        pages = lambda n: -(-n // PAGE) * PAGE
        vfs = os.statvfs(game.folder)
        keep = pages(len(small)) + len(large) // 2
        write(game.path("filler"), b"\0" * (vfs.f_bavail * vfs.f_frsize - keep))

        code, out = game.run()
        self.assertEqual((code, out), (1, lines(M["kBackupCopyFailedBefore"] + b"b.sav"
                                                + M["kBackupCopyFailedAfter"])))
        self.assertEqual(saves_in(game.folder), {**files, "filler": read(game.path("filler"))})
        # The copy of a.sav is removed: the folder keeps only the record,
        # which says where the backup ended and why.
        tool = os.path.basename(game.tool)
        self.assertEqual(sorted(os.listdir(game.folder)),
                         sorted([tool, "filler", "Backup01", *files]))
        self.assertEqual(os.listdir(game.path("Backup01")), [e2e.RECORD_FILE])
        record = read(game.path("Backup01", e2e.RECORD_FILE)).decode("utf-8-sig").splitlines()
        self.assertEqual(record[1].split("\t")[:5], ["backup", "3", "incomplete", "b.sav",
                                                      "disk full"])

    def test_fifo_or_socket_named_like_a_save_ends_the_run_without_a_wait(self):
        save = e2e_sample(self)
        for kind in ("fifo", "socket"):
            with self.subTest(kind):
                game = Game(self.addCleanup, {"a.sav": save, "z.sav": save})
                if kind == "fifo":
                    os.mkfifo(game.path("x.sav"))
                else:
                    listener = socket.socket(socket.AF_UNIX)
                    self.addCleanup(listener.close)
                    listener.bind(game.path("x.sav"))
                # A wait on either (a read of the FIFO) would hold the run
                # until the hang guard.
                code, out = game.run()
                self.assertEqual((code, out), (1, lines(M["kBackupCopyFailedBefore"] + b"x.sav"
                                                        + M["kBackupCopyFailedAfter"])))
                self.assertEqual(saves_in(game.folder), {"a.sav": save, "z.sav": save})
                self.assertEqual(os.listdir(game.path("Backup01")), [e2e.RECORD_FILE])


class OwnerTest(unittest.TestCase):
    def setUp(self):
        linux_build_only(self)
        root_only(self)
        self.save = e2e_sample(self)

    def test_converted_save_keeps_owner_group_and_mode(self):
        cases = {f"u{uid}_g{gid}_{mode:o}.sav": (uid, gid, mode)
                 for uid, gid in ((0, 0), (1234, 1234), (1234, 5678), (0, 5678))
                 for mode in (0o600, 0o640, 0o644, 0o664)}
        game = Game(self.addCleanup)
        for name, (uid, gid, mode) in cases.items():
            write(game.path(name), self.save)
            os.chown(game.path(name), uid, gid)
            os.chmod(game.path(name), mode)
        code, out = game.run()
        self.assertEqual((code, out), (0, lines(*map(converting, sorted(cases)),
                                                M["kConversionDone"])))
        for name, (uid, gid, mode) in cases.items():
            with self.subTest(name):
                info = os.stat(game.path(name))
                self.assertNotEqual(read(game.path(name)), self.save, "converted")
                self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)),
                                 (uid, gid, mode))

    def test_save_whose_owner_cannot_be_kept_is_left_alone(self):
        # Run as an ordinary user: it may write a save of another user's (mode
        # 666) or of a group it is not in, but not give the new file their
        # owner, so those saves stay as they are; its own is converted.
        if not shutil.which("setpriv"):
            self.skipTest("no setpriv")
        runner = 4321
        cases = {"mine.sav": (runner, runner, 0o644, True),
                 "other_user.sav": (1234, 1234, 0o666, False),
                 "other_group.sav": (runner, 5678, 0o666, False)}
        game = Game(self.addCleanup)
        os.chown(game.folder, runner, runner)
        for name, (uid, gid, mode, _) in cases.items():
            write(game.path(name), self.save)
            os.chown(game.path(name), uid, gid)
            os.chmod(game.path(name), mode)
        done = subprocess.run(
            ["setpriv", f"--reuid={runner}", f"--regid={runner}", "--clear-groups"]
            + game.command(), cwd=game.folder, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        if done.returncode != 0 and b"setpriv" in done.stderr:
            self.skipTest(f"setpriv cannot change the user here: {done.stderr!r}")
        self.assertEqual((done.returncode, done.stdout),
                         (0, lines(*map(converting, sorted(cases)), M["kConversionDone"])))
        for name, (uid, gid, mode, converts) in cases.items():
            with self.subTest(name):
                info = os.stat(game.path(name))
                self.assertEqual(read(game.path(name)) != self.save, converts)
                self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)),
                                 (uid, gid, mode))
        tool = os.path.basename(game.tool)
        self.assertEqual(sorted(os.listdir(game.folder)),
                         sorted([tool, "Backup01", *cases]))


class LeftoverTest(unittest.TestCase):
    def setUp(self):
        linux_build_only(self)

    def test_temporary_files_of_the_tool_are_removed_at_start(self):
        # As a killed run or restore leaves them: beside the saves and in its
        # backup folder. Under the folder's lock no other run can be writing
        # one, so even one made a moment ago goes. A restore sweeps as a run
        # does (this backup folder has no record, so it is named).
        save = e2e_sample(self)
        for arguments in ([], ["--restore", "Backup01"]):
            with self.subTest(arguments=arguments):
                game = Game(self.addCleanup, {"a.sav": save})
                os.mkdir(game.path("Backup01"))
                hour = 3600
                planted = {
                    ".saveconv-Old001": (2 * hour, False),
                    ".saveconv-Young1": (0, False),
                    ".saveconv-Old.tmp": (2 * hour, True),
                    "notes.txt": (2 * hour, True),
                    os.path.join("Backup01", ".saveconv-Young2"): (0, False),
                    os.path.join("Backup01", "a.sav"): (2 * hour, True),
                }
                now = time.time()
                for name, (age, _) in planted.items():
                    write(game.path(name), b"left over")
                    os.utime(game.path(name), (now - age, now - age))
                done = subprocess.run(game.command() + arguments, cwd=game.folder,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, timeout=120)
                self.assertEqual(done.returncode, 0, done.stdout)
                for name, (_, kept) in planted.items():
                    with self.subTest(name):
                        self.assertEqual(os.path.exists(game.path(name)), kept)
                self.assertEqual(saves_in(game.path("Backup02")), {"a.sav": save})


class RetryTest(unittest.TestCase):
    """A save that cannot be replaced for a moment (EBUSY: here a file
    mounted over it) is tried again for about 1.5 s."""

    def setUp(self):
        linux_build_only(self)
        self.save = e2e_sample(self)

    def held(self, seconds):
        game = Game(self.addCleanup, {"a.sav": self.save, "b.sav": self.save,
                                      "cover": self.save})
        mount_or_skip(self, ["mount", "--bind", game.path("cover"), game.path("a.sav")],
                      game.path("a.sav"), "a bind mount")
        if seconds is not None:
            timer = threading.Timer(seconds, quiet, [["umount", game.path("a.sav")]])
            timer.start()
            self.addCleanup(timer.cancel)
        started = time.monotonic()
        code, out = game.run()
        return game, code, out, time.monotonic() - started

    def test_held_for_a_moment_is_converted(self):
        game, code, out, _ = self.held(0.3)
        self.assertEqual((code, out), (0, lines(converting("a.sav"), converting("b.sav"),
                                                M["kConversionDone"])))
        self.assertNotEqual(read(game.path("a.sav")), self.save)

    def test_held_for_longer_ends_with_the_conversion_error(self):
        game, code, out, elapsed = self.held(None)
        self.assertEqual((code, out), (1, lines(converting("a.sav"), M["kConversionError"])))
        self.assertGreater(elapsed, 1.5, "it gave up before the waits were over")
        quiet(["umount", game.path("a.sav")])
        self.assertEqual(files_in(game.folder), {"a.sav": self.save, "b.sav": self.save,
                                                 "cover": self.save})
        # It changed no save: its backup folder keeps only the record.
        self.assertEqual(saves_in(game.path("Backup01")), {})


if __name__ == "__main__":
    e2e.main()
