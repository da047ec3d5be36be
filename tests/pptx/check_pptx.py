#!/usr/bin/env python3
"""Converts PDFs with the program to pptx and checks each package as a reader would:
the zip is sound, every part is well-formed XML, every relationship target exists, every part
has a content type, the slides named by the presentation exist in order and their count equals
the pages, and (with --f1) the slide text agrees with `mutool draw -F txt`.

usage: check_pptx.py PROGRAM CORPUS_DIR [--f1 MIN] [--repro REPRO_DIR] [--list | --only FILE]
                    [FILE ...]
Without FILE arguments it takes the born-digital files listed below. With --repro the repro
files that once lost their words are checked too, and must give most of mutool's words.
Missing inputs are skipped; a missing corpus folder skips everything (exit status 77). Exit
status 0 when every check passed. --list prints the files with their pages, --only checks one
of them."""
import os
import posixpath
import re
import shutil
import subprocess
import sys
import tempfile
import xml.dom.minidom
import zipfile

# The shared helpers are imported from the source tree, which must stay free of byte code.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testsupport"))
from corpus_text import (RECALL_MIN, f1, hidden_text_leaks, lost_text_files,  # noqa: E402
                         lost_text_reference, lost_text_score, manifest, mutool_text, only_files,
                         print_files, recall, split_options, words)

# Born-digital files with a text layer that mutool reads; small enough for a sanitizer run.
DEFAULT_FILES = ["multicolumn.pdf", "google-doc-document.pdf", "word365_structure.pdf",
                 "xref_command_missing.pdf", "habibi-rotated.pdf", "matplotlib.pdf",
                 "radial_gradients.pdf", "nics-background-checks-2015-11.pdf"]

# Exit status that ctest counts as a skip.
SKIPPED = 77

NS_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
NS_P = "http://schemas.openxmlformats.org/presentationml/2006/main"
NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main"
NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def check_package(path, pages):
    """Returns (problems, slide texts)."""
    problems = []
    try:
        z = zipfile.ZipFile(path)
    except zipfile.BadZipFile as e:
        return ["not a zip: %s" % e], []
    bad = z.testzip()
    if bad:
        problems.append("bad zip member " + bad)
    names = set(z.namelist())
    docs = {}
    for name in names:
        if name.endswith(".xml") or name.endswith(".rels"):
            try:
                docs[name] = xml.dom.minidom.parseString(z.read(name))
            except Exception as e:  # noqa: BLE001 - any parser error is a finding
                problems.append("%s: not well-formed: %s" % (name, e))
    ct = docs.get("[Content_Types].xml")
    if not ct:
        return problems + ["no [Content_Types].xml"], []
    defaults = {d.getAttribute("Extension").lower(): d.getAttribute("ContentType")
                for d in ct.getElementsByTagName("Default")}
    overrides = {o.getAttribute("PartName"): o.getAttribute("ContentType")
                 for o in ct.getElementsByTagName("Override")}
    for part in overrides:
        if part.lstrip("/") not in names:
            problems.append("content type for missing part " + part)
    for name in names:
        if name == "[Content_Types].xml" or name.endswith("/"):
            continue
        ext = name.rsplit(".", 1)[-1].lower()
        if "/" + name not in overrides and ext not in defaults:
            problems.append("no content type for " + name)
    if defaults.get("jpeg") != "image/jpeg" or defaults.get("jpg", "image/jpeg") != "image/jpeg":
        problems.append("JPEG content type is not image/jpeg")
    for name, doc in docs.items():
        if not name.endswith(".rels"):
            continue
        base = posixpath.dirname(posixpath.dirname(name))
        ids = set()
        for rel in doc.getElementsByTagName("Relationship"):
            rid = rel.getAttribute("Id")
            if rid in ids:
                problems.append("%s: duplicate id %s" % (name, rid))
            ids.add(rid)
            target = posixpath.normpath(posixpath.join(base, rel.getAttribute("Target")))
            if target not in names:
                problems.append("%s: missing target %s" % (name, target))
    pres = docs.get("ppt/presentation.xml")
    rels = docs.get("ppt/_rels/presentation.xml.rels")
    texts = []
    if not pres or not rels:
        return problems + ["no presentation part"], texts
    by_id = {r.getAttribute("Id"): r.getAttribute("Target")
             for r in rels.getElementsByTagName("Relationship")}
    slides = [by_id.get(s.getAttributeNS(NS_R, "id"))
              for s in pres.getElementsByTagNameNS(NS_P, "sldId")]
    if pages is not None and len(slides) != pages:
        problems.append("%d slides for %d pages" % (len(slides), pages))
    for target in slides:
        part = posixpath.normpath(posixpath.join("ppt", target or ""))
        doc = docs.get(part)
        if not doc:
            problems.append("slide part missing: %s" % part)
            texts.append("")
            continue
        seen = set()
        for c in doc.getElementsByTagNameNS(NS_P, "cNvPr"):
            sid = c.getAttribute("id")
            if sid in seen:
                problems.append("%s: duplicate shape id %s" % (part, sid))
            seen.add(sid)
        for body in doc.getElementsByTagNameNS(NS_P, "txBody"):
            if not body.getElementsByTagNameNS(NS_A, "p"):
                problems.append("%s: text body without a paragraph" % part)
        paragraphs = []
        for p in doc.getElementsByTagNameNS(NS_A, "p"):
            paragraphs.append("".join(t.firstChild.data if t.firstChild else ""
                                      for t in p.getElementsByTagNameNS(NS_A, "t")))
        texts.append("\n".join(paragraphs))
    return problems, texts


