#!/usr/bin/env python3
"""Exact-layout HTML seen in headless Chromium, where the browser's fonts are wider than the
PDF's (the PDF draws its text condensed): every line of a two-column form must stay on its
page, beside its neighbour and not over it, down to the footer. The page's own example must
show styled as well, whatever the merge mode. Text set on filled boxes shows over them. The
cells of a statement's lines keep white space between them for a reader who copies the text,
and start where the PDF sets them.

Usage: html_fit_check.py PROGRAM. Exits 77 (skipped) without the program or Chromium, and
when all else passed but the statement could not be checked for want of its face."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from text_formats_check import make_pdf  # noqa: E402


def measuring_script(body):
    """A script that runs body (JavaScript filling the array `out`) once the viewer has laid
    the page out, and leaves `out` in the page as JSON for measured()."""
    return """<script>
window.addEventListener('load', function () {
    setTimeout(function () {
        var out = [];
%s
        var pre = document.createElement('pre');
        pre.id = 'measured';
        pre.textContent = JSON.stringify(out);
        document.body.appendChild(pre);
    }, 200);
});
</script>""" % body


# Each paragraph's box against its page and against the other paragraphs of the page.
MEASURE = measuring_script("""
        var pages = document.querySelectorAll('.jx-pdf-page');
        for (var i = 0; i < pages.length; i++) {
            var pr = pages[i].getBoundingClientRect();
            var lines = pages[i].querySelectorAll('p');
            for (var j = 0; j < lines.length; j++) {
                if (lines[j].textContent.trim() === '') {
                    continue;
                }
                var range = document.createRange();
                range.selectNodeContents(lines[j]);
                var t = range.getBoundingClientRect();
                out.push({page: i, text: lines[j].textContent.trim(),
                          box: [t.left, t.top, t.right, t.bottom],
                          frame: [pr.left, pr.top, pr.right, pr.bottom]});
            }
        }""")

# The text of each line as the browser gives it to a reader (copied, selected or extracted),
# and where each cell of the line starts, against the page's left edge and width.
CELLS = measuring_script("""
        var page = document.querySelector('.jx-pdf-page').getBoundingClientRect();
        var lines = document.querySelectorAll('.jx-pdf-page p');
        for (var j = 0; j < lines.length; j++) {
            var cells = [];
            var spans = lines[j].querySelectorAll('span');
            for (var k = 0; k < spans.length; k++) {
                if (spans[k].className !== 'tab' && spans[k].textContent.trim() !== '') {
                    cells.push([spans[k].textContent.trim(),
                                spans[k].getBoundingClientRect().left - page.left]);
                }
            }
            if (cells.length > 0) {
                out.push({text: lines[j].innerText, cells: cells, width: page.width});
            }
        }""")

# What the browser shows on top at the middle of each line's text: the text itself, or the
# picture or shape that hides it.
ON_TOP = measuring_script("""
        var lines = document.querySelectorAll('.jx-pdf-page p');
        for (var j = 0; j < lines.length; j++) {
            var text = lines[j].textContent.trim();
            if (text === '') {
                continue;
            }
            var range = document.createRange();
            range.selectNodeContents(lines[j]);
            var r = range.getBoundingClientRect();
            var hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            out.push({text: text, shown: hit !== null && lines[j].contains(hit)});
        }""")

# Lines of a bank statement: three cells apart, each at its own x in points.
STATEMENT = [(("05/03/2019", 72), ("CITIBANK", 200), ("1,234.00", 420)),
             (("06/03/2019", 72), ("PAYROLL DEPOSIT", 200), ("2,500.00", 420))]
# The statement's Helvetica is written as Arial, which Chromium sets in the face Fontconfig
# gives it: its cells start where the PDF sets them only in a face of Arial's widths, the one
# scripts/install-deps installs.
STATEMENT_FACE = "Liberation Sans"

CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                  "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--window-size=900,1000",
                  "--virtual-time-budget=5000", "--dump-dom"]


def form_pdf():
    """A letter page of two columns of 45 lines each, drawn at 60 % width, and a footer."""
    parts = []
    y = 760
    for i in range(1, 46):
        parts.append("BT /F1 10 Tf 60 Tz 40 %d Td (Line %d Enter the amount from Schedule 1, "
                     "line 10, and the total of all adjustments here) Tj ET" % (y, i))
        parts.append("BT /F1 10 Tf 60 Tz 330 %d Td (Right column %d with words that fill the "
                     "remaining width of the page) Tj ET" % (y, i))
        y -= 15
    parts.append("BT /F1 8 Tf 40 30 Td (Footer of the form) Tj ET")
    return make_pdf(" ".join(parts))


def boxed_pdf():
    """Text on filled boxes, as slides set it: a title in white on a blue box, a side bar of
    grey items on a pale strip, and a line on a white page below them."""
    return make_pdf("0 0.42 0.68 rg 60 600 400 120 re f "
                    "0.7 0.82 0.9 rg 0 0 50 792 re f "
                    "1 1 1 rg BT /F1 24 Tf 120 650 Td (Title on its box) Tj ET "
                    "0.5 g BT /F1 6 Tf 4 500 Td (Side item) Tj ET "
                    "0 g BT /F1 12 Tf 120 400 Td (Body below the box) Tj ET")


def check_on_top(lines):
    """Every line of the boxed page shows over the boxes it lies on."""
    problems = ["%r is hidden under a shape" % line["text"] for line in lines
                if not line["shown"]]
    for text in ("Title on its box", "Side item", "Body below the box"):
        if not any(line["text"] == text for line in lines):
            problems.append("the line %r is missing" % text)
    return problems


def check_cells(lines):
    """The wide gaps between a statement's cells hold white space for the reader, and each
    cell still starts where the PDF sets it."""
    problems = []
    expected = {cells[0][0]: cells for cells in STATEMENT}
    for line in lines:
        cells = expected.pop(line["cells"][0][0], None)
        if cells is None:
            continue
        words = " ".join(text for text, _ in cells).split()
        if line["text"].split() != words:
            problems.append("the line reads %r" % line["text"])
        scale = line["width"] / 612.0
        for (text, x), (got, left) in zip(cells, line["cells"]):
            if got != text or abs(left - x * scale) > 2:
                problems.append("%r starts at %.1f px, the PDF at %.1f" % (got, left, x * scale))
    problems += ["the line of %r is missing" % first for first in expected]
    return problems


def face_installed(family):
    """Whether Fontconfig lists a face of the family under that very name."""
    try:
        r = subprocess.run(["fc-list", family, "family"], capture_output=True, text=True,
                           timeout=120)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return r.returncode == 0 and r.stdout.strip() != ""


def dom_of(browser, page, profile):
    run = subprocess.run([browser] + CHROMIUM_FLAGS + ["--user-data-dir=" + profile,
                                                       "file://" + page],
                         capture_output=True, text=True, errors="replace", timeout=120)
    return run.stdout


def measure(browser, folder, script):
    """What the script measures in the folder's index.html, shown in a fresh profile."""
    index = os.path.join(folder, "index.html")
    with open(index, encoding="utf-8") as f:
        page = f.read()
    with open(index, "w", encoding="utf-8") as f:
        f.write(page.replace("</body>", script + "</body>"))
    with tempfile.TemporaryDirectory() as profile:
        return measured(dom_of(browser, index, profile))


