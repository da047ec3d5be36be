"""Helpers the corpus checks of the exporters share: the corpus manifest, the reference text
that mutool reads from a PDF, and the word F1 score that compares two texts.

A check script puts this folder on its path (and sets sys.dont_write_bytecode, so that no
byte code is left in the source tree) before it imports the module.
"""
import collections
import html
import os
import re
import subprocess
import unicodedata
import zipfile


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


def mutool_text_once(pdf, password="", timeout=None):
    """The text mutool reads from the PDF, with a line drawn again at the same place with the
    same text read once: a reader sees one copy where mutool reads both."""
    cmd = ["mutool", "draw", "-q", "-F", "stext", "-o", "-"]
    if password:
        cmd += ["-p", password]
    r = subprocess.run(cmd + [pdf], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                       timeout=timeout)
    lines, seen = [], set()
    for page, xml in enumerate(r.stdout.decode("utf-8", "replace").split("<page ")[1:]):
        for bbox, body in re.findall(r'<line bbox="([^"]*)"[^>]*>(.*?)</line>', xml, re.S):
            text = "".join(html.unescape(c) for c in re.findall(r' c="([^"]*)"', body))
            if (page, bbox, text) not in seen:
                seen.add((page, bbox, text))
                lines.append(text)
    return "\n".join(lines)


CONTROLS = re.compile("[\x00-\x1f\x7f-\x9f]")


def words(text):
    """The words of a text, counted; compatibility forms folded, and replacement characters
    and control characters (what a symbol without a Unicode value reads as) taken as
    spaces."""
    text = unicodedata.normalize("NFKC", text).replace("\ufffd", " ")
    return collections.Counter(w for w in CONTROLS.sub(" ", text).split())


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


# The shared repro files that showed visible words lost, hidden or garbled by the exporters;
# every format must give at least RECALL_MIN of the words mutool reads in them, or of the
# words of SHOWN_WORDS.
LOST_TEXT_FILES = ("lost-text-cjk-fonts.pdf", "lost-text-docx.pdf", "lost-text-type3.pdf",
                   # Chinese in a system font's code page, a Type 3 font under a broken box,
                   # ligature glyph names
                   "words-gbk-simple-font.pdf", "words-type3-tiny-size.pdf",
                   "words-ligature-names.pdf",
                   # text drawn as a clip and filled through it
                   "words-clip-mode.pdf",
                   # word gaps made by TJ offsets in a font whose space width is a filler
                   "words-tj-gaps.pdf",
                   # a negative size on a page turned by half a turn
                   "words-negative-size-turned.pdf",
                   # each line drawn twice, grey then dark
                   "words-overprinted.pdf",
                   # one-byte ASCII in a Shift-JIS CMap, ToUnicode codes of three and four
                   # bytes, a TrueType font whose only character map is Mac Roman
                   "words-rksj-ascii.pdf", "words-tounicode-long-codes.pdf",
                   "words-macroman-truetype.pdf",
                   # form fields whose appearances are made from their values: text strings in
                   # UTF-16, labels beside radio buttons; a list box beside a check mark
                   "forms-need-appearances.pdf", "forms-list-box.pdf",
                   # a password field, shown masked
                   "forms-password-field.pdf",
                   # a highlight in Multiply over a paragraph, page numbers beside footers in
                   # plain text, a stamp in tiny type, full-width Latin lines
                   "words-highlight-multiply.pdf", "words-txt-lines-glued.pdf",
                   "words-tiny-size.pdf", "words-fullwidth-lines.pdf",
                   )
RECALL_MIN = 0.9

# Lost-text repro files that the Word, text and HTML checks hold to the same minimum, and the
# spreadsheet and presentation sweeps do not: marks drawn without an advance, shadow copies
# under headings, letter-spaced headings, and one-letter words and digits of three scripts set
# apart by even word-sized offsets; words of a wide face set apart by offsets, lone headings
# spaced out by offsets, and a title block letter-spaced at 2.5 and 3 points.
WORD_TEXT_FILES = ("words-zero-advance-marks.pdf", "words-overlaid-layers.pdf",
                   "words-tracked.pdf", "words-tracked-one-letter.pdf",
                   "words-tracked-digits.pdf", "words-tj-wide-font.pdf",
                   "words-tracked-single.pdf", "words-tiny-spaced.pdf")