def main():
    args = sys.argv[1:]
    listing, only = split_options(args)
    if len(args) < 2:
        print(__doc__)
        return 2
    program, corpus = args[0], args[1]
    rest = args[2:]
    min_f1 = None
    repro = None
    while rest[:1] in (["--f1"], ["--repro"]) and len(rest) > 1:
        if rest[0] == "--f1":
            min_f1 = float(rest[1])
        else:
            repro = rest[1]
        rest = rest[2:]
    if not os.path.isdir(corpus):
        print("corpus folder missing; skipped")
        return 0 if listing else SKIPPED
    info = manifest(corpus)
    files = [(os.path.join(corpus, name), info.get(name, {}), False)
             for name in (rest or DEFAULT_FILES)]
    files += [(src, row, True) for src, row in (lost_text_files(repro) if repro else [])]
    if listing:
        print_files([f for f in files if os.path.exists(f[0])])
        return 0
    files = only_files(files, only)
    if only is not None and not files:
        return 1
    have_mutool = shutil.which("mutool") is not None
    failed = passed = 0
    work = tempfile.mkdtemp(prefix="jx-pptx-check-")
    try:
        for src, row, lost in files:
            name = os.path.basename(src)
            if not os.path.exists(src):
                print("SKIP %s (missing)" % name)
                continue
            out = os.path.join(work, name + ".pptx")
            cmd = [program, "-a", "VAD2Ivivi", "-i", src, "-o", out, "-f", "pptx", "-t", "2"]
            if row.get("password"):
                cmd += ["-w", row["password"]]
            run = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
            if run.returncode != 0 or not os.path.exists(out):
                print("FAIL %s: conversion failed: %s" % (name, run.stderr.decode(errors="replace")[-300:]))
                failed += 1
                continue
            pages = int(row["pages"]) if row.get("pages", "").isdigit() else None
            problems, texts = check_package(out, pages)
            problems += hidden_text_leaks(src, out)
            score = None
            what = "recall" if lost and lost_text_score(src) is not f1 else "F1"
            least = RECALL_MIN if lost else min_f1
            if least is not None and have_mutool:
                ref = (lost_text_reference if lost else mutool_text)(src, row.get("password", ""))
                score = (lost_text_score(src) if lost else f1)(words("\n".join(texts)), words(ref))
                if score < least:
                    problems.append("word %s %.3f below %.2f" % (what, score, least))
            status = "FAIL" if problems else "ok  "
            shown = "" if score is None else ", word %s %.3f" % (what, score)
            print("%s %s: %d slides%s" % (status, name, len(texts), shown))
            for p in problems[:20]:
                print("     " + p)
            if problems:
                failed += 1
            else:
                passed += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
