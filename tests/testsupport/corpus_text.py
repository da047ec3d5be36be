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


# The shared repro files that showed visible words lost or garbled by the exporters; every
# format must give at least RECALL_MIN of the words mutool reads in them, or of the words the
# page shows where mutool misreads them (PAGE_WORDS).
LOST_TEXT_FILES = ("lost-text-cjk-fonts.pdf", "lost-text-docx.pdf", "lost-text-type3.pdf",
                   "words-gbk-simple-font.pdf", "words-type3-tiny-size.pdf",
                   "words-ligature-names.pdf")
RECALL_MIN = 0.9

# The words of repro files that mutool misreads: it splits ligatures into their first letter
# and drops a letter whose ToUnicode entry is a control code.
PAGE_WORDS = {
    "words-ligature-names.pdf": "ffi fi ffl ff fl ft Th fh",
    "words-type3-tiny-size.pdf": "A quantile-copula approach to conditional density estimation.",
}


def reference_text(pdf, password="", timeout=None):
    """The text a file's words are checked against: the words its page shows where PAGE_WORDS
    holds them, else what mutool reads."""
    name = os.path.basename(pdf)
    if name in PAGE_WORDS:
        return PAGE_WORDS[name]
    return mutool_text(pdf, password, timeout)


def lost_text_files(repro):
    """(path, manifest row) of the lost-text files present in the repro folder; none when the
    folder is missing."""
    rows = manifest(repro)
    return [(os.path.join(repro, name), rows.get(name, {})) for name in LOST_TEXT_FILES
            if os.path.isfile(os.path.join(repro, name))]


def is_unspaced(c):
    """True for a character of a script written without spaces between its words: Chinese
    ideographs and Japanese kana."""
    return ("\u3040" <= c <= "\u30ff" or "\u3400" <= c <= "\u4dbf" or "\u4e00" <= c <= "\u9fff"
            or "\uf900" <= c <= "\ufaff" or "\U00020000" <= c <= "\U0003ffff")


def split_unspaced(counts):
    """The word counts with each character of an unspaced script a word of its own: where
    spaces fall between such characters says nothing of the text."""
    out = collections.Counter()
    for word, n in counts.items():
        piece = ""
        for c in word:
            if is_unspaced(c):
                if piece:
                    out[piece] += n
                    piece = ""
                out[c] += n
            else:
                piece += c
        if piece:
            out[piece] += n
    return out


def recall(ours, theirs):
    """The share of the words of theirs (mutool's, counted) that ours holds; 1.0 when theirs
    has none. Chinese and Japanese count character by character. mutool leaves out what runs
    off the page and cuts a word at the page's edge: such a piece counts as found when one of
    our words, not matched otherwise, starts or ends with it."""
    ours, theirs = split_unspaced(ours), split_unspaced(theirs)
    total = sum(theirs.values())
    if total == 0:
        return 1.0
    found = sum((ours & theirs).values())
    spare = ours - theirs
    for piece, count in (theirs - ours).items():
        for word in spare:
            while count > 0 and spare[word] > 0 and (word.startswith(piece) or
                                                     word.endswith(piece)):
                spare[word] -= 1
                count -= 1
                found += 1
    return found / total
