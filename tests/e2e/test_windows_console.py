#!/usr/bin/env python3
"""The Windows build's output and names under Wine, in a terminal and through
a pipe, in a non-Japanese and a Japanese locale.

Usage: as e2e_test.py (the same arguments, with --runner); the suites are
ConsoleTest and PipeTest. Wine gives the program a console when its standard
input and output are a terminal, and shows that console on the terminal in
the locale's encoding: a UTF-8 locale reads back as UTF-8.
"""

import concurrent.futures
import fcntl
import os
import re
import select
import struct
import subprocess
import termios
import time
import tty
import unittest

import e2e_test as e2e
from e2e_test import Game, M, read, version_of

# A UTF-8 locale that is not Japanese (the system's ANSI code page is then not
# 932) and a Japanese one. In the plain C locale Wine's host side is ASCII:
# it can neither show Japanese on the terminal nor map a non-ASCII host name,
# so only the pipe runs there, with ASCII names.
UTF8_LOCALES = ("en_US.UTF-8", "ja_JP.UTF-8")
PIPE_LOCALES = ("C",) + UTF8_LOCALES

NAMES = ["セーブ01.sav", "café.sav", "two words.sav", "😀.sav"]
MEMO = "メモ.ini"


def text(message, locale="ja_JP.UTF-8"):
    """A message as the user reads it on a console: in Japanese where the
    locale is Japanese, else in English."""
    texts = e2e.MESSAGES if locale.startswith("ja") else e2e.ENGLISH
    return texts[message][1].decode("utf-8")


def piped(name):
    """A name as the tool writes it to a pipe: code page 932, "?" for each
    character that the code page lacks."""
    return name.encode("cp932", errors="replace")


def environment(locale):
    return dict(os.environ, LANG=locale, LC_ALL=locale)


def locale_or_fail(case, locale):
    if locale not in ("C", "C.UTF-8"):
        known = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout
        wanted = locale.lower().replace("utf-8", "utf8")
        case.assertIn(wanted, known.lower().split(), "scripts/setup makes the locale")


SCREEN_CONTROLS = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\r")


def run_in_terminal(game, locale):
    """Runs the tool on a terminal of its own: (exit code, the lines on the
    screen). Enter is pressed once the tool asks for it: one typed earlier is
    dropped."""
    main, side = os.openpty()
    fcntl.ioctl(side, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 250, 0, 0))
    # Raw from the start: Enter pressed before Wine's console has switched the
    # terminal itself must reach it as "\r", not as an echoed "\n".
    tty.setraw(side)
    tool = subprocess.Popen(game.command(), cwd=game.folder, stdin=side, stdout=side,
                            stderr=subprocess.DEVNULL, env=environment(locale))
    os.close(side)
    screen = b""
    pressed = False
    deadline = time.monotonic() + 120
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([main], [], [], 0.2)
            if ready:
                try:
                    data = os.read(main, 65536)
                except OSError:  # the terminal closed with the program
                    break
                if not data:
                    break
                screen += data
            shown = screen.decode("utf-8", errors="replace")
            if not pressed and text("kPressEnter", locale) in shown:
                os.write(main, b"\r")
                pressed = True
            if tool.poll() is not None and not ready:
                break
    finally:
        if tool.poll() is None:
            tool.kill()
        code = tool.wait()
        os.close(main)
    shown = SCREEN_CONTROLS.sub("", screen.decode("utf-8", errors="replace"))
    return code, [line for line in shown.split("\n") if line]


def without_console_lines(lines, locale):
    """The screen without the lines only a console gets (tests/e2e/
    test_console.py holds those): what a pipe gets, as it reads there."""
    extra = [text(n, locale) for n in e2e.MESSAGES if n.startswith((
        "kBackingUpBefore", "kSkipped", "kCause", "kSummary", "kOriginalsBefore",
        "kPressEnter", "kNothingToConvertBefore"))]
    return [line for line in lines if not any(t and line.startswith(t) for t in extra)]


