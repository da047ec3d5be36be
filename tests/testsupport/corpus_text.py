"""Helpers the corpus checks of the exporters share: the corpus manifest, the reference text
that mutool reads from a PDF, and the word F1 score that compares two texts.

A check script puts this folder on its path (and sets sys.dont_write_bytecode, so that no
byte code is left in the source tree) before it imports the module.
"""
import collections
import os
import subprocess
import unicodedata


def manifest(corpus):
    """The rows of the corpus's MANIFEST.tsv by file name, each a dict by column name (file,
    pages, password, features, ...); empty when there is no manifest."""
    rows = {}
    path = os.path.join(corpus, "MANIFEST.tsv")
    if not os.path.exists(path):
        return rows
    with open(path, encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            cells = dict(zip(header, line.rstrip("\n").split("\t")))
            rows[cells.get("file", "")] = cells
    return rows


def mutool_text(pdf, password="", timeout=None):
    """The text `mutool draw -F txt` reads from the PDF; empty when it reads none."""
    cmd = ["mutool", "draw", "-q", "-F", "txt", "-o", "-"]
    if password:
        cmd += ["-p", password]
    r = subprocess.run(cmd + [pdf], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                       timeout=timeout)
    return r.stdout.decode("utf-8", "replace")


def words(text):
    """The words of a text, counted; compatibility forms folded and replacement characters
    taken as spaces."""
    text = unicodedata.normalize("NFKC", text).replace("\ufffd", " ")
    return collections.Counter(text.split())


def f1(a, b):
    """The F1 score of two word counts: 1.0 for two empty texts."""
    common = sum((a & b).values())
    na, nb = sum(a.values()), sum(b.values())
    if na == 0 and nb == 0:
        return 1.0
    if common == 0:
        return 0.0
    p, r = common / na, common / nb
    return 2 * p * r / (p + r)
