#!/usr/bin/env python3
"""End-to-end tests of a run that converts several saves at once: with one
processor and with all the process may use, the same folder gives the same
lines, files and record (times aside).

Usage: as e2e_test.py (the same arguments); the suite is WorkersTest. The
processors are set from outside with taskset, on both builds (Wine's
processes keep the affinity they are started with).
"""

import os
import re
import shutil
import stat
import subprocess
import unittest

import e2e_test as e2e
from e2e_test import Game, Samples, read, write

RECORD = e2e.RECORD_FILE
TEMPORARY = re.compile(r"\.saveconv-[A-Za-z0-9]{6}")
TIME = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d")


def cores():
    return len(os.sched_getaffinity(0))


def run_on(game, processors):
    """(exit code, stdout) of a run on the first `processors` processors."""
    pin = ["taskset", "-c", ",".join(map(str, sorted(os.sched_getaffinity(0))[:processors]))]
    done = subprocess.run(pin + game.command(), cwd=game.folder, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    e2e.pass_on_stderr(done)
    return done.returncode, done.stdout


def everything(game):
    """Every file under the game folder by path, bytes and mode; the record
    with its times and the folder's own path taken out."""
    found = {}
    for root, dirs, names in os.walk(game.folder):
        for name in dirs + names:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, game.folder)
            info = os.lstat(path)
            if stat.S_ISDIR(info.st_mode):
                found[relative] = ("folder", stat.S_IMODE(info.st_mode))
                continue
            data = read(path)
            if name == RECORD:
                text = data.decode("utf-8-sig")
                real = os.path.realpath(game.folder)
                for form in (real, "Z:" + real.replace("/", "\\"), game.folder,
                             "Z:" + game.folder.replace("/", "\\")):
                    text = text.replace(form, "GAME")
                data = TIME.sub("TIME", text).encode()
            found[relative] = (data, stat.S_IMODE(info.st_mode))
    return found


class WorkersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)
        samples = Game(cls.addClassCleanup)
        cls.every_version = {n: read(samples.path(n)) for n in samples.add_samples()}

    def setUp(self):
        if not shutil.which("taskset"):
            self.skipTest("no taskset here")
        if cores() < 2:
            self.skipTest("one processor: a run converts one save at a time")

    def folders(self):
        save, converted = Samples.save, Samples.converted
        damaged = save[: len(save) * 2 // 3]
        newer = read(os.path.join(e2e.ARGS.golden, "bad_s1_newer_v42.sav"))
        every_kind = {"a.ini": b"[Settings]\r\nVolume=80\r\n", "b.sav": save, "c.sav": converted,
                      "d.sav": newer, "e.sav": b"x", "f.sav": save, "g.pxsave": save}
        many = {f"save{n:03d}.sav": self.every_version[sorted(self.every_version)[n % 42]]
                for n in range(300)}
        # label, files, what is done to the folder first
        return [
            ("every verdict kind, a read-only save", every_kind, "f.sav read-only"),
            ("every version", self.every_version, None),
            ("a conversion error in the middle",
             dict(every_kind, **{"c1.sav": save, "c2.sav": damaged, "c3.sav": save}), None),
            ("the first save damaged", {"a.sav": damaged, "b.sav": save}, None),
            ("hundreds of small saves", many, None),
            ("run again over converted saves", every_kind, "converted once"),
        ]

    def test_one_processor_and_several_give_the_same_run(self):
        for label, files, first in self.folders():
            with self.subTest(label):
                games = [Game(self.addCleanup, files) for _ in range(2)]
                for game in games:
                    if first == "f.sav read-only":
                        os.chmod(game.path("f.sav"), 0o444)
                        if e2e.EOL == b"\r\n":
                            from test_windows_files import attrib
                            attrib(game, "+r", "f.sav")
                    if first == "converted once":
                        self.assertEqual(run_on(game, 1)[0], 0)
                one = run_on(games[0], 1)
                several = run_on(games[1], cores())
                self.assertEqual(one, several)
                got, wanted = everything(games[1]), everything(games[0])
                self.assertEqual(sorted(got), sorted(wanted))
                differ = [path for path in wanted if got[path] != wanted[path]]
                self.assertEqual(differ, [])
                self.assertFalse([p for p in got if TEMPORARY.search(p)])


if __name__ == "__main__":
    e2e.main()
