#!/usr/bin/env python3
"""Tests of the texts generator: the bytes it gives the characters code page
932 maps its own way, and the texts it refuses."""

import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "generate_texts.py")


# The texts every source must have, for the names the build shares.
NAMED = 'kPageFileName file "a.html"\nkHomeAddress "/"\nkExtraAddress "/"\nkPasswordLabel "p"\nkBoxRule "-"\n'


def generate(source, named=NAMED):
    """Runs the generator on `named` and `source`: its exit status, its error
    output and the header it wrote (or None)."""
    with tempfile.TemporaryDirectory() as folder:
        texts = os.path.join(folder, "texts.txt")
        with open(texts, "w", encoding="utf-8") as file:
            file.write(named + source)
        output = os.path.join(folder, "out")
        run = subprocess.run(
            [sys.executable, GENERATOR, texts, "example.org", output],
            capture_output=True,
            text=True,
        )
        header = os.path.join(output, "game", "texts.h")
        written = None
        if os.path.exists(header):
            with open(header, encoding="utf-8") as file:
                written = file.read()
        return run.returncode, run.stderr, written


class GenerateTexts(unittest.TestCase):
    def test_the_characters_code_page_932_maps_its_own_way(self):
        # ～ U+FF5E, － U+FF0D, ∥ U+2225 and ￢ U+FFE2, worked out from the
        # code page's table: 81 60, 81 7C, 81 61 and 81 CA.
        status, _, header = generate('kMarks "～－∥￢"\n')
        self.assertEqual(status, 0)
        self.assertIn('kMarks = "\\x81\\x60\\x81\\x7c\\x81\\x61\\x81\\xca";  // 8 bytes', header)

    def test_a_name_in_braces_stands_for_a_text_above_and_the_host(self):
        status, _, header = generate('kPath "/a"\nkLink "http://{host}{kPath}"\n')
        self.assertEqual(status, 0)
        self.assertIn('kLink = "http://example.org/a";', header)

    def test_a_text_the_code_page_cannot_hold_is_refused_with_its_line(self):
        # Each case: the source, the line of it the refusal names (counted
        # within the source, after the named texts), and the words.
        cases = [
            # Look-alikes that Python's encoder would take for ～ and －.
            (
                'kA "ok"\nkWave "1〜2"\n',
                2,
                "〜 (U+301C) is not in code page 932; the code page has ～ (U+FF5E)",
            ),
            (
                'kMinus "−1"\n',
                1,
                "− (U+2212) is not in code page 932; the code page has － (U+FF0D)",
            ),
            ('kA "é"\n', 1, "é (U+00E9) is not in code page 932"),
            ('kA "{kB}"\n', 1, "{kB} names no text above"),
            ('kA "x"\nkA "y"\n', 2, "kA is named twice"),
            ("kA x\n", 1, 'not a text (kName "words" or kName file "words")'),
        ]
        for source, line, words in cases:
            with self.subTest(source=source):
                status, error, header = generate(source)
                self.assertEqual(status, 1)
                self.assertIn(":%d: %s" % (NAMED.count("\n") + line, words), error)
                self.assertIsNone(header)

    def test_a_source_without_the_named_texts_is_refused(self):
        status, error, header = generate('kA "x"\n', named="")
        self.assertEqual(status, 1)
        self.assertIn("no kPageFileName, kHomeAddress, kExtraAddress", error)
        self.assertIsNone(header)


if __name__ == "__main__":
    unittest.main()
