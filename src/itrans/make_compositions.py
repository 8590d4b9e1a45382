#!/usr/bin/env python3
"""Writes compositions.h: the canonical pairs and combining classes of the
letters that IAST and Devanagari use, from Python's Unicode data.

    make_compositions.py > src/itrans/compositions.h

The blocks: Latin-1 Supplement and Latin Extended-A and -B (U+00C0 to
U+024F), the combining diacritical marks (U+0300 to U+036F), Latin
Extended Additional (U+1E00 to U+1EFF) and Devanagari (U+0900 to U+097F).
tests/unit/nfc_test.py checks the normalization built on it against the
same data.
"""

import unicodedata

BLOCKS = [(0x00C0, 0x0250), (0x0300, 0x0370), (0x1E00, 0x1F00),
          (0x0900, 0x0980)]
MARKS = [(0x0300, 0x0370), (0x0900, 0x0980)]

pairs = []
for lo, hi in BLOCKS:
    for cp in range(lo, hi):
        d = unicodedata.decomposition(chr(cp))
        if not d or d.startswith("<"):
            continue
        parts = [int(x, 16) for x in d.split()]
        if len(parts) == 1:
            parts.append(0)  # a singleton: it becomes first alone
        composes = unicodedata.normalize("NFC", chr(cp)) == chr(cp)
        pairs.append((cp, parts[0], parts[1], composes))

classes = []
for lo, hi in MARKS:
    for cp in range(lo, hi):
        c = unicodedata.combining(chr(cp))
        if c:
            classes.append((cp, c))

print("// compositions.h: the canonical pairs and combining classes of the")
print("// letters that IAST and Devanagari use; private to the itrans module.")
print("// Made by make_compositions.py from the Unicode data (version %s)"
      % unicodedata.unidata_version)
print("// of Python's unicodedata; do not edit.")
print("#pragma once")
print("#include <cstdint>")
print()
print("namespace itrans_unicode {")
print()
print("// A letter that decomposes into first and second (0: into first alone);")
print("// composes: whether composition makes it again (false: an exclusion).")
print("struct canonical_pair {")
print("  std::uint32_t letter;")
print("  std::uint32_t first;")
print("  std::uint32_t second;")
print("  bool composes;")
print("};")
print()
print("// Ordered by letter.")
print("// clang-format off")
pairs.sort()
print("inline constexpr canonical_pair canonical_pairs[] = {")
for cp, a, b, c in pairs:
    print("    {0x%04X, 0x%04X, 0x%04X, %s}," % (cp, a, b, "true" if c else "false"))
print("};")
print("// clang-format on")
print()
print("struct combining_class {")
print("  std::uint32_t mark;")
print("  std::uint8_t value;")
print("};")
print()
print("// Ordered by mark; every other character of the blocks is a starter.")
print("// clang-format off")
print("inline constexpr combining_class combining_classes[] = {")
for cp, c in classes:
    print("    {0x%04X, %d}," % (cp, c))
print("};")
print("// clang-format on")
print()
print("}  // namespace itrans_unicode")
