#!/usr/bin/env python3
"""End-to-end tests of failures that a real disk seldom shows: a read error
on a save while it is copied, flushes of the copies or of the folders that
fail, and a folder its file system cannot lock. The launcher seccomp_exec
fails the chosen calls on the chosen files only, whatever descriptors they
get.

Usage: as e2e_test.py, with --seccomp-exec PATH; the suites are
CopyReadFaultTest, FlushFaultTest, AfterBackupFaultTest and LockTest. Linux
build only.
"""

import os
import pwd
import re
import subprocess
import sys
import unittest

import e2e_test as e2e
from e2e_test import Game, M, Samples, files_in, linux_build_only, lines

SECCOMP_EXEC = None
TEMPORARY = re.compile(r"\.saveconv-[A-Za-z0-9]{6}")
# Every call that can read a file's bytes for a copy, and every flush.
READS = "read,pread64,readv,preadv,preadv2,copy_file_range,sendfile,splice"
FLUSHES = "fsync,fdatasync"


def anchored(path):
    """A POSIX extended regular expression that matches path at the end."""
    return re.sub(r"([.\[\]()*+?{}|^$\\])", r"\\\1", os.path.realpath(path)) + "$"


def run_failing(case, game, calls, error, kind=None, path=None, skip=0):
    """Runs the tool with the calls failing where they match: (exit code,
    stdout, how many calls failed). Skips the case where no seccomp filter
    can be set."""
    command = [SECCOMP_EXEC, "--calls", calls, "--errno", error, "--skip", str(skip)]
    if kind:
        command += ["--kind", kind]
    if path:
        command += ["--path", path]
    done = subprocess.run(command + ["--"] + game.command(), cwd=game.folder,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120)
    if done.returncode == 125:
        case.skipTest(f"no seccomp filter here: {done.stderr!r}")
    failed = re.search(rb"seccomp_exec: failed (\d+) calls", done.stderr)
    case.assertTrue(failed, done.stderr)
    return done.returncode, done.stdout, int(failed.group(1))


def setup_case(case):
    linux_build_only(case)
    if not SECCOMP_EXEC:
        case.skipTest("no --seccomp-exec launcher")
    Samples.make(case.addCleanup)


def saves(folder):
    """The files a run lists, by name (the tool's own records left out)."""
    return {n: d for n, d in files_in(folder).items() if n.lower().endswith(e2e.PATTERNS)}


class CopyReadFaultTest(unittest.TestCase):
    """A read error on a save while it is copied is no end of the file: the
    run ends there with that save's backup line, no cut-off copy takes the
    save's name, and the record says what failed."""

    def setUp(self):
        setup_case(self)

    def test_read_error_on_a_save_ends_the_backup_there(self):
        # Larger than any copy buffer, so a later read comes part-way.
        large = os.urandom(3 << 20)
        files = {"a.sav": Samples.save, "b.sav": large, "c.sav": Samples.save}
        for label, skip in (("first read", 0), ("a later read", 1)):
            with self.subTest(label):
                game = Game(self.addCleanup, files)
                code, out, failed = run_failing(self, game, READS, "EIO",
                                                path=anchored(game.path("b.sav")), skip=skip)
                self.assertGreater(failed, 0, "no read of b.sav failed")
                self.assertEqual((code, out), (1, lines(M["kBackupCopyFailedBefore"] + b"b.sav"
                                                        + M["kBackupCopyFailedAfter"])))
                self.assertEqual(saves(game.folder), files)
                # A backup that ends early removes the copies it made.
                folder = game.path("Backup01")
                backup = os.listdir(folder) if os.path.isdir(folder) else []
                self.assertEqual([n for n in backup if n.lower().endswith(e2e.PATTERNS)], [])
                self.assertNotIn("b.sav", backup)
                self.assertNotIn("c.sav", backup)
                self.assertEqual([n for n in backup if TEMPORARY.fullmatch(n)], [])
                # The record keeps the save, the cause, then the call, its
                # code and the path it failed on.
                record = e2e.read(os.path.join(folder, e2e.RECORD_FILE)).decode("utf-8-sig")
                line = record.splitlines()[1].split("\t")
                self.assertEqual(line[:5], ["backup", "3", "incomplete", "b.sav", "system error"])
                self.assertEqual(line[6:], ["code 5", game.path("b.sav")])
                self.assertTrue(line[5], line)


