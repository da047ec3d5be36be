#!/usr/bin/env python3
"""Converts the shared sample PDFs to xlsx (one sheet per page and all in one) and to CSV,
and checks the results the way a user's tools read them: the zip, every XML part, openpyxl,
numbers as numeric cells, the CSV files against the sheets, and the words against mutool. The
repro files that once lost their words go through the same checks and must give most of
mutool's words (the CSV files hold what the sheets hold).

usage: corpus_sweep.py PROGRAM CORPUS_DIR [--report] [--repro REPRO_DIR] [--list | --only FILE]
Exit status 77 when the corpus or a checking tool is missing. --list prints the files with their
pages, --only checks one of them."""
import codecs
import csv
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

# The shared helpers are imported from the source tree, which must stay free of byte code.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testsupport"))
from corpus_text import (RECALL_MIN, f1, hidden_text_leaks, lost_text_files,  # noqa: E402
                         lost_text_reference, lost_text_score, manifest, mutool_text, only_files,
                         print_files, split_options, words)

# Born-digital files whose sheet text must match the PDF's words.
F1_FILES = {"nics-background-checks-2015-11.pdf", "google-doc-document.pdf",
            "word365_structure.pdf", "multicolumn.pdf", "dmca.pdf", "aes-128.pdf",
            "rc4-40.pdf", "libreoffice-writer-password.pdf", "xref_command_missing.pdf"}
F1_MIN = 0.95
# Headings of neighbouring narrow columns that must stand in cells of their own.
APART_HEADINGS = {"nics-background-checks-2015-11.pdf": ("Permit", "Handgun", "Long Gun", "*Other")}
PLAIN_NUMBER = re.compile(r"^-?\d{1,15}(\.\d+)?$")


def convert(program, pdf, out, fmt, password, extra=()):
    cmd = [program, "-a", "VAD2Ivivi", "-i", pdf, "-o", out, "-f", fmt] + list(extra)
    if password:
        cmd += ["-w", password]
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    return r.returncode, r.stdout.decode("utf-8", "replace")