# The words a reader sees on a repro file's page where mutool does not read them so (it reads
# every copy of a line drawn twice, splits ligatures into their first letter and letter-spaced
# words into letters, and drops a letter whose ToUnicode entry is a control code): every format
# must give these, each once, by word F1.
SHOWN_WORDS = {
    "words-overprinted.pdf": "A and B A or B not B A and (not C) not (B or C)",
    "words-ligature-names.pdf": "ffi fi ffl ff fl ft Th fh",
    "words-type3-tiny-size.pdf": "A quantile-copula approach to conditional density estimation.",
    # mutool's narrow stand-in glyphs in the wide advances of the half-width letters leave a
    # gap after the bracket ("( 57)")
    "words-rksj-ascii.pdf": "(57)\u3010\u8981\u7d04\u3011 (81)\u6307\u5b9a\u56fd\u30fb\u5730\u57df AP",
    # mutool draws the stored appearances, which are empty, where the form asks for them to be
    # made from the fields' values; the last check box's label is cut by a clip to "Check Box"
    "forms-need-appearances.pdf": "Where’s my form? Text Field abc radio 1 r1-a r1-b r1-c "
                                  "check Check Box Check Box 2 Check Box radio 2 Option Button "
                                  "Option Button 2 Option Button 3 Potato salad ÷πʬ List five six "
                                  "seven eight Combo as list pi Dropdown elephant "
                                  "Combo as dropdown delta",
    # mutool reads the check mark as a control code
    "forms-list-box.pdf": "90 180 270 0 Rotate ✔ A A B C D E",
    # mutool reads each of the four copies of the heading
    "words-overlaid-layers.pdf": "YOUR One-Stop PARTS SOLUTION",
    # mutool splits the widest-spaced heading into its letters
    "words-tracked.pdf": "ROBOTO TYPE SPECIMEN Regular Italic Bold THE QUICK BROWN FOX JUMPS "
                         "Body text without tracking follows the headings.",
    # mutool splits headings spaced out by 0.3 em into their letters, and letter-spaced tiny
    # type into letters and pieces of words
    "words-tracked-single.pdf": " ".join(
        heading + " Body text of the section follows here in a normal size."
        for heading in ("CONTENTS", "ABSTRACT", "INTRODUCTION")),
    "words-tiny-spaced.pdf": "Title block, letter-spaced small print: "
                             + "Drawn by J Smith Scale 1 50 " * 4,
    "words-tj-wide-font.pdf": "ordinateur rapide",
}

# Text that a repro file holds but its page never shows (a password field's value): no output
# of it, in any format, may hold it.
HIDDEN_TEXT = {
    "forms-password-field.pdf": "This should be hidden",
}

# Repro files whose lines are drawn twice, each copy over the other: their reference is
# mutool's text with each copy read once.
DRAWN_TWICE = ("words-macroman-truetype.pdf",)


