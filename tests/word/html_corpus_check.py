#!/usr/bin/env python3
"""Converts every PDF of the shared corpus to HTML as a user would, in each layout, merging
mode and packaging, and checks what comes out: exit status 0, or 1 with an "Error, " line and
nothing written; every local src and href of the viewer document exists; the text agrees with
mutool's on born-digital files; headless Chromium loads the document without a console
message (screenshots are kept with --shots FOLDER).

Usage: html_corpus_check.py PROGRAM CORPUS_DIR [--full] [--shots FOLDER] [--repro REPRO_DIR]
[--list | --only FILE].
Without --full two option sets per file are tried (exact layout in a folder, text flow zipped
with small images embedded); on fewer than 4 cores each file tries one of them, in turn. With --repro the repro files that once lost their words are
checked too, and must give most of mutool's words. Exits 77 (skipped) without the corpus or
program. --list prints the files with their pages, --only checks one of them."""
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testsupport"))
from corpus_text import (RECALL_MIN, corpus_files, f1, hidden_text_leaks,  # noqa: E402
                         lost_text_reference, lost_text_score, mutool_text, only_files, print_files,
                         recall, sampled, split_options, words)

F1_MIN = 0.95
NOT_BORN_DIGITAL = ("image-only", "scanned image")
QUICK = [(0, 0, False), (1, 2, True)]
FULL = [(layout, merge, zipped) for layout in (0, 1) for merge in (0, 1, 2, 3)
        for zipped in (False, True)]


class PageText(html.parser.HTMLParser):
    """The text of the pages: each p, text path and tab on its own, nothing of the bar."""

    def __init__(self):
        super().__init__()
        self.parts = []
        self.depth_in_content = 0
        self.skip = 0

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if self.depth_in_content:
            self.depth_in_content += 1
        elif a.get("id") == "jx-pdf-content":
            self.depth_in_content = 1
        if tag in ("p", "div"):
            self.parts.append("\n")
        if tag == "span" and a.get("class") == "tab":
            self.parts.append(" ")

    def handle_endtag(self, tag):
        if self.depth_in_content:
            self.depth_in_content -= 1

    def handle_data(self, data):
        if self.depth_in_content:
            self.parts.append(data)

    def text(self):
        return "".join(self.parts)


REFERENCE = re.compile(r'(?:src|href)="([^"]*)"')


def chromium_console(index, shot):
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if browser is None:
        return None
    with tempfile.TemporaryDirectory() as profile:
        args = [browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + profile, "--enable-logging=stderr",
                "--v=0", "--window-size=1280,1600", "--hide-scrollbars"]
        args += ["--screenshot=" + shot] if shot else ["--dump-dom"]
        run = subprocess.run(args + ["file://" + os.path.abspath(index)], capture_output=True,
                             text=True, errors="replace", timeout=180)
    return [line for line in run.stderr.splitlines() if ":CONSOLE" in line]


def main():
    args = sys.argv[1:]
    listing, only = split_options(args)
    full = "--full" in args
    shots = None
    if "--shots" in args:
        shots = args[args.index("--shots") + 1]
        os.makedirs(shots, exist_ok=True)
    repro = args[args.index("--repro") + 1] if "--repro" in args[:-1] else None
    positional = [a for i, a in enumerate(args) if not a.startswith("--") and
                  (i == 0 or args[i - 1] not in ("--shots", "--repro"))]
    if len(positional) != 2:
        print(__doc__)
        return 2
    program, corpus = positional
    files = corpus_files(corpus, repro)
    if listing:
        print_files(files)
        return 0
    if not os.path.isdir(corpus) or not os.access(program, os.X_OK):
        print("corpus or program missing: skipped")
        return 77
    position = {f[0]: i for i, f in enumerate(files)}
    files = only_files(files, only)
    if only is not None and not files:
        return 1
    have_mutool = shutil.which("mutool") is not None
    problems = []
    for pdf, row, lost in files:
        name = os.path.basename(pdf)
        password = row.get("password", "")
        scan = any(f in row.get("features", "") for f in NOT_BORN_DIGITAL)
        reference = lost_text_reference if lost else mutool_text
        theirs = reference(pdf, password, timeout=300) if have_mutool else ""
        born_digital = not scan and sum(words(theirs).values()) > 0
        options = FULL if full else [QUICK[i] for i in sampled(len(QUICK), position[pdf])]
        for layout, merge, zipped in options:
            tag = f"{name} l{layout} m{merge}{' z' if zipped else ''}"
            with tempfile.TemporaryDirectory() as work:
                out = os.path.join(work, "out.html")
                cmd = [program, "-a", "VAD2Ivivi", "-i", pdf, "-f", "html", "-o", out,
                       "-l", str(layout), "-m", str(merge)]
                if zipped:
                    cmd.append("-z")
                if password:
                    cmd += ["-w", password]
                r = subprocess.run(cmd, capture_output=True, text=True, errors="replace",
                                   timeout=600)
                produced = out + ".zip" if zipped else out
                if r.returncode == 1:
                    if "Error, " not in r.stdout + r.stderr:
                        problems.append(f"{tag}: failed without an error line")
                    if os.listdir(work):
                        problems.append(f"{tag}: failed but left {os.listdir(work)}")
                    print(f"{tag}: failed cleanly")
                    continue
                if r.returncode != 0:
                    problems.append(f"{tag}: exit status {r.returncode}")
                    continue
                if os.listdir(work) != [os.path.basename(produced)]:
                    problems.append(f"{tag}: left {os.listdir(work)}")
                problems.extend(f"{tag}: {p}" for p in hidden_text_leaks(pdf, produced))
                site = produced
                if zipped:
                    site = os.path.join(work, "site")
                    with zipfile.ZipFile(produced) as z:
                        if z.testzip():
                            problems.append(f"{tag}: damaged zip")
                        z.extractall(site)
                    # one top folder, named after the output
                    site = os.path.join(site, os.path.basename(out))
                index = os.path.join(site, "index.html")
                with open(index, encoding="utf-8-sig", errors="replace") as f:
                    document = f.read()
                for target in REFERENCE.findall(document):
                    if target.startswith("data:"):
                        continue
                    if ".." in target or not os.path.exists(os.path.join(site, target)):
                        problems.append(f"{tag}: missing {target}")
                if born_digital:
                    parser = PageText()
                    parser.feed(document)
                    scored = lost_text_score(pdf) if lost else f1
                    what = "F1" if scored is f1 else "recall"
                    least = RECALL_MIN if lost else F1_MIN
                    score = scored(words(parser.text()), words(theirs))
                    print(f"{tag}: {what} {score:.4f}")
                    if score < least:
                        problems.append(f"{tag}: word {what} {score:.4f} below {least}")
                shot = None
                if shots:
                    shot = os.path.join(shots, tag.replace(" ", "_") + ".png")
                console = chromium_console(index, shot)
                if console:
                    problems.append(f"{tag}: console: {console[:3]}")
    for p in problems:
        print("PROBLEM", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
