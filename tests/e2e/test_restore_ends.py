#!/usr/bin/env python3
"""End-to-end tests of a restore that ends short: refused before it changes
anything (another run or restore holds the folder, no backup number is
left), or ended at the first save it cannot put back, with nothing changed
after it.

Usage: as e2e_test.py (the same arguments); the suite is RestoreEndTest.
"""

import os
import select
import subprocess
import time
import unittest

import e2e_test as e2e
from e2e_test import Game, M, Samples, lines, read, snapshot_of

RECORD = e2e.RECORD_FILE


def run(game, *args):
    done = subprocess.run(game.command() + list(args), cwd=game.folder,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=120)
    return done.returncode, done.stdout


def record(folder):
    """A record's lines, each a list of its fields."""
    text = read(os.path.join(folder, RECORD)).decode("utf-8-sig")
    # Without the sealed backup's copy lines.
    return [line.split("\t") for line in text.splitlines() if not line.startswith("copy\t")]


class Holder:
    """The tool run in a game folder up to its wait for Enter at the end,
    where it still holds the folder; let go by release(). The end line of
    its record may come after its last line on the output: only with both
    does the folder stand still."""

    def __init__(self, game, args, last):
        self.tool = subprocess.Popen(game.command() + list(args), cwd=game.folder,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        out = b""
        while not any(line.endswith(last) for line in out.split(e2e.EOL)[:-1]):
            # Minutes: only a hang guard.
            if not select.select([self.tool.stdout], [], [], 300)[0]:
                self.tool.kill()
                raise AssertionError(f"no last line: {out!r}")
            chunk = os.read(self.tool.stdout.fileno(), 1 << 16)
            if not chunk:
                raise AssertionError(f"ended before its last line: {out!r}")
            out += chunk
        own = game.path(max(n for n in os.listdir(game.folder) if n.startswith("Backup")))
        for _ in range(3000):  # minutes: only a hang guard
            if any(f[0] == "end" for f in record(own)):
                break
            time.sleep(0.1)
        else:
            self.tool.kill()
            raise AssertionError(f"no end line in the record in {own}")

    def release(self):
        self.tool.stdin.write(b"\n")
        self.tool.stdin.close()
        code = self.tool.wait(timeout=120)
        self.tool.stdout.close()
        return code


class RestoreEndTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def converted_once(self, names):
        """A game folder of old saves, converted: Backup01 holds them."""
        game = Game(self.addCleanup, {name: Samples.save for name in names})
        self.assertEqual(run(game)[0], 0)
        return game

    def held_by_a_mount(self, game, name):
        """Replaceable as the restore plans, busy when it is replaced: a file
        mounted over the save. The converted bytes it holds."""
        converted = read(game.path(name))
        e2e.write(game.path("cover"), converted)
        e2e.mount_or_skip(self, ["mount", "--bind", game.path("cover"), game.path(name)],
                          game.path(name), "a bind mount")
        return converted

    def test_refused_before_anything_changes(self):
        def held(args, last):
            def arrange(game):
                holder = Holder(game, args, last)
                return holder.release
            return arrange

        def numbers_taken(game):
            for n in range(2, 100):
                os.mkdir(game.path(f"Backup{n:02d}"))
            return lambda: 0

        done = M["kRestoreDoneAfter"]
        rows = [
            # label, what holds or fills the folder, the refusal's one line
            ("beside a run", held([], M["kConversionDone"]), M["kAnotherRun"]),
            ("beside another restore", held(["--restore"], done), M["kAnotherRun"]),
            ("every backup number taken", numbers_taken, M["kBackupNumbersExhausted"]),
        ]
        for label, arrange, refusal in rows:
            with self.subTest(label):
                game = self.converted_once(["a.sav", "b.sav"])
                release = arrange(game)
                before = snapshot_of(game.folder)
                self.assertEqual(run(game, "--restore", "Backup01"), (1, lines(refusal)))
                self.assertEqual(snapshot_of(game.folder), before)
                self.assertEqual(release(), 0)

    def test_a_save_that_cannot_be_put_back_ends_the_restore(self):
        names = ["a.sav", "b.sav", "c.sav"]
        game = self.converted_once(names)
        converted = self.held_by_a_mount(game, "b.sav")
        code, out = run(game, "--restore")
        restoring = [e2e.shown(n) + M["kRestoring"] for n in names[:2]]
        failed = M["kBackupCopyFailedBefore"] + b"b.sav" + M["kRestoreFailedAfter"]
        # A pipe gets no cause; the console's own lines stay there.
        self.assertEqual((code, out), (1, lines(*restoring, failed)))
        self.assertEqual({n: read(game.path(n)) for n in names},
                         {"a.sav": Samples.save, "b.sav": converted, "c.sav": converted})
        # The saves as they were before it are in its own backup.
        self.assertEqual(e2e.files_in(game.path("Backup02")), {n: converted for n in names})
        first, backup, *files, end = record(game.path("Backup02"))
        self.assertEqual(backup, ["backup", "3", "complete"])
        self.assertEqual([[f[0], f[2]] for f in files], [["a.sav", "restored"],
                                                         ["b.sav", "restore error"],
                                                         ["c.sav", "not reached"]])
        self.assertEqual(end[:2], ["end", "exit 1"])

    def test_a_restore_that_changed_nothing_keeps_no_backup_of_its_own(self):
        # Its first save cannot go back: nothing changed, so its own backup,
        # which would only duplicate the saves, goes, and it says so.
        names = ["a.sav", "b.sav"]
        game = self.converted_once(names)
        converted = self.held_by_a_mount(game, "a.sav")
        code, out = run(game, "--restore")
        failed = M["kBackupCopyFailedBefore"] + b"a.sav" + M["kRestoreFailedAfter"]
        # A pipe keeps its fixed lines; a console also says nothing changed.
        self.assertEqual((code, out), (1, lines(e2e.shown("a.sav") + M["kRestoring"], failed)))
        self.assertEqual({n: read(game.path(n)) for n in names}, {n: converted for n in names})
        self.assertFalse(os.path.exists(game.path("Backup02")))

if __name__ == "__main__":
    e2e.main()
