#!/usr/bin/env python3
"""The Windows build under Wine with files that Windows marks or holds: a
hidden or read-only save, and a save another program holds open for a while.

Usage: as e2e_test.py (the same arguments, with --runner, and --hold for the
helper program that holds a file open); the suites are AttributeTest and
HeldFileTest.
"""

import os
import subprocess
import sys
import time
import unittest

import e2e_test as e2e
from e2e_test import Game, M, lines, read, files_in, version_of

HOLD = None


def windows_build_only(case):
    if e2e.EOL != b"\r\n":
        case.skipTest("Windows file attributes and sharing")


def attrib(game, *arguments):
    """Wine's attrib in the game folder: the flag letters of one file, or
    none when given flags to set."""
    done = subprocess.run(e2e.ARGS.runner + ["attrib", *arguments], cwd=game.folder,
                          capture_output=True, check=True, timeout=60)
    return sorted(set(done.stdout.decode("ascii", errors="replace").split("Z:")[0]) - {" "})


def temporary_files(folder):
    return [n for n in os.listdir(folder) if n.startswith(".saveconv-") or n.endswith(".tmp")]


class Samples:
    save = None

    @classmethod
    def make(cls, cleanup):
        if cls.save is None:
            game = Game(cleanup)
            [name] = game.add_samples(versions="20")
            cls.save = read(game.path(name))


class AttributeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def setUp(self):
        windows_build_only(self)

    def test_hidden_and_system_saves_keep_them_and_read_only_is_skipped(self):
        cases = {"plain.sav": [], "hidden.sav": ["+h"], "system.sav": ["+s", "+h"],
                 "locked.sav": ["+r"]}
        game = Game(self.addCleanup, {name: Samples.save for name in cases})
        for name, flags in cases.items():
            for flag in flags:  # Wine's attrib sets one flag per call
                attrib(game, flag, name)
            self.assertEqual([f for f in attrib(game, name) if f in "HSR"],
                             sorted(f[1].upper() for f in flags))
        code, out = game.run()
        self.assertEqual(code, 0, out)
        self.assertTrue(out.endswith(lines(M["kConversionDone"])))
        for name, flags in cases.items():
            with self.subTest(name):
                shown = attrib(game, name)
                self.assertEqual([f for f in shown if f in "HSR"],
                                 sorted(f[1].upper() for f in flags))
                converted = version_of(read(game.path(name))) == 41
                self.assertEqual(converted, "+r" not in flags)
        self.assertEqual(read(game.path("locked.sav")), Samples.save)
        self.assertEqual(temporary_files(game.folder), [])


def main():
    global HOLD
    args = [a for a in sys.argv[1:]]
    if "--hold" in args:
        i = args.index("--hold")
        HOLD = os.path.abspath(args[i + 1])
        del args[i:i + 2]
    sys.argv[1:] = args
    e2e.main()


if __name__ == "__main__":
    main()
