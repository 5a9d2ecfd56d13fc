#!/usr/bin/env python3
"""End-to-end tests of what --check says of each file, line for line: old
versions converted, where the run ends and the files after it not reached,
the last free backup number, and (as root) whose saves can be replaced.

Usage: as e2e_test.py (the same arguments); the suites are CheckVerdictTest
and CheckOwnerTest (Linux build, as root; skipped otherwise).
"""

import os
import shutil
import subprocess
import unittest

import e2e_test as e2e
from e2e_test import Game, M, Samples, lines, read

# The three patterns, so that every platform lists the files in this order.
FIRST, SECOND, THIRD = "a.ini", "b.sav", "c.pxsave"


def check(game, runner=()):
    """--check in the game folder: (exit code, stdout)."""
    done = subprocess.run(list(runner) + game.command() + ["--check"], cwd=game.folder,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120)
    return done.returncode, done.stdout, done.stderr


def verdict(name, version, text):
    """A file's line: its name, the version it holds, what a run does with it."""
    return (e2e.shown(name) + M["kCheckAfterName"] + M["kCheckVersion"] + str(version).encode()
            + M["kCheckVersionEnd"] + text)


def refused(name, text):
    """The line of a file the loader refuses before it reads a version."""
    return e2e.shown(name) + M["kCheckAfterName"] + text + M["kCheckLeftAsIs"]


def ends_at(name):
    return M["kCheckWouldEndBefore"] + e2e.shown(name) + M["kCheckWouldEndAfter"]


def backup_failed(name):
    return M["kBackupCopyFailedBefore"] + e2e.shown(name) + M["kBackupCopyFailedAfter"]


class CheckVerdictTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)
        samples = Game(cls.addClassCleanup)
        cls.by_version = {e2e.version_of(read(samples.path(n))): read(samples.path(n))
                          for n in samples.add_samples(versions="38-40")}
        cls.old = Samples.save  # version 20
        cls.damaged = Samples.save[: len(Samples.save) * 2 // 3]  # decodes past its end

    def test_old_versions_are_converted_the_tools_own_is_unchanged(self):
        files = {"v38.sav": self.by_version[38], "v39.sav": self.by_version[39],
                 "v40.sav": self.by_version[40], "v41.sav": Samples.converted}
        game = Game(self.addCleanup, files)
        code, out, _ = check(game)
        *body, last = out.split(e2e.EOL)[:-1]
        self.assertEqual((code, last), (0, M["kCheckWouldComplete"]))
        self.assertEqual(sorted(body), [
            verdict("v38.sav", 38, M["kCheckConvert"]), verdict("v39.sav", 39, M["kCheckConvert"]),
            verdict("v40.sav", 40, M["kCheckConvert"]),
            verdict("v41.sav", 41, M["kCheckUnchanged"])])

    def test_where_the_run_ends_and_what_comes_after(self):
        # (label, files in listing order, read-only ones, folder named like
        # a save, the check's lines, the run's output)
        old, damaged = self.old, self.damaged
        error = M["kConversionError"] + M["kCheckRunEndsHere"]
        cases = [
            # The run decodes before it asks whether it could write.
            ("damaged and read-only", {FIRST: old, SECOND: damaged, THIRD: old}, [SECOND], None,
             [verdict(FIRST, 20, M["kCheckConvert"]), verdict(SECOND, 20, error),
              verdict(THIRD, 20, M["kCheckNotReached"]), ends_at(SECOND)],
             [e2e.converting(FIRST), e2e.converting(SECOND), M["kConversionError"]]),
            ("damaged first", {FIRST: damaged, SECOND: old, THIRD: old}, [], None,
             [verdict(FIRST, 20, error), verdict(SECOND, 20, M["kCheckNotReached"]),
              verdict(THIRD, 20, M["kCheckNotReached"]), ends_at(FIRST)],
             [e2e.converting(FIRST), M["kConversionError"]]),
            # The backup copies every file first: nothing is converted.
            ("folder named like a save", {FIRST: old, THIRD: old}, [], SECOND,
             [verdict(FIRST, 20, M["kCheckNotReached"]), backup_failed(SECOND),
              verdict(THIRD, 20, M["kCheckNotReached"]), ends_at(SECOND)],
             [backup_failed(SECOND)]),
        ]
        for label, files, read_only, folder, checked, ran in cases:
            with self.subTest(label):
                game = Game(self.addCleanup, files)
                for name in read_only:
                    os.chmod(game.path(name), 0o444)
                if folder:
                    os.mkdir(game.path(folder))
                code, out, _ = check(game)
                self.assertEqual((code, out), (1, lines(*checked)))
                self.assertEqual(game.run(), (1, lines(*ran)), "the run the check foresaw")

    def test_the_loader_answers_before_the_question_of_writing(self):
        # Read-only, each: what the loader refuses is told as the run tells it.
        files = {FIRST: b"[Settings]\r\nVolume=80\r\n", SECOND: b"", THIRD: self.old}
        game = Game(self.addCleanup, files)
        for name in files:
            os.chmod(game.path(name), 0o444)
        self.assertEqual(check(game)[:2], (0, lines(
            refused(FIRST, M["kNotASave"]), refused(SECOND, M["kLoadFailed"]),
            verdict(THIRD, 20, M["kCheckReadOnly"]), M["kCheckWouldComplete"])))
        self.assertEqual(game.run(), (0, lines(
            e2e.converting(FIRST), M["kNotASave"], e2e.converting(SECOND), M["kLoadFailed"],
            e2e.converting(THIRD), M["kConversionDone"])), "the run the check foresaw")

    def test_last_free_backup_number(self):
        for taken, code, last in ((98, 0, M["kCheckWouldComplete"]),
                                  (99, 1, M["kBackupNumbersExhausted"])):
            with self.subTest(taken=taken):
                game = Game(self.addCleanup, {"a.sav": self.old})
                for n in range(1, taken + 1):
                    os.mkdir(game.path(f"Backup{n:02d}"))
                line = M["kCheckConvert"] if code == 0 else M["kCheckNotReached"]
                self.assertEqual(check(game)[:2], (code, lines(verdict("a.sav", 20, line), last)))


class CheckOwnerTest(unittest.TestCase):
    """Root may give a new file any owner, so it can replace every user's
    save; an ordinary user cannot keep another user's or group's, so --check
    says those are left as they are."""

    def test_whose_saves_can_be_replaced(self):
        e2e.linux_build_only(self)
        if os.geteuid() != 0:
            self.skipTest("needs root")
        if not shutil.which("setpriv"):
            self.skipTest("no setpriv")
        Samples.make(self.addCleanup)
        user = 4321
        cases = {"mine.sav": (user, user, True), "other_group.sav": (user, 5678, False),
                 "other_user.sav": (1234, 1234, False)}
        game = Game(self.addCleanup)
        os.chown(game.folder, user, user)
        for name, (uid, gid, _) in cases.items():
            e2e.write(game.path(name), Samples.save)
            os.chown(game.path(name), uid, gid)
            os.chmod(game.path(name), 0o666)
        as_user = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"]
        for label, runner in (("root", []), ("user", as_user)):
            with self.subTest(label):
                code, out, err = check(game, runner)
                if code != 0 and b"setpriv" in err:
                    self.skipTest(f"setpriv cannot change the user here: {err!r}")
                # A pipe keeps the one fixed verdict; a console names the owner.
                wanted = [verdict(name, 20, M["kCheckConvert"] if label == "root" or own
                                  else M["kCheckReadOnly"])
                          for name, (_, _, own) in sorted(cases.items())]
                self.assertEqual((code, out), (0, lines(*wanted, M["kCheckWouldComplete"])))


if __name__ == "__main__":
    e2e.main()