def check_xlsx(path, errors, name):
    if subprocess.run(["unzip", "-tq", path], stdout=subprocess.DEVNULL).returncode != 0:
        errors.append("%s: unzip -t fails" % name)
        return None
    with zipfile.ZipFile(path) as z:
        for part in z.namelist():
            if part.endswith(".xml") or part.endswith(".rels"):
                r = subprocess.run(["xmllint", "--noout", "-"], input=z.read(part),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                if r.returncode != 0:
                    errors.append("%s: %s is not well-formed" % (name, part))
    import warnings
    import openpyxl
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            return openpyxl.load_workbook(path)
        except Exception as e:  # noqa: BLE001 - any failure to open is the finding
            errors.append("%s: openpyxl cannot open it: %s" % (name, e))
            return None


def shown(cell):
    """A cell's value as its number format shows it (grouping, decimals, percent, brackets)."""
    v = cell.value
    if not isinstance(v, (int, float)) or isinstance(v, bool):
        return str(v)
    fmt = cell.number_format or "General"
    positive = fmt.split(";")[0]
    percent = "%" in positive
    if percent:
        v = v * 100
    decimals = len(positive.split(".")[1].split("_")[0].rstrip("%\" ").replace("#", "")) \
        if "." in positive else 0
    if fmt == "General":
        text = repr(v) if isinstance(v, float) else str(v)
        if text.endswith(".0"):
            text = text[:-2]
    else:
        pattern = ("{:,.%df}" if "#,##" in positive else "{:.%df}") % decimals
        text = pattern.format(abs(v))
        zeros = len(positive.split(".")[0].replace("#", "").replace(",", "").strip('"_ )('))
        whole = text.split(".")[0]
        if "#,##" not in positive and zeros > len(whole):
            text = "0" * (zeros - len(whole)) + text
        if percent:
            text += "%"
        if v < 0:
            text = "(%s)" % text if "(" in fmt.split(";")[-1] else "-" + text
    for symbol in re.findall(r'"([^"]+)"', positive):
        text = symbol + text if positive.find('"') < positive.find("0") else text + symbol
    return text


def sheet_text(wb):
    parts = []
    for ws in wb:
        for row in ws.iter_rows():
            parts.extend(shown(c) for c in row if c.value is not None)
    return " ".join(parts)


def main():
    args = sys.argv[1:]
    listing, only = split_options(args)
    if len(args) < 2 or not os.path.isdir(args[1]):
        print("corpus missing; skipped")
        return 0 if listing else 77
    program, corpus = args[0], args[1]
    report = "--report" in args
    repro = args[args.index("--repro") + 1] if "--repro" in args[:-1] else None
    rows = manifest(corpus)
    files = [(os.path.join(corpus, name), rows[name], False) for name in sorted(rows)]
    files += [(pdf, row, True) for pdf, row in (lost_text_files(repro) if repro else [])]
    if listing:
        print_files(files)
        return 0
    for tool in ("unzip", "xmllint", "mutool"):
        if not shutil.which(tool):
            print("%s missing; skipped" % tool)
            return 77
    try:
        import openpyxl  # noqa: F401
    except ImportError:
        print("openpyxl missing; skipped")
        return 77
    if not rows:
        print("MANIFEST.tsv missing; skipped")
        return 77
    files = only_files(files, only)
    if only is not None and not files:
        return 1
    errors = []
    work = tempfile.mkdtemp(prefix="jxexcel-sweep-")
    try:
        for pdf, row, lost in files:
            name = os.path.basename(pdf)
            if not os.path.exists(pdf):
                continue
            password = row.get("password", "")
            base = os.path.join(work, os.path.splitext(name)[0])
            status, out = convert(program, pdf, base + ".xlsx", "xlsx", password)
            if status != 0:
                errors.append("%s: xlsx conversion failed: %s" % (name, out.strip()[-200:]))
                continue
            errors.extend(name + ": " + p for p in hidden_text_leaks(pdf, base + ".xlsx"))
            wb = check_xlsx(base + ".xlsx", errors, name)
            if wb is None:
                continue
            for ws in wb:
                for row in ws.iter_rows():
                    for c in row:
                        if isinstance(c.value, str) and PLAIN_NUMBER.match(c.value.strip()) \
                                and c.value == c.value.strip():
                            errors.append("%s: %s!%s holds the number %r as text"
                                          % (name, ws.title, c.coordinate, c.value))
            for ws in wb:
                for row in ws.iter_rows():
                    for c in row:
                        if isinstance(c.value, str) and \
                                sum(h in c.value for h in APART_HEADINGS.get(name, ())) > 1:
                            errors.append("%s: %s!%s joins the headings %r"
                                          % (name, ws.title, c.coordinate, c.value))
            # CSV: one file per sheet, read back with the same text cells.
            status, out = convert(program, pdf, base + ".csv", "csv", password)
            if status != 0:
                errors.append("%s: csv conversion failed" % name)
            else:
                errors.extend(name + ": " + p for p in hidden_text_leaks(pdf, base + ".csv"))
                files = sorted(f for f in os.listdir(base + ".csv") if f.endswith(".csv"))
                if len(files) != len(wb.worksheets):
                    errors.append("%s: %d CSV files for %d sheets" % (name, len(files),
                                                                       len(wb.worksheets)))
                for i, ws in enumerate(wb.worksheets, 1):
                    path = os.path.join(base + ".csv", "Sheet %d.csv" % i)
                    if not os.path.exists(path):
                        continue
                    with open(path, "rb") as f:
                        data = f.read()
                    if data and not data.startswith(codecs.BOM_UTF16_LE):
                        errors.append("%s: sheet %d has no byte-order mark" % (name, i))
                    text = data.decode("utf-16")
                    rows = list(csv.reader(io.StringIO(text, newline=""), dialect="excel-tab"))
                    for row in ws.iter_rows():
                        for c in row:
                            if not isinstance(c.value, str):
                                continue
                            r, k = c.row - 1, c.column - 1
                            got = rows[r][k] if r < len(rows) and k < len(rows[r]) else None
                            if got is None or got.split() != c.value.split():
                                errors.append("%s: CSV cell %s of sheet %d is %r, sheet has %r"
                                              % (name, c.coordinate, i, got, c.value))
                                break
            # All pages in one sheet.
            status, out = convert(program, pdf, base + "-x.xlsx", "xlsx", password, ["-x"])
            if status != 0:
                errors.append("%s: -x conversion failed" % name)
            else:
                wbx = check_xlsx(base + "-x.xlsx", errors, name + " -x")
                if wbx is not None and len(wbx.worksheets) != 1:
                    errors.append("%s: -x gives %d sheets" % (name, len(wbx.worksheets)))
                # Every page's rows, in page order: read row by row, the one sheet holds the
                # sheets' cells one after the other.
                if wbx is not None and sheet_text(wbx).split() != sheet_text(wb).split():
                    errors.append("%s: the -x sheet is not the sheets' rows in order" % name)
            # Words against mutool.
            reference = lost_text_reference if lost else mutool_text
            ours, theirs = words(sheet_text(wb)), words(reference(pdf, password))
            score = f1(ours, theirs)
            if report:
                print("%-40s sheets %2d  F1 %.3f" % (name, len(wb.worksheets), score))
            if name in F1_FILES and score < F1_MIN:
                errors.append("%s: word F1 %.3f against mutool" % (name, score))
            if lost:
                score = lost_text_score(pdf)(ours, theirs)
                if score < RECALL_MIN:
                    errors.append("%s: word score %.3f against what the page shows"
                                  % (name, score))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