def measured(dom):
    m = re.search(r'<pre id="measured">(.*?)</pre>', dom, re.S)
    if m is None:
        return None
    return json.loads(m.group(1).replace("&quot;", '"').replace("&amp;", "&")
                      .replace("&lt;", "<").replace("&gt;", ">"))


def overlaps(a, b):
    # One pixel of slack: neighbouring lines may touch.
    return (min(a[2], b[2]) - max(a[0], b[0]) > 1) and (min(a[3], b[3]) - max(a[1], b[1]) > 1)


def check_fit(lines):
    problems = []
    if not any(line["text"] == "Footer of the form" for line in lines):
        problems.append("the footer is not there")
    for line in lines:
        box, page = line["box"], line["frame"]
        if box[0] < page[0] - 1 or box[2] > page[2] + 1 or box[3] > page[3] + 1:
            problems.append("%r runs off its page: %s outside %s" % (line["text"], box, page))
    for i, a in enumerate(lines):
        for b in lines[i + 1:]:
            if a["page"] == b["page"] and overlaps(a["box"], b["box"]):
                problems.append("%r lies over %r" % (a["text"], b["text"]))
    return problems


def main():
    if len(sys.argv) != 2 or not os.access(sys.argv[1], os.X_OK):
        print(__doc__)
        return 77
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if browser is None:
        print("chromium not installed: skipped")
        return 77
    program = sys.argv[1]
    work = tempfile.mkdtemp(prefix="jx-html-fit-")
    problems = []
    skipped = None
    try:
        pdf = os.path.join(work, "form.pdf")
        with open(pdf, "wb") as f:
            f.write(form_pdf())
        for merge in ("0", "3"):
            out = os.path.join(work, "form-%s.html" % merge)
            r = subprocess.run([program, "-a", "VAD2Ivivi", "-i", pdf, "-f", "html", "-m", merge,
                                "-o", out], capture_output=True, text=True, errors="replace",
                               timeout=300)
            if r.returncode != 0:
                problems.append("-m %s: exit %d" % (merge, r.returncode))
                continue
            lines = measure(browser, out, MEASURE)
            if not lines:
                problems.append("-m %s: nothing measured" % merge)
            else:
                problems += ["-m %s: %s" % (merge, p) for p in check_fit(lines)]
            # The example is styled by the viewer's style sheet: linked beside it or inline.
            with open(os.path.join(out, "example.html"), encoding="utf-8") as f:
                example = f.read()
            for ref in re.findall(r'(?:href|src)="([^"#:]+)"', example):
                if not os.path.isfile(os.path.join(out, ref)):
                    problems.append("-m %s: example.html links the missing %s" % (merge, ref))
            if ".jx-pdf-page" not in example and "jx-pdf-viewer.css" not in example:
                problems.append("-m %s: example.html has no style sheet" % merge)
        pdf = os.path.join(work, "boxed.pdf")
        with open(pdf, "wb") as f:
            f.write(boxed_pdf())
        out = os.path.join(work, "boxed.html")
        r = subprocess.run([program, "-a", "VAD2Ivivi", "-i", pdf, "-f", "html", "-o", out],
                           capture_output=True, text=True, errors="replace", timeout=300)
        if r.returncode != 0:
            problems.append("boxed: exit %d" % r.returncode)
        else:
            problems += ["boxed: %s" % p for p in check_on_top(measure(browser, out, ON_TOP) or [])]
        pdf = os.path.join(work, "statement.pdf")
        with open(pdf, "wb") as f:
            f.write(make_pdf(" ".join("BT /F1 10 Tf %d %d Td (%s) Tj ET" % (x, 700 - 14 * i, text)
                                      for i, cells in enumerate(STATEMENT)
                                      for text, x in cells)))
        out = os.path.join(work, "statement.html")
        r = subprocess.run([program, "-a", "VAD2Ivivi", "-i", pdf, "-f", "html", "-o", out],
                           capture_output=True, text=True, errors="replace", timeout=300)
        if r.returncode != 0:
            problems.append("statement: exit %d" % r.returncode)
        elif not face_installed(STATEMENT_FACE):
            skipped = ("statement: %s is not installed (scripts/install-deps installs it): "
                       "cells not measured" % STATEMENT_FACE)
        else:
            problems += ["statement: %s" % p
                         for p in check_cells(measure(browser, out, CELLS) or [])]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for p in problems[:40]:
        print(p)
    print("%d problems" % len(problems))
    if skipped and not problems:
        print(skipped + ": skipped")
        return 77
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
