#!/usr/bin/env python3
"""End-to-end tests of the real executable when writing fails, and with
awkward file names and symbolic links.

Usage: as e2e_test.py (the same arguments); the suites are WriteFaultTest
and NameTest. The write faults need a Linux host whose file systems can be
made full or read-only (mount, chattr, as root): they are skipped where that
is not possible. The cases through symbolic links need the Linux build.
"""

import os
import shutil
import stat
import subprocess
import sys
import unittest

import e2e_test as e2e
from e2e_test import Game, M, Samples, files_in, lines, mount_or_skip, quiet, read, write

PAGE = 4096


def converting(name):
    """The tool's line for a file name given as text or as raw bytes."""
    return e2e.converting(name)


def linux_host_only(case):
    if sys.platform != "linux":
        case.skipTest("needs Linux file systems")


def linux_build_only(case):
    # Wine shows a symbolic link as the plain file it names, so the Windows
    # build under Wine replaces the link itself.
    linux_host_only(case)
    if e2e.ARGS.runner:
        case.skipTest("symbolic links need the Linux build")


def chattr_or_skip(case, path):
    if quiet(["chattr", "+i", path]) != 0:
        case.skipTest("no immutable files on this file system")
    case.addCleanup(quiet, ["chattr", "-i", path])


def takes_no_file(folder):
    """Whether a new file cannot be made in folder (one that can is removed)."""
    probe = os.path.join(folder, ".saveconv-probe")
    try:
        with open(probe, "x"):
            pass
    except OSError:
        return True
    os.remove(probe)
    return False


def leftovers(folder, expected):
    """Entries of folder other than the expected ones (a temporary file left
    behind, for instance)."""
    return sorted(set(os.listdir(folder)) - set(expected))


class WriteFaultTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def setUp(self):
        linux_host_only(self)

    def test_disk_full_while_writing_keeps_the_original(self):
        # A small file system with room for the backup copy, the record and
        # half of the converted file: the write of the new file fails part-way.
        save, converted = Samples.save, Samples.converted
        self.assertGreater(len(converted), 2 * PAGE, "the sample must span a few pages")
        game = Game(self.addCleanup)
        size = os.path.getsize(game.tool) + 2 * len(save) + len(converted) + 64 * PAGE
        mount_or_skip(self, ["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", game.folder],
                      game.folder, "a small file system")
        shutil.copy2(game.tool, game.folder)
        write(game.path("a.sav"), save)
        pages = lambda n: -(-n // PAGE) * PAGE
        # The run's record takes a page.
        keep = pages(len(save)) + PAGE + len(converted) // 2 // PAGE * PAGE
        vfs = os.statvfs(game.folder)
        write(game.path("filler"), b"\0" * (vfs.f_bavail * vfs.f_frsize - keep))

        code, out = game.run()
        self.assertEqual((code, out), (1, lines(converting("a.sav"), M["kConversionError"])))
        self.assertEqual(read(game.path("a.sav")), save)
        # No save changed: the folder keeps only the record.
        self.assertEqual(files_in(game.path("Backup01")), {})
        tool = os.path.basename(game.tool)
        self.assertEqual(leftovers(game.folder, [tool, "a.sav", "filler", "Backup01"]), [])

    def test_folder_that_takes_no_new_file_ends_the_run_at_once(self):
        # Rows: how the folder is kept from taking a new file. Linux locks the
        # folder itself and stops at the backup folder; Windows stops at the
        # lock file it makes there: both say that the backup folder cannot be
        # made, and nothing else on a pipe (standard error included).
        save = Samples.save
        ways = [
            ("no write permission", lambda folder: self.mode_or_skip(folder, 0o555)),
            ("immutable", lambda folder: chattr_or_skip(self, folder)),
        ]
        for label, lock in ways:
            with self.subTest(label):
                game = Game(self.addCleanup, {"a.sav": save})
                before = e2e.snapshot_of(game.folder)
                lock(game.folder)
                self.assertTrue(takes_no_file(game.folder), "the folder still takes a file")
                done = subprocess.run(game.command(), cwd=game.folder, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (1, lines(M["kBackupFolderNotCreated"]), b""))
                after = e2e.snapshot_of(game.folder)
                self.assertEqual(sorted(n for n in before.keys() | after.keys()
                                        if before.get(n) != after.get(n)), [], "changed")

    def mode_or_skip(self, folder, mode):
        os.chmod(folder, mode)
        self.addCleanup(os.chmod, folder, 0o755)
        if not takes_no_file(folder):
            self.skipTest("permissions do not bind this user (root)")

    def test_replace_refused_after_the_write_keeps_the_original(self):
        # An immutable save can be read and backed up, and the new file
        # written beside it, but it cannot be replaced.
        save = Samples.save
        game = Game(self.addCleanup, {"first.sav": save, "second.sav": save})
        chattr_or_skip(self, game.path("first.sav"))
        code, out = game.run()
        self.assertEqual((code, out), (1, lines(converting("first.sav"), M["kConversionError"])))
        self.assertEqual(read(game.path("first.sav")), save)
        self.assertEqual(read(game.path("second.sav")), save, "the run ended before it")
        # No save changed: the folder keeps only the record.
        self.assertEqual(files_in(game.path("Backup01")), {})
        tool = os.path.basename(game.tool)
        self.assertEqual(leftovers(game.folder, [tool, "first.sav", "second.sav", "Backup01"]), [])

    def test_no_temporary_file_possible_beside_the_target_skips_it(self):
        # The save is a link into a folder where nothing can be created; the
        # game folder itself takes the backup and the other save.
        linux_build_only(self)
        save, converted = Samples.save, Samples.converted
        ways = [
            ("read-only file system", self.read_only_mount),
            ("immutable folder", lambda folder: chattr_or_skip(self, folder)),
        ]
        for label, lock in ways:
            with self.subTest(label):
                game = Game(self.addCleanup, {"open.sav": save})
                data = game.path("data")
                os.mkdir(data)
                write(os.path.join(data, "locked.bin"), save)
                os.symlink(os.path.join("data", "locked.bin"), game.path("locked.sav"))
                lock(data)
                code, out = game.run()
                expected = lines(converting("locked.sav"), converting("open.sav"),
                                 M["kConversionDone"])
                self.assertEqual((code, out), (0, expected))
                self.assertEqual(read(os.path.join(data, "locked.bin")), save)
                self.assertEqual(os.listdir(data), ["locked.bin"])
                self.assertTrue(os.path.islink(game.path("locked.sav")))
                self.assertEqual(read(game.path("open.sav")), converted)
                self.assertEqual(files_in(game.path("Backup01")),
                                 {"locked.sav": save, "open.sav": save})

    def read_only_mount(self, folder):
        mount_or_skip(self, ["mount", "--bind", folder, folder], folder, "a bind mount")
        if quiet(["mount", "-o", "remount,bind,ro", folder]) != 0:
            self.skipTest("cannot make a read-only mount here")


class NameTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Samples.make(cls.addClassCleanup)

    def test_awkward_names_convert_like_plain_ones(self):
        names = [b"plain.sav", b"two words.sav", b" spaced .sav", b"-dash.sav", b"--help.ini",
                 b"%s%n%d.pxsave", b"semi;colon$and'quote.sav"]
        if not e2e.ARGS.runner:
            # Bytes that Windows names cannot hold, or that Wine passes on only
            # in a Japanese set-up: UTF-8 Japanese, and code page 932 bytes as
            # a game folder copied from Windows has them (not valid UTF-8).
            names += [b'double"quote.sav', "日本語のセーブ.sav".encode("utf-8"),
                      "セーブ０１.sav".encode("cp932")]
        save, converted = Samples.save, Samples.converted
        game = Game(self.addCleanup)
        folder = os.fsencode(game.folder)
        for name in names:
            write(os.path.join(folder, name), save)
        code, out = game.run()
        order = [n for ext in (b".ini", b".sav", b".pxsave")
                 for n in sorted(n for n in names if n.endswith(ext))]
        if e2e.ARGS.runner:
            # The Windows listing order is the file system's.
            got = [l[: -len(M["kConverting"])] for l in out.split(e2e.EOL)
                   if l.endswith(M["kConverting"])]
            self.assertEqual(sorted(got), sorted(names))
            order = got
        self.assertEqual((code, out), (0, lines(*map(converting, order), M["kConversionDone"])))
        backup = os.path.join(folder, b"Backup01")
        for name in names:
            with self.subTest(name=name):
                self.assertEqual(read(os.path.join(folder, name)), converted)
                self.assertEqual(read(os.path.join(backup, name)), save)

    def test_symbolic_link_is_converted_through(self):
        linux_build_only(self)
        save, converted = Samples.save, Samples.converted
        game = Game(self.addCleanup)
        os.mkdir(game.path("data"))
        links = {
            "relative.sav": os.path.join("data", "one.bin"),
            "absolute.sav": game.path("data", "two.bin"),
            "chain.sav": "hop",  # a link to a link
        }
        os.symlink(os.path.join("data", "three.bin"), game.path("hop"))
        for target in ("one.bin", "two.bin", "three.bin"):
            write(game.path("data", target), save)
            os.chmod(game.path("data", target), 0o640)
        for name, target in links.items():
            os.symlink(target, game.path(name))
        code, out = game.run()
        self.assertEqual((code, out),
                         (0, lines(*map(converting, sorted(links)), M["kConversionDone"])))
        for name, target in links.items():
            with self.subTest(name):
                self.assertEqual(os.readlink(game.path(name)), target, "still the same link")
                self.assertEqual(read(game.path(name)), converted)
                backup = game.path("Backup01", name)
                self.assertFalse(os.path.islink(backup))
                self.assertEqual(read(backup), save)
        for target in ("one.bin", "two.bin", "three.bin"):
            self.assertEqual(stat.S_IMODE(os.stat(game.path("data", target)).st_mode), 0o640)
        self.assertEqual(sorted(os.listdir(game.path("data"))), ["one.bin", "three.bin", "two.bin"])


if __name__ == "__main__":
    e2e.main()
