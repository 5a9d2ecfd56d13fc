#!/usr/bin/env python3
"""The Windows build under Wine in a game folder under Program Files whose
saves Windows keeps in the user's VirtualStore, as it does for an old 32-bit
game. Wine redirects nothing: the test puts the saves there itself.

Usage: as e2e_test.py (the same arguments, with --runner); the suite is
VirtualStoreTest.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

import e2e_test as e2e
from e2e_test import M, Samples, converting, lines, read, snapshot_of, write


def host_path(windows_path):
    """Where a path of Wine's drives is on the host."""
    done = subprocess.run(e2e.ARGS.runner + ["winepath", "-u", windows_path], capture_output=True,
                          check=True, timeout=120)
    return done.stdout.decode("utf-8").strip()


def system_folder(variable):
    done = subprocess.run(e2e.ARGS.runner + ["cmd", "/c", f"echo %{variable}%"],
                          capture_output=True, check=True, timeout=120)
    return done.stdout.decode("utf-8").strip()


class VirtualStoreTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def setUp(self):
        if e2e.EOL != b"\r\n":
            self.skipTest("only Windows keeps a VirtualStore")

    def installed_game(self):
        """A game folder under Program Files holding the tool, and the host
        path of the folder the VirtualStore keeps for it."""
        programs = host_path(system_folder("ProgramFiles"))
        installed = tempfile.mkdtemp(prefix="saveconv-e2e-", dir=programs)
        self.addCleanup(shutil.rmtree, installed)
        store = os.path.join(host_path(system_folder("LOCALAPPDATA")), "VirtualStore",
                             "Program Files", os.path.basename(installed))
        os.makedirs(store)
        self.addCleanup(shutil.rmtree, store)
        shutil.copy2(e2e.ARGS.tool, installed)
        return installed, store

    def test_a_run_check_and_restore_work_on_the_saves_the_game_reads(self):
        installed, store = self.installed_game()
        save, converted = Samples.save, Samples.converted
        # The file the installer put there, which the game no longer reads.
        write(os.path.join(installed, "a.sav"), save)
        write(os.path.join(store, "a.sav"), save)
        left = snapshot_of(installed)
        tool = [os.path.join(installed, os.path.basename(e2e.ARGS.tool))]

        def run(*arguments):
            done = subprocess.run(e2e.ARGS.runner + tool + list(arguments), cwd=installed,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=120)
            e2e.pass_on_stderr(done)
            now = snapshot_of(installed)
            self.assertTrue(now == left, "the installed folder changed: " + ", ".join(
                sorted(n for n in now.keys() | left.keys() if now.get(n) != left.get(n))))
            return done.returncode, done.stdout

        code, out = run("--check")
        self.assertEqual(code, 0, out)
        self.assertTrue(out.endswith(lines(M["kCheckWouldComplete"])), out)
        self.assertEqual(sorted(os.listdir(store)), ["a.sav"])

        self.assertEqual(run(), (0, lines(converting("a.sav"), M["kConversionDone"])))
        self.assertEqual(read(os.path.join(store, "a.sav")), converted)
        self.assertEqual(read(os.path.join(store, "Backup01", "a.sav")), save)

        code, out = run("--restore")
        self.assertEqual(code, 0, out)
        self.assertEqual(read(os.path.join(store, "a.sav")), save)


if __name__ == "__main__":
    e2e.main()