class FlushFaultTest(unittest.TestCase):
    """The copies, the backup folder and the game folder are flushed before
    any save changes; a flush that fails ends the run with the backup-folder
    line, but a file system that cannot flush folders at all (EINVAL) is no
    failure."""

    def setUp(self):
        setup_case(self)

    def test_failed_flush_ends_the_run_before_any_save_changes(self):
        files = {"a.sav": Samples.save, "b.sav": Samples.save}
        # label, the kind of file, its path, how many of its flushes pass
        cases = [
            ("the record and the copies", "file", lambda g: re.escape("/Backup01/"), 0),
            # The record's first flush passes: no single copy is to blame.
            ("the copies alone", "file", lambda g: re.escape("/Backup01/"), 1),
            ("the backup folder", "dir", lambda g: anchored(g.path("Backup01")), 0),
            ("the game folder", "dir", lambda g: anchored(g.folder), 0),
        ]
        for label, kind, path, skip in cases:
            with self.subTest(label):
                game = Game(self.addCleanup, files)
                code, out, failed = run_failing(self, game, FLUSHES, "EIO", kind=kind,
                                                path=path(game), skip=skip)
                self.assertGreater(failed, 0, f"no flush of {label} failed")
                self.assertEqual((code, out), (1, lines(M["kBackupFolderNotCreated"])))
                self.assertEqual(saves(game.folder), files)

    def test_folders_that_cannot_be_flushed_do_not_end_the_run(self):
        game = Game(self.addCleanup, {"a.sav": Samples.save, "b.sav": Samples.save})
        code, out, failed = run_failing(self, game, FLUSHES, "EINVAL", kind="dir")
        self.assertGreaterEqual(failed, 2, "the backup folder and the game folder")
        self.assertEqual((code, out), (0, lines(e2e.converting("a.sav"), e2e.converting("b.sav"),
                                                M["kConversionDone"])))
        self.assertEqual(saves(game.folder), {"a.sav": Samples.converted, "b.sav": Samples.converted})
        self.assertEqual(saves(game.path("Backup01")),
                         {"a.sav": Samples.save, "b.sav": Samples.save})


def record(folder):
    """The record's lines, each a list of its fields."""
    data = e2e.read(os.path.join(folder, e2e.RECORD_FILE))
    # Without the sealed backup's copy lines.
    return [line.split("\t") for line in data[3:].decode("utf-8").splitlines()
            if not line.startswith("copy\t")]


