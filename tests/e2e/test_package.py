#!/usr/bin/env python3
"""Tests of the packages that scripts/package makes, unpacked as a player
would unpack them.

Usage: test_package.py [--build] [--runner CMD] [unittest arguments]
--build runs scripts/package first; --runner runs the Windows executable
(wine). The packages are read from dist/.
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

import e2e_test as e2e

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
README = "お読みください.txt"
ARGS = None


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(saveconv VERSION ([0-9.]+)", f.read()).group(1)


VERSION = project_version()
PACKAGES = {
    "windows": (f"saveconv-{VERSION}-windows-x64.zip", "saveconv.exe", b"\r\n"),
    "linux": (f"saveconv-{VERSION}-linux-x64.tar.gz", "saveconv", b"\n"),
}


def unpack(archive, folder):
    """Unpacks into folder; the names the archive holds."""
    if archive.endswith(".zip"):
        with zipfile.ZipFile(archive) as z:
            z.extractall(folder)
            return sorted(z.namelist())
    with tarfile.open(archive) as t:
        if hasattr(tarfile, "data_filter"):
            t.extractall(folder, filter="data")
        else:
            t.extractall(folder)
        return sorted(t.getnames())


def fixed_file_version(exe):
    """The file version of a PE executable's version resource."""
    at = exe.index(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO's signature
    ms, ls = struct.unpack_from("<II", exe, at + 8)
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def version_string(exe, key):
    """A string of the version resource: the UTF-16 value after its key."""
    at = exe.index(key.encode("utf-16-le") + b"\0\0") + 2 * len(key) + 2
    at += -at % 4
    end = at
    while exe[end:end + 2] != b"\0\0":
        end += 2
    return exe[at:end].decode("utf-16-le")


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if ARGS.build:
            subprocess.run([os.path.join(ROOT, "scripts", "package")], check=True,
                           stdout=subprocess.DEVNULL)
        cls.folder = tempfile.mkdtemp(prefix="saveconv-package-")
        cls.addClassCleanup(subprocess.run, ["rm", "-rf", cls.folder])
        cls.unpacked = {}
        for system, (archive, tool, _) in PACKAGES.items():
            into = os.path.join(cls.folder, system)
            os.mkdir(into)
            cls.unpacked[system] = (into, unpack(os.path.join(ROOT, "dist", archive), into))

    def test_each_package_holds_the_tool_and_the_read_me(self):
        for system, (_, tool, _) in PACKAGES.items():
            with self.subTest(system):
                self.assertEqual(self.unpacked[system][1], sorted([tool, README]))

    def test_the_tool_reports_the_version(self):
        for system, (_, tool, eol) in PACKAGES.items():
            with self.subTest(system):
                runner = []
                if system == "windows":
                    if not ARGS.runner:
                        self.skipTest("no Wine")
                    runner = ARGS.runner
                path = os.path.join(self.unpacked[system][0], tool)
                done = subprocess.run(runner + [path, "--version"], stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                                      timeout=120)
                self.assertEqual((done.returncode, done.stdout),
                                 (0, f"saveconv {VERSION}".encode() + eol))

    def test_windows_file_properties_show_the_version(self):
        with open(os.path.join(self.unpacked["windows"][0], "saveconv.exe"), "rb") as f:
            exe = f.read()
        numbers = tuple(int(n) for n in VERSION.split("."))
        self.assertEqual(fixed_file_version(exe), numbers + (0,) * (4 - len(numbers)))
        self.assertEqual(version_string(exe, "FileVersion"), VERSION)
        self.assertEqual(version_string(exe, "ProductVersion"), VERSION)
        self.assertEqual(version_string(exe, "ProductName"), "saveconv")
        self.assertTrue(version_string(exe, "FileDescription"))

    def test_read_me_opens_right_in_notepad(self):
        readmes = {}
        for system in PACKAGES:
            with open(os.path.join(self.unpacked[system][0], README), "rb") as f:
                readmes[system] = f.read()
        self.assertEqual(readmes["windows"], readmes["linux"])
        data = readmes["windows"]
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"), "UTF-8 byte-order mark")
        self.assertTrue(data.endswith(b"\r\n"))
        self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "a line end without CR")
        self.assertEqual(data.count(b"\r"), data.count(b"\r\n"), "a CR without LF")
        text = data[3:].decode("utf-8")
        self.assertIn(f"saveconv {VERSION}", text)
        self.assertNotIn("@VERSION@", text)

    def test_read_me_quotes_the_tools_own_lines(self):
        with open(os.path.join(self.unpacked["windows"][0], README), "rb") as f:
            text = f.read()[3:].decode("utf-8")
        j = {name: japanese for name, (_, _, japanese) in e2e.MESSAGES.items()}
        name = "○○"  # stands for a file name or a number
        lines = {j[n] for n in ("kConversionDone", "kNotASave", "kLoadFailed", "kConversionError",
                                "kBackupNumbersExhausted", "kBackupFolderNotCreated")}
        lines |= {name + ".sav" + j["kConverting"], j["kInvalidClassId"] + name,
                  j["kBackupCopyFailedBefore"] + name + j["kBackupCopyFailedAfter"],
                  j["kNewerVersion"].replace("\r\n", "")}
        quoted = re.findall(r"「(.*?)」", text)
        self.assertEqual(set(quoted), lines, "each line the tool prints, quoted as it prints it")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", action="store_true")
    parser.add_argument("--runner", default="")
    ARGS, rest = parser.parse_known_args()
    ARGS.runner = ARGS.runner.split() if ARGS.runner else []
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