def on_wine_screen(line):
    """Wine's console shows a character beyond U+FFFF as two U+FFFD, one per
    half of its UTF-16 pair (the tool hands it the pair)."""
    return re.sub("[\U00010000-\U0010ffff]", "\ufffd\ufffd", line)


class Folders:
    """The runs each locale makes: a folder of awkward names that converts
    in full, a damaged save, a save with an unknown class, and a folder named
    like a save."""

    save = None
    newer = None

    @classmethod
    def make(cls, cleanup):
        if cls.save is None:
            samples = Game(cleanup)
            by_version = {version_of(read(samples.path(n))): read(samples.path(n))
                          for n in samples.add_samples(versions="20-41")}
            cls.save = by_version[20]
            cls.newer = by_version[41][:2] + struct.pack("<I", 42) + by_version[41][6:]

    @classmethod
    def names(cls, cleanup, ascii_only=False):
        names = ["a.sav", "two words.sav"] if ascii_only else NAMES
        memo = "memo.ini" if ascii_only else MEMO
        files = {name: cls.save for name in names}
        files[memo] = b"[memo]\r\ntext=1\r\n"
        files["x.pxsave"] = b"x"
        files["newer.pxsave"] = cls.newer
        return Game(cleanup, files)

    @classmethod
    def damaged(cls, cleanup, name):
        return Game(cleanup, {name: cls.save[: len(cls.save) * 2 // 3]})

    @classmethod
    def unknown_class(cls, cleanup, name):
        """An old save holding an object of a class that does not exist: the
        ClassID line, then the conversion error."""
        golden = os.path.join(e2e.ARGS.golden, "bad_s1_classid255_v40.sav")
        return Game(cleanup, {name: read(golden)})

    @classmethod
    def folder_named_like_a_save(cls, cleanup, name):
        game = Game(cleanup)
        os.mkdir(game.path(name))
        return game


def converted_in_full(case, game, names):
    for name in names:
        case.assertEqual(version_of(read(game.path(name))), 41, name)
        case.assertEqual(read(game.path("Backup01", name)), Folders.save, name)


def in_listed_order(case, lines, converting, names):
    """The names in the order the tool reported them (the file system's own
    within a pattern), after checking that each came once."""
    order = {converting(n): n for n in names}
    found = [order[line] for line in lines if line in order]
    case.assertEqual(sorted(found), sorted(names))
    return found


def windows_build_only(case):
    if e2e.EOL != b"\r\n":
        case.skipTest("the Windows build's console and names")


class ConsoleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Folders.make(cls.addClassCleanup)

    def setUp(self):
        windows_build_only(self)

    def test_every_message_reads_right_on_the_screen_in_its_language(self):
        runs = []
        for locale in UTF8_LOCALES:
            locale_or_fail(self, locale)
            runs += [
                (locale, "names", Folders.names(self.addCleanup)),
                (locale, "damaged", Folders.damaged(self.addCleanup, "壊れた.sav")),
                (locale, "class", Folders.unknown_class(self.addCleanup, "古い.sav")),
                (locale, "folder", Folders.folder_named_like_a_save(self.addCleanup, "フォルダ.sav")),
            ]
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(runs)) as pool:
            results = list(pool.map(lambda r: run_in_terminal(r[2], r[0]), runs))

        for (locale, label, game), (code, screen) in zip(runs, results):
            t = lambda name: text(name, locale)
            converting = lambda name: on_wine_screen(e2e.text_of(
                "Converting", name, language="ja" if locale.startswith("ja") else "en"))
            done, error = t("kConversionDone"), t("kConversionError")
            backup_failed = t("kBackupCopyFailedBefore") + "フォルダ.sav" + t(
                "kBackupCopyFailedAfter")
            if not locale.startswith("ja"):
                # English throughout, names as they are: no Japanese, no "?".
                self.assertEqual([line for line in screen
                                  if not re.sub(r"\S*\.(sav|ini|pxsave)\b", "", line).isascii()
                                  or "??" in line], [], locale)
            screen = without_console_lines(screen, locale)
            with self.subTest(locale=locale, run=label):
                if label == "names":
                    order = in_listed_order(self, screen, converting, NAMES)
                    newer = t("kNewerVersion").split("\r\n")[:-1]
                    # The two *.pxsave files come in the file system's order.
                    pxsave = [[converting("x.pxsave"), t("kLoadFailed")],
                              [converting("newer.pxsave")] + newer]
                    pxsave.sort(key=lambda group: screen.index(group[0]))
                    expected = ([converting(MEMO), t("kNotASave")] +
                                [converting(n) for n in order] + pxsave[0] + pxsave[1] + [done])
                    self.assertEqual((code, screen), (0, expected))
                    converted_in_full(self, game, NAMES)
                elif label == "damaged":
                    self.assertEqual((code, screen), (1, [converting("壊れた.sav"), error]))
                elif label == "class":
                    self.assertEqual((code, screen), (1, [converting("古い.sav"),
                                                          t("kInvalidClassId") + "255", error]))
                else:
                    self.assertEqual((code, screen), (1, [backup_failed]))


class PipeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        Folders.make(cls.addClassCleanup)

    def setUp(self):
        windows_build_only(self)

    def run_piped(self, game, locale):
        done = subprocess.run(game.command(), cwd=game.folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=environment(locale), timeout=120)
        return done.returncode, done.stdout, done.stderr

    def test_code_page_932_lines_and_names_in_every_locale(self):
        runs = []
        for locale in PIPE_LOCALES:
            locale_or_fail(self, locale)
            ascii_only = locale == "C"
            names = ["a.sav", "two words.sav"] if ascii_only else NAMES
            memo = "memo.ini" if ascii_only else MEMO
            damaged = "broken.sav" if ascii_only else "壊れた.sav"
            folder = "folder.sav" if ascii_only else "フォルダ.sav"
            runs += [
                (locale, "names", Folders.names(self.addCleanup, ascii_only), names, memo),
                (locale, "damaged", Folders.damaged(self.addCleanup, damaged), damaged, None),
                (locale, "class", Folders.unknown_class(self.addCleanup, damaged), damaged, None),
                (locale, "folder", Folders.folder_named_like_a_save(self.addCleanup, folder),
                 folder, None),
            ]
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(runs)) as pool:
            results = list(pool.map(lambda r: self.run_piped(r[2], r[0]), runs))

        converting = lambda name: piped(name) + M["kConverting"]
        for (locale, label, game, names, memo), (code, out, err) in zip(runs, results):
            with self.subTest(locale=locale, run=label):
                # Wine's own complaints on standard error tell a failed start.
                self.assertTrue(out.endswith(b"\r\n"), (code, out, err[-2000:]))
                lines = out[:-2].split(b"\r\n")
                if label == "names":
                    order = in_listed_order(self, lines, converting, names)
                    pxsave = [[converting("x.pxsave"), M["kLoadFailed"]],
                              [converting("newer.pxsave"), M["kNewerVersion"]]]
                    pxsave.sort(key=lambda group: lines.index(group[0]))
                    expected = ([converting(memo), M["kNotASave"]] +
                                [converting(n) for n in order] + pxsave[0] + pxsave[1] +
                                [M["kConversionDone"]])
                    self.assertEqual((code, out), (0, e2e.lines(*expected)))
                    converted_in_full(self, game, names)
                elif label == "damaged":
                    self.assertEqual(
                        (code, out), (1, e2e.lines(converting(names), M["kConversionError"])))
                elif label == "class":
                    self.assertEqual((code, out), (1, e2e.lines(
                        converting(names), M["kInvalidClassId"] + b"255", M["kConversionError"])))
                else:
                    failed = M["kBackupCopyFailedBefore"] + piped(names) + M[
                        "kBackupCopyFailedAfter"]
                    self.assertEqual((code, out), (1, e2e.lines(failed)))


if __name__ == "__main__":
    e2e.main()