class AfterBackupFaultTest(unittest.TestCase):
    """A failure once the backup is whole ends the run with its cause in the
    record: a save that cannot be read any more stops it there; a folder
    that cannot be flushed once the saves have their names (at the end) leaves
    them converted and says so."""

    def setUp(self):
        setup_case(self)

    def test_failures_after_the_backup_end_the_run_with_their_cause(self):
        files = {"a.sav": Samples.save, "b.sav": Samples.save}
        size, converted = str(len(Samples.save)), str(len(Samples.converted))
        a_converted = ["a.sav", "20", "converted", size, converted]
        # label, calls, kind, the file or folder whose calls fail, calls let
        # through (the backup's), the files converted (in order), the lines
        # before the error, the record's lines after the backup's
        cases = [
            ("the save's read", READS, None, "a.sav", 2, [], ["a.sav"],
             lambda g: [["a.sav", "-", "conversion error", "system error", "read", "code 5",
                         os.path.realpath(g.path("a.sav"))],
                        ["b.sav", "-", "not reached"], ["copies removed", "no save changed"]]),
            ("the game folder's flush", FLUSHES, "dir", "", 1, ["a.sav", "b.sav"],
             ["a.sav", "b.sav"],
             lambda g: [a_converted, ["b.sav", "20", "converted", size, converted],
                        ["folder not flushed", "system error", "fsync", "code 5",
                         os.path.realpath(g.folder)]]),
        ]
        for label, calls, kind, failing, skip, done, shown, record_lines in cases:
            with self.subTest(label):
                game = Game(self.addCleanup, files)
                code, out, failed = run_failing(self, game, calls, "EIO", kind=kind, skip=skip,
                                                path=anchored(game.path(failing).rstrip("/")))
                # Workers converting ahead may look at the save's head first.
                self.assertGreaterEqual(failed, 1)
                self.assertEqual((code, out), (1, lines(*map(e2e.converting, shown),
                                                        M["kConversionError"])))
                self.assertEqual(saves(game.folder),
                                 {n: Samples.converted if n in done else Samples.save
                                  for n in files})
                # The checksums and the end time follow these fields.
                wanted = record_lines(game) + [["end", "exit 1"]]
                got = record(game.path("Backup01"))[2:]
                self.assertEqual([f[:len(w)] for f, w in zip(got, wanted)], wanted)
                self.assertEqual(len(got), len(wanted))


    def test_a_console_is_told_the_saves_are_converted_when_their_folder_will_not_flush(self):
        from test_console import LANGUAGES, Terminal, environment
        game = Game(self.addCleanup, {"a.sav": Samples.save})
        prefix = [SECCOMP_EXEC, "--calls", FLUSHES, "--errno", "EIO", "--skip", "1", "--kind",
                  "dir", "--path", anchored(game.folder), "--"]
        terminal = Terminal(game, env=environment(LANGUAGES["en"]),
                            command=prefix + game.command())
        prompt = e2e.text_of("PressEnter", language="en")
        self.assertTrue(terminal.read_until(prompt, 120), terminal.lines())
        terminal.press_enter()
        self.assertEqual(terminal.finish(), 1)
        shown = terminal.lines()
        self.assertIn(e2e.text_of("FolderNotFlushedConsole", language="en"), shown)
        self.assertNotIn(e2e.text_of("ConversionError", language="en"), shown)
        self.assertEqual(saves(game.folder), {"a.sav": Samples.converted})


NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def failing_prefix(case, calls, error, kind=None, path=None):
    """The launcher's command line before the tool's, failing the calls where
    they match; skips the case where no seccomp filter can be set."""
    command = [SECCOMP_EXEC, "--calls", calls, "--errno", error]
    if kind:
        command += ["--kind", kind]
    if path:
        command += ["--path", path]
    if e2e.quiet(command + ["--", "true"]) == 125:
        case.skipTest("no seccomp filter here")
    return command + ["--"]


