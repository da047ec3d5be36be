#!/usr/bin/env python3
"""Converts every PDF of the shared corpus to docx and txt as a user would, and checks what
comes out: exit status 0, or 1 with an "Error, " line; a docx whose zip is sound, whose parts
are well-formed XML, whose relationship targets exist and which python-docx opens; text that
agrees with mutool's; the same document with 1 and 8 threads; nothing left beside the output.
The repro files that once lost their words go through the same checks, and must give most of
mutool's words.

Usage: corpus_check.py PROGRAM CORPUS_DIR [--repro REPRO_DIR] [--list | --only FILE]. Exits 77
(skipped) without the corpus or program; missing repro files are skipped. --list prints the
files with their pages, --only checks one of them."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
import xml.dom.minidom

# The shared helpers are imported from the source tree, which must stay free of byte code.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testsupport"))
from corpus_text import (RECALL_MIN, corpus_files, f1, hidden_text_leaks,  # noqa: E402
                         lost_text_reference, lost_text_score, mutool_text, only_files, print_files,
                         recall, split_options, words)

# Files whose text mutool reads and that we must read as well as it does.
F1_MIN = 0.95
# Without any word in mutool's text the file is a picture: no F1 check.
BORN_DIGITAL_WORDS_MIN = 1
# Manifest features of files that are not born digital: a scan's text layer is invisible
# (render mode 3) and is not converted.
NOT_BORN_DIGITAL = ("image-only", "scanned image")
# Files that are converted with 1 and 8 threads, to compare: the multi-page ones.
THREAD_CHECK_PAGES_MIN = 3


# The rule of em dashes that plain text draws above and below a table is no word of the page.
TABLE_FRAME_LINE = re.compile("^\u2014{36}$", re.M)


def word_f1(ours, theirs, score=f1):
    # Our text files start with a byte-order mark, which is no part of a word.
    ours = TABLE_FRAME_LINE.sub(" ", ours.replace("\ufeff", " "))
    return score(words(ours), words(theirs.replace("\ufeff", " ")))


def convert(program, pdf, fmt, out, password, threads=2):
    args = [program, "-a", "VAD2Ivivi", "-i", pdf, "-f", fmt, "-o", out, "-t", str(threads)]
    if password:
        args += ["-w", password]
    r = subprocess.run(args, capture_output=True, text=True, errors="replace", timeout=600)
    return r.returncode, r.stdout + r.stderr


def docx_text(path):
    """The text of document.xml: w:t contents, paragraphs on their own lines, tabs as spaces."""
    with zipfile.ZipFile(path) as z:
        dom = xml.dom.minidom.parseString(z.read("word/document.xml"))
    lines = []
    for p in dom.getElementsByTagName("w:p"):
        parts = []
        for node in p.getElementsByTagName("*"):
            # A text box's paragraphs sit inside the paragraph that anchors the box: their
            # text is theirs, not the anchor's as well.
            if owning_paragraph(node) is not p:
                continue
            if node.tagName == "w:t":
                parts.append("".join(c.data for c in node.childNodes if c.nodeType == c.TEXT_NODE))
            elif node.tagName == "w:tab":
                parts.append("  ")
        lines.append("".join(parts))
    return "\n".join(lines)


def owning_paragraph(node):
    node = node.parentNode
    while node is not None and getattr(node, "tagName", None) != "w:p":
        node = node.parentNode
    return node


def check_docx(path, problems, name):
    try:
        with zipfile.ZipFile(path) as z:
            bad = z.testzip()
            if bad:
                problems.append(f"{name}: damaged zip member {bad}")
            names = set(z.namelist())
            for part in names:
                if part.endswith(".xml") or part.endswith(".rels"):
                    try:
                        xml.dom.minidom.parseString(z.read(part))
                    except Exception as e:  # noqa: BLE001 - any parse error is the finding
                        problems.append(f"{name}: {part} is not well-formed: {e}")
            for rels in [n for n in names if n.endswith(".rels")]:
                base = os.path.dirname(os.path.dirname(rels))
                dom = xml.dom.minidom.parseString(z.read(rels))
                ids = set()
                for rel in dom.getElementsByTagName("Relationship"):
                    rid = rel.getAttribute("Id")
                    if rid in ids:
                        problems.append(f"{name}: {rels} repeats the id {rid}")
                    ids.add(rid)
                    if rel.getAttribute("TargetMode") == "External":
                        continue
                    target = os.path.normpath(os.path.join(base, rel.getAttribute("Target")))
                    if target not in names:
                        problems.append(f"{name}: {rels} names the missing part {target}")
            app = z.read("docProps/app.xml").decode("utf-8", "replace")
            if "VIVIZOzovavari" not in app or "Microsoft" in app:
                problems.append(f"{name}: app.xml does not name this program")
            if b"w:docPr" in z.read("word/document.xml"):
                problems.append(f"{name}: w:docPr inside the body")
    except (zipfile.BadZipFile, KeyError) as e:
        problems.append(f"{name}: not a docx: {e}")
        return
    try:
        import docx  # python3-docx
        docx.Document(path)
    except ImportError:
        pass
    except Exception as e:  # noqa: BLE001
        problems.append(f"{name}: python-docx cannot open it: {e}")


def main():
    args = sys.argv[1:]
    repro = None
    if "--repro" in args[:-1]:
        at = args.index("--repro")
        repro = args[at + 1]
        del args[at:at + 2]
    listing, only = split_options(args)
    if len(args) != 2:
        print(__doc__)
        return 2
    program, corpus = args
    files = corpus_files(corpus, repro)
    if listing:
        print_files(files)
        return 0
    if not os.path.isdir(corpus) or not os.access(program, os.X_OK):
        print("corpus or program missing: skipped")
        return 77
    files = only_files(files, only)
    if only is not None and not files:
        return 1
    have_mutool = shutil.which("mutool") is not None
    problems = []
    checked = 0
    for pdf, row, lost in files:
        name = os.path.basename(pdf)
        password = row.get("password", "")
        with tempfile.TemporaryDirectory() as work:
            outputs = {}
            for fmt in ("docx", "txt"):
                out = os.path.join(work, "out." + fmt)
                status, text = convert(program, pdf, fmt, out, password)
                if status not in (0, 1):
                    problems.append(f"{name} {fmt}: exit status {status}")
                elif status == 1 and "Error, " not in text:
                    problems.append(f"{name} {fmt}: failed without an error line")
                elif status == 0 and not os.path.isfile(out):
                    problems.append(f"{name} {fmt}: reported success without output")
                elif status == 1 and os.path.exists(out):
                    problems.append(f"{name} {fmt}: failed but left an output")
                leftovers = [e for e in os.listdir(work) if e not in ("out.docx", "out.txt")]
                if leftovers:
                    problems.append(f"{name} {fmt}: left {leftovers}")
                if status == 0:
                    outputs[fmt] = out
                    problems.extend(f"{name} {fmt}: {p}" for p in hidden_text_leaks(pdf, out))
            if "docx" in outputs:
                check_docx(outputs["docx"], problems, name)
            if "txt" in outputs:
                with open(outputs["txt"], "rb") as f:
                    if not f.read(3) == b"\xef\xbb\xbf":
                        problems.append(f"{name}: txt without byte-order mark")
            if have_mutool and outputs:
                theirs = (lost_text_reference if lost else mutool_text)(pdf, password, timeout=300)
                scan = any(f in row.get("features", "") for f in NOT_BORN_DIGITAL)
                if lost or (not scan and sum(words(theirs.replace("\ufeff", " ")).values()) >= BORN_DIGITAL_WORDS_MIN):
                    for fmt, out in outputs.items():
                        ours = docx_text(out) if fmt == "docx" else open(out, encoding="utf-8", errors="replace").read()
                        scored = lost_text_score(pdf) if lost else f1
                        what = "F1" if scored is f1 else "recall"
                        least = RECALL_MIN if lost else F1_MIN
                        score = word_f1(ours, theirs, scored)
                        print(f"{name} {fmt}: {what} {score:.4f}")
                        if score < least:
                            problems.append(f"{name} {fmt}: word {what} {score:.4f} below {least}")
            pages = int(row.get("pages", "0") or 0)
            if "docx" in outputs and pages >= THREAD_CHECK_PAGES_MIN:
                documents = []
                for threads in (1, 8):
                    out = os.path.join(work, f"t{threads}.docx")
                    status, _ = convert(program, pdf, "docx", out, password, threads)
                    if status == 0:
                        # Every part but the properties, which carry the time of the run.
                        with zipfile.ZipFile(out) as z:
                            documents.append([(n, z.read(n)) for n in sorted(z.namelist())
                                              if not n.startswith("docProps/")])
                if len(documents) == 2 and documents[0] != documents[1]:
                    differ = sorted(n for n, _ in set(documents[0]) ^ set(documents[1]))
                    problems.append(f"{name}: 1 and 8 threads give different documents "
                                    f"({', '.join(dict.fromkeys(differ))})")
            checked += 1
    for p in problems:
        print("PROBLEM", p)
    print(f"{checked - len(set(p.split(':')[0].split(' ')[0] for p in problems))} passed, "
          f"{len(set(p.split(':')[0].split(' ')[0] for p in problems))} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