def lost_text_files(repro, names=LOST_TEXT_FILES):
    """(path, manifest row) of the lost-text files (of names) present in the repro folder; none
    when the folder is missing."""
    rows = manifest(repro)
    return [(os.path.join(repro, name), rows.get(name, {})) for name in names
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
    our words, not matched otherwise, starts or ends with it; the longest pieces are matched
    first, as they fit the fewest words."""
    ours, theirs = split_unspaced(ours), split_unspaced(theirs)
    total = sum(theirs.values())
    if total == 0:
        return 1.0
    found = sum((ours & theirs).values())
    spare = ours - theirs
    for piece, count in sorted((theirs - ours).items(), key=lambda p: (-len(p[0]), p[0])):
        for word in spare:
            while count > 0 and spare[word] > 0 and (word.startswith(piece) or
                                                     word.endswith(piece)):
                spare[word] -= 1
                count -= 1
                found += 1
    return found / total


def split_options(args):
    """Takes out of the argument list (changed in place) the options by which CTest runs a
    check as one entry per item: --list, to print the items, and --only ITEM, to check that
    one alone. Returns (listing, only)."""
    listing = "--list" in args
    if listing:
        args.remove("--list")
    only = None
    if "--only" in args[:-1]:
        at = args.index("--only")
        only = args[at + 1]
        del args[at:at + 2]
    return listing, only


def cores():
    """The cores this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def sampled(count, position):
    """The heaviest sweeps do all their work on 4 cores and more. On fewer, where it would take
    most of the suite's time, each item does a part: the indices of range(count) that the
    item at this position in the sweep's list does, every other one, starting at the item's
    parity, so that neighbouring items together do everything. Prints what is left out."""
    if cores() >= 4 or count < 2:
        return list(range(count))
    chosen = list(range(position % 2, count, 2))
    print("sampled on %d cores: %d of %d (the full sweep runs on 4 cores and more)"
          % (cores(), len(chosen), count))
    return chosen


def print_items(items):
    """The --list answer: each item's name and units of work (at least 1), tab-separated."""
    for name, units in items:
        print("%s\t%d" % (name, max(1, units)))


def manifest_pages(row):
    """The pages the manifest row gives, 1 when it gives none."""
    text = row.get("pages", "")
    return int(text) if text.isdigit() else 1


def only_files(files, only):
    """The (path, ...) entries of files whose file name is only, all of them when only is None;
    a check given a name it does not know fails, as that entry has nothing left to check."""
    if only is None:
        return files
    chosen = [f for f in files if os.path.basename(f[0]) == only]
    if not chosen:
        print("%s is not among the files checked" % only)
    return chosen


def corpus_files(corpus, repro=None):
    """(path, manifest row, lost) of every PDF in the corpus folder, in name order, then of the
    lost-text repro files, those the Word formats are held to too (lost true); none of the
    corpus when the folder is missing."""
    rows = manifest(corpus)
    names = sorted(n for n in os.listdir(corpus) if n.endswith(".pdf")) \
        if os.path.isdir(corpus) else []
    files = [(os.path.join(corpus, name), rows.get(name, {}), False) for name in names]
    lost = lost_text_files(repro) + lost_text_files(repro, WORD_TEXT_FILES) if repro else []
    return files + [(pdf, row, True) for pdf, row in lost]


def print_files(files):
    """The --list answer of a check of (path, manifest row, ...) entries: names and pages."""
    print_items((os.path.basename(f[0]), manifest_pages(f[1])) for f in files)


def lost_text_reference(pdf, password="", timeout=None):
    """What a lost-text file must give: its words of SHOWN_WORDS, else mutool's text."""
    shown = SHOWN_WORDS.get(os.path.basename(pdf))
    if shown is not None:
        return shown
    if os.path.basename(pdf) in DRAWN_TWICE:
        return mutool_text_once(pdf, password, timeout)
    return mutool_text(pdf, password, timeout)


def lost_text_score(pdf):
    """The score a lost-text file is held to: word F1 against its shown words, which must come
    once each, else recall against mutool."""
    return f1 if os.path.basename(pdf) in SHOWN_WORDS else recall


MARKUP = re.compile(r"<[^>]*>")


def hidden_text_leaks(pdf, output):
    """The problems of an output (a file, a zip package or a folder) of a PDF that holds text
    its page hides (HIDDEN_TEXT), one for every member or file whose text, with markup and white
    space taken out, holds that text. Empty for other PDFs."""
    hidden = HIDDEN_TEXT.get(os.path.basename(pdf))
    if hidden is None:
        return []
    needle = "".join(hidden.split())
    found = []

    def check(name, data):
        encoding = "utf-16" if data[:2] in (b"\xff\xfe", b"\xfe\xff") else "utf-8"
        text = MARKUP.sub("", data.decode(encoding, "replace"))
        if needle in "".join(text.split()):
            found.append(f"{name} holds the hidden text")

    if os.path.isdir(output):
        for folder, _, names in os.walk(output):
            for name in names:
                with open(os.path.join(folder, name), "rb") as f:
                    check(name, f.read())
    elif zipfile.is_zipfile(output):
        with zipfile.ZipFile(output) as z:
            for name in z.namelist():
                check(name, z.read(name))
    elif os.path.isfile(output):
        with open(output, "rb") as f:
            check(os.path.basename(output), f.read())
    return found
