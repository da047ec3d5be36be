#!/usr/bin/env python3
"""Word-level F1 of two text files: words are whitespace-separated tokens, compared as
multisets. Prints the F1 (1.0 when both are empty)."""
import collections
import sys
import unicodedata


def words(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        # Compatibility forms (radicals, ligatures) count as their plain letters; replacement
        # characters stand for glyphs an extractor could not map and are not words.
        text = unicodedata.normalize("NFKC", f.read()).replace("\ufffd", " ")
        return collections.Counter(text.split())


def main():
    a, b = words(sys.argv[1]), words(sys.argv[2])
    common = sum((a & b).values())
    na, nb = sum(a.values()), sum(b.values())
    if na == 0 and nb == 0:
        print("1.0")
        return
    if common == 0:
        print("0.0")
        return
    p, r = common / na, common / nb
    print("%.4f" % (2 * p * r / (p + r)))


if __name__ == "__main__":
    main()