class LockTest(unittest.TestCase):
    """One run at a time in a folder, its lock taken on the folder itself or,
    where the file system cannot lock a folder (flock on it refused, as on
    some network file systems), on the hidden lock file; a lock that cannot
    be taken at all ends the run with its cause."""

    def setUp(self):
        setup_case(self)

    def test_a_second_run_of_another_user_ends_at_once_beside_a_lock_file_of_roots(self):
        # A run under sudo left the lock file root's, mode 0644; the player's
        # runs cannot open it for writing.
        if os.geteuid() != 0:
            self.skipTest("needs root: a lock file of root's, and runs as the user nobody")
        if e2e.quiet(NOBODY + ["true"]) != 0:
            self.skipTest("cannot run as the user nobody here")
        nobody = pwd.getpwnam("nobody")
        for label, folder_locks in (("the folder locked", True), ("the lock file locked", False)):
            with self.subTest(label):
                game = Game(self.addCleanup, {"a.sav": Samples.save, "b.sav": Samples.save})
                for name in [".", *os.listdir(game.folder)]:
                    os.chown(game.path(name), nobody.pw_uid, nobody.pw_gid)
                lock = game.path(e2e.LOCK_FILE)
                e2e.write(lock, b"")
                os.chmod(lock, 0o644)
                prefix = NOBODY
                if not folder_locks:
                    prefix = NOBODY + failing_prefix(self, "flock", "EINVAL", kind="dir",
                                                     path=anchored(game.folder))
                first = e2e.RunLeftWaiting(self, prefix + game.command(), game.folder)
                self.assertEqual(first.out, lines(e2e.converting("a.sav"), e2e.converting("b.sav"),
                                                  M["kConversionDone"]))
                before = e2e.snapshot_of(game.folder)
                for arguments in ([], ["--check"], ["--restore"]):
                    done = subprocess.run(prefix + game.command() + arguments, cwd=game.folder,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                          stderr=subprocess.DEVNULL, timeout=120)
                    self.assertEqual((done.returncode, done.stdout), (1, lines(M["kAnotherRun"])),
                                     arguments)
                self.assertEqual(e2e.snapshot_of(game.folder), before)
                self.assertEqual(first.end(), 0)
                self.assertEqual(saves(game.folder),
                                 {"a.sav": Samples.converted, "b.sav": Samples.converted})
                self.assertEqual(saves(game.path("Backup01")),
                                 {"a.sav": Samples.save, "b.sav": Samples.save})
                self.assertFalse(os.path.exists(game.path("Backup02")))
                info = os.stat(lock)
                self.assertEqual((info.st_uid, info.st_mode & 0o777), (0, 0o644))

    def test_a_lock_that_cannot_be_taken_ends_the_run_with_its_cause(self):
        files = {"a.sav": Samples.save}
        # What failed: the folder's own lock, or, where the folder cannot be
        # locked, the lock file's too. Where no lock file is there yet,
        # --check cannot try one without making it.
        for label, error, failed, commands in (
            ("the folder's lock fails", "EIO", "", ([], ["--check"], ["--restore"])),
            ("nothing can be locked", "EINVAL", e2e.LOCK_FILE, ([], ["--restore"])),
        ):
            with self.subTest(label):
                game = Game(self.addCleanup, files)
                folder = os.path.realpath(game.folder)
                pattern = anchored(game.folder) if error == "EIO" else re.escape(folder)
                prefix = failing_prefix(self, "flock", error, path=pattern)
                code = {"EIO": 5, "EINVAL": 22}[error]
                stopped = e2e.text_of("StoppedSystem", "flock", os.path.join(folder, failed), code)
                for arguments in commands:
                    done = subprocess.run(prefix + game.command() + arguments, cwd=game.folder,
                                          stdin=subprocess.DEVNULL, capture_output=True,
                                          timeout=120)
                    said = [l for l in done.stderr.decode().splitlines()
                            if not l.startswith("seccomp_exec:")]
                    self.assertEqual((done.returncode, done.stdout, said), (1, b"", [stopped]),
                                     arguments)
                    self.assertEqual(saves(game.folder), files)
                    self.assertFalse(os.path.exists(game.path("Backup01")))

    def test_a_check_where_the_folder_cannot_be_locked_makes_no_lock_file(self):
        # It only asks whether a run could lock; the lock file a run would
        # fall back on is not made for the asking.
        game = Game(self.addCleanup, {"a.sav": Samples.save})
        assert game.run()[0] == 0
        prefix = failing_prefix(self, "flock", "EINVAL", kind="dir", path=anchored(game.folder))
        before = e2e.snapshot_of(game.folder)
        for arguments in (["--check"], ["--check", "--restore"]):
            done = subprocess.run(prefix + game.command() + arguments, cwd=game.folder,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            self.assertEqual(done.returncode, 0, arguments)
            self.assertEqual(e2e.snapshot_of(game.folder), before, arguments)
            self.assertFalse(os.path.exists(game.path(e2e.LOCK_FILE)), arguments)


def main():
    global SECCOMP_EXEC
    SECCOMP_EXEC = e2e.take_path_option("--seccomp-exec")
    e2e.main()


if __name__ == "__main__":
    main()
