#!/usr/bin/env python3
"""Checks compose_text and fold_text, through unicode_probe, against Python's
unicodedata: every character of the blocks alone, every letter with every
mark, letters with two marks in either order, the Devanagari consonants
with the nukta and the signs, the table's spellings decomposed, and random
mixtures of them.

    unicode_test.py PROBE
"""

import random
import subprocess
import sys
import unicodedata

LATIN = list(range(0x00C0, 0x0250)) + list(range(0x1E00, 0x1F00))
MARKS = list(range(0x0300, 0x0370))
DEVANAGARI = list(range(0x0900, 0x0980))
IAST_MARKS = [0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307, 0x0308,
              0x0310, 0x0323, 0x0324, 0x0325, 0x0331, 0x035F]
LETTERS = [chr(c) for c in range(ord("A"), ord("Z") + 1)] + \
          [chr(c) for c in range(ord("a"), ord("z") + 1)]


def fold(text):
    """The letters without Latin diacritics, A to Z in small letters."""
    out = []
    for ch in text:
        cp = ord(ch)
        if 0x0300 <= cp < 0x0370:
            continue
        if 0x00C0 <= cp < 0x0250 or 0x1E00 <= cp < 0x1F00:
            ch = "".join(c for c in unicodedata.normalize("NFD", ch)
                         if not 0x0300 <= ord(c) < 0x0370)
        out.append(ch)
    return "".join(c.lower() if "A" <= c <= "Z" else c for c in "".join(out))


def cases():
    for cp in LATIN + MARKS + DEVANAGARI:
        yield chr(cp)
    bases = LETTERS + [chr(c) for c in LATIN]
    for base in bases:
        for mark in MARKS:
            yield base + chr(mark)
    for base in LETTERS:
        for a in IAST_MARKS:
            for b in IAST_MARKS:
                yield base + chr(a) + chr(b)
    consonants = [chr(c) for c in range(0x0915, 0x093A)]
    signs = [chr(c) for c in list(range(0x093C, 0x0950)) + [0x0951, 0x0952]]
    for c in consonants:
        for s in signs:
            yield c + s
            yield c + s + "\u093C"
            yield c + "\u093C" + s
    spellings = ("īśā vāsyamidaṃ sarvaṃ kṛṣṇa jñāna ṝ ḹ ṁ m̐ l̤ r̤h k͟h ġ ẏ "
                 "ईशा वास्यमिदं क़ ख़ ग़ ज़ ड़ ढ़ फ़ य़ ऩ ऱ ऴ ॐ ।॥").split()
    for word in spellings:
        yield word
        yield unicodedata.normalize("NFD", word)
    rng = random.Random(15)
    alphabet = (LETTERS + [chr(c) for c in IAST_MARKS] +
                [chr(c) for c in rng.sample(LATIN, 40)] +
                [chr(c) for c in rng.sample(DEVANAGARI, 40)] + [" ", "|", "."])
    for _ in range(20000):
        yield "".join(rng.choice(alphabet) for _ in range(rng.randint(1, 12)))


def main():
    texts = list(cases())
    run = subprocess.run([sys.argv[1]], input="\n".join(texts) + "\n",
                         capture_output=True, text=True, check=True)
    lines = run.stdout.split("\n")[:-1]
    if len(lines) != len(texts):
        print("the probe answered %d of %d texts" % (len(lines), len(texts)))
        return 1
    failures = 0
    for text, line in zip(texts, lines):
        composed, folded = line.split("\t")
        want = unicodedata.normalize("NFC", text)
        for name, got, expected in (("NFC", composed, want),
                                    ("fold", folded, fold(text))):
            if got != expected:
                failures += 1
                if failures <= 10:
                    print("%s of %s: %s, expected %s" % (
                        name, ascii(text), ascii(got), ascii(expected)))
    print("%d texts, %d differences (Unicode %s)" %
          (len(texts), failures, unicodedata.unidata_version))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
