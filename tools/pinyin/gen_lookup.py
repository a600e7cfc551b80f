#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the pinyin lookup list data/pinyin/lookup.txt from the Unihan readings.

The list gives the pinyin initial of every GBK double-byte ideograph that the level-1 code ranges
(GB2312 level 1, B0A1..D188 and D1B9..D7F9) do not cover: the rest of GB2312 level 2, the GBK
extension characters and the X characters D189..D1B8.

Source: the kMandarin field of Unihan_Readings.txt (Debian package unicode-data). A character with
several readings takes the first one; its initial is the first letter of that reading with the tone
mark stripped (NFD, base letter, upper case). Characters without a kMandarin reading are left out.

Output, UTF-8, one entry per line: an initial letter followed by a run of characters whose pinyin
begins with that letter. Entries are grouped by letter A..Z (only letters that occur: no I, no V);
inside a letter the characters are in GBK code order. Splitting rule: ENTRY_COUNT entries are shared
among the letters in proportion to their character counts (largest remainders, at least one per
letter), and each letter's characters are cut into that many runs of near-equal length (lengths
differ by at most one, longer runs first).

Usage: gen_lookup.py [--unihan PATH] [--out PATH]
"""

import argparse
import bz2
import os
import sys
import unicodedata

ENTRY_COUNT = 270

# Level-1 ranges: codes (first byte * 256 + second byte) whose initial follows from the range alone.
LEVEL1_RANGES = [(0xB0A1, 0xD188), (0xD1B9, 0xD7F9)]

DEFAULT_UNIHAN = "/usr/share/unicode/Unihan_Readings.txt.bz2"
DEFAULT_OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "pinyin",
                           "lookup.txt")


def read_first_readings(path):
    """Maps each character to the first of its kMandarin readings."""
    opener = bz2.open if path.endswith(".bz2") else open
    readings = {}
    with opener(path, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            code, key, value = line.rstrip("\n").split("\t", 2)
            if key == "kMandarin" and value.split():
                readings[chr(int(code[2:], 16))] = value.split()[0]
    return readings


def initial_of(reading):
    """Upper-case letter A-Z that the reading starts with (tone marks and diaeresis dropped), or None."""
    base = unicodedata.normalize("NFD", reading)[0].upper()
    return base if "A" <= base <= "Z" else None


def gbk_double_byte_codes():
    """Every double-byte GBK code in code order."""
    trails = list(range(0x40, 0x7F)) + list(range(0x80, 0xFF))
    for lead in range(0x81, 0xFF):
        for trail in trails:
            yield lead * 256 + trail


def in_level1(code):
    return any(first <= code <= last for first, last in LEVEL1_RANGES)


def collect(readings):
    """Characters outside the level-1 ranges grouped by initial, each group in GBK code order."""
    groups = {}
    for code in gbk_double_byte_codes():
        if in_level1(code):
            continue
        raw = bytes([code >> 8, code & 0xFF])
        try:
            ch = raw.decode("gbk")
        except UnicodeDecodeError:
            continue
        # The reader encodes text as GB18030; keep only characters that come back to the same two bytes.
        if len(ch) != 1 or ch.encode("gb18030") != raw or ch not in readings:
            continue
        letter = initial_of(readings[ch])
        if letter is None:
            continue
        groups.setdefault(letter, []).append(ch)
    return groups


def share_entries(sizes, total_entries):
    """Number of entries per letter: proportional shares by largest remainders, at least one each."""
    letters = sorted(sizes)
    total_chars = sum(sizes.values())
    exact = {l: sizes[l] * total_entries / total_chars for l in letters}
    counts = {l: max(1, int(exact[l])) for l in letters}
    spare = total_entries - sum(counts.values())
    by_remainder = sorted(letters, key=lambda l: (-(exact[l] - int(exact[l])), l))
    for l in by_remainder[:max(0, spare)]:
        counts[l] += 1
    return counts


def split_runs(chars, parts):
    """Cuts chars into `parts` runs whose lengths differ by at most one, longer runs first."""
    size, extra = divmod(len(chars), parts)
    runs, start = [], 0
    for i in range(parts):
        length = size + (1 if i < extra else 0)
        runs.append("".join(chars[start:start + length]))
        start += length
    return runs


def build_entries(groups, total_entries=ENTRY_COUNT):
    counts = share_entries({l: len(c) for l, c in groups.items()}, total_entries)
    entries = []
    for letter in sorted(groups):
        entries.extend(letter + run for run in split_runs(groups[letter], counts[letter]))
    return entries


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--unihan", default=DEFAULT_UNIHAN)
    parser.add_argument("--out", default=DEFAULT_OUT)
    args = parser.parse_args()

    groups = collect(read_first_readings(args.unihan))
    entries = build_entries(groups)
    text = "".join(e + "\n" for e in entries)
    out = os.path.normpath(args.out)
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, out)

    chars = sum(len(c) for c in groups.values())
    per_letter = " ".join(f"{l}:{sum(1 for e in entries if e[0] == l)}" for l in sorted(groups))
    print(f"{out}: {chars} characters in {len(entries)} entries ({per_letter})", file=sys.stderr)


if __name__ == "__main__":
    main()
