#!/usr/bin/env python3
"""End-to-end tests of details of the record a run keeps in its backup
folder: its start time in the local time with that time's offset, and why a
save was skipped (an owner that cannot be kept is not a read-only file).

Usage: as e2e_test.py (the same arguments); the suite is RecordDetailTest.
The owner case needs the Linux build as root and setpriv.
"""

import datetime
import os
import shutil
import subprocess
import time
import unittest

import e2e_test as e2e
from e2e_test import Game, Samples, read


def record(folder):
    """A record's lines, each a list of its fields."""
    text = read(os.path.join(folder, e2e.RECORD_FILE)).decode("utf-8-sig")
    # Without the sealed backup's copy lines.
    return [line.split("\t") for line in text.splitlines() if not line.startswith("copy\t")]


class RecordDetailTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def test_start_time_is_local_with_its_offset(self):
        # Zones given by rule, so that no zone files are needed (the Windows
        # runtime reads the same form).
        for zone, offset in (("JST-9", "+09:00"), ("EST5", "-05:00")):
            with self.subTest(zone):
                game = Game(self.addCleanup, {"a.sav": Samples.save})
                # The tool's clock is the system's coarse one, which may still
                # show the second before at the instant it turns.
                before = int(time.time()) - 1
                done = subprocess.run(game.command(), cwd=game.folder, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                      env=dict(os.environ, TZ=zone), timeout=120)
                after = time.time()
                self.assertEqual(done.returncode, 0, done.stdout)
                started = record(game.path("Backup01"))[0][1]
                self.assertTrue(started.endswith(offset), started)
                instant = datetime.datetime.fromisoformat(started).timestamp()
                self.assertLessEqual(before, instant, started)
                self.assertLessEqual(instant, after, started)

    def test_a_save_whose_owner_cannot_be_kept_is_recorded_so(self):
        e2e.linux_build_only(self)
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("needs root and setpriv")
        user = 4321
        game = Game(self.addCleanup, {"mine.sav": Samples.save, "theirs.sav": Samples.save})
        for path, owner in ((game.folder, user), (game.path("mine.sav"), user),
                            (game.path("theirs.sav"), 1234)):
            os.chown(path, owner, owner)
        os.chmod(game.path("theirs.sav"), 0o666)
        done = subprocess.run(
            ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + game.command(),
            cwd=game.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, timeout=120)
        if done.returncode != 0 and b"setpriv" in done.stderr:
            self.skipTest(f"setpriv cannot change the user here: {done.stderr!r}")
        self.assertEqual(done.returncode, 0, done.stdout)
        files = record(game.path("Backup01"))[2:-1]
        self.assertEqual([f[:3] for f in files], [["mine.sav", "20", "converted"],
                                                  ["theirs.sav", "20", "skipped owner"]])


if __name__ == "__main__":
    e2e.main()
