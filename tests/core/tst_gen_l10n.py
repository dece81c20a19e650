#!/usr/bin/env python3
"""The typography the text generator applies to the translated cells, and
its refusal of broken tables."""

import os
import sys
import tempfile
import unittest

# Keep the source tree free of compiled files.
sys.dont_write_bytecode = True

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "src", "core", "l10n"))
import gen_l10n  # noqa: E402

NB = "\u00a0"
# The narrow no-break space French typography uses; the UI font lacks it.
NN = "\u202f"


class Typography(unittest.TestCase):
    CASES = [
        # (language, cell, typeset)
        ("fr", "Besoin d'aide ?", "Besoin d'aide" + NB + "?"),
        ("fr", "Besoin d'aide?", "Besoin d'aide" + NB + "?"),
        ("fr", "Vraiment ?!", "Vraiment" + NB + "?!"),
        ("fr", "Stop !\nSinon ; non", "Stop" + NB + "!\nSinon" + NB + "; non"),
        ("fr", "Version actuelle : {version}", "Version actuelle" + NB + ": {version}"),
        ("fr", "{label} : {value}", "{label}" + NB + ": {value}"),
        ("fr", "Erreur" + NB + ":", "Erreur" + NB + ":"),
        ("fr", "Erreur" + NN + "?", "Erreur" + NB + "?"),
        ("fr", "(vraiment ?)", "(vraiment" + NB + "?)"),
        ("fr", "le service « Norva » démarre", "le service «" + NB + "Norva" + NB + "» démarre"),
        ("fr", "«Norva»", "«" + NB + "Norva" + NB + "»"),
        ("fr", "« Par le tunnel » ?", "«" + NB + "Par le tunnel" + NB + "»" + NB + "?"),
        # Not prose punctuation: times, addresses, joined placeholders, a
        # mark that opens the text or a line.
        ("fr", "Prévu à 10:30", "Prévu à 10:30"),
        ("fr", "Voir https://example.org/a?b=1", "Voir https://example.org/a?b=1"),
        ("fr", "DNS ::1", "DNS ::1"),
        ("fr", "{label}:{value}", "{label}:{value}"),
        ("fr", "? Aide", "? Aide"),
        ("fr", "Ligne\n! Note", "Ligne\n! Note"),
        ("fr", "Lecture du code...", "Lecture du code\u2026"),
        # Other languages keep their spacing and get the ellipsis.
        ("de", "Code wird gelesen...", "Code wird gelesen\u2026"),
        ("ru", "Считываем код...", "Считываем код\u2026"),
        ("zh", "正在读取二维码...", "正在读取二维码\u2026"),
        ("es", "Versión actual: {version}", "Versión actual: {version}"),
        ("de", "Brauchst du Hilfe?", "Brauchst du Hilfe?"),
        ("es", "a...b", "a...b"),
        ("ru", "Ждите....", "Ждите...."),
        # English stays exactly as written.
        ("en", "Reading the code...", "Reading the code..."),
        ("en", "Need help ?", "Need help ?"),
    ]

    def test_cases(self):
        for lang, cell, expected in self.CASES:
            with self.subTest(lang=lang, cell=cell):
                self.assertEqual(gen_l10n.typeset(lang, cell), expected)

    def test_idempotent(self):
        for lang, cell, _ in self.CASES:
            once = gen_l10n.typeset(lang, cell)
            with self.subTest(lang=lang, cell=cell):
                self.assertEqual(gen_l10n.typeset(lang, once), once)

    def test_placeholders_survive(self):
        for lang, cell, _ in self.CASES:
            with self.subTest(lang=lang, cell=cell):
                self.assertEqual(gen_l10n.PLACEHOLDER.findall(gen_l10n.typeset(lang, cell)),
                                 gen_l10n.PLACEHOLDER.findall(cell))


class Table(unittest.TestCase):
    HEADER = "key\tkind\tde\ten\tes\tfr\tru\tzh\n"

    def build(self, rows):
        with tempfile.NamedTemporaryFile("w", suffix=".tsv", encoding="utf-8", delete=False) as f:
            f.write(self.HEADER + rows)
        try:
            return gen_l10n.build_model(f.name)
        finally:
            os.unlink(f.name)

    def test_cells_are_typeset(self):
        _, fixed, args, _ = self.build("help\ttext\tHilfe?\tHelp?\t¿Ayuda?\tAide?\tПомощь?\t帮助？\n"
                                       "wait\targs:what\t{what}...\t{what}...\t{what}...\t{what} :\t{what}...\t{what}...\n")
        self.assertEqual(fixed["help"]["fr"], "Aide" + NB + "?")
        self.assertEqual(fixed["help"]["en"], "Help?")
        self.assertEqual(args["wait"][1]["fr"], "{what}" + NB + ":")
        self.assertEqual(args["wait"][1]["de"], "{what}\u2026")
        self.assertEqual(args["wait"][1]["en"], "{what}...")

    def test_a_missing_placeholder_still_fails(self):
        with self.assertRaises(gen_l10n.TableError):
            self.build("wait\targs:what\t{what}\t{what}\t{what}\t\u2026\t{what}\t{what}\n")


if __name__ == "__main__":
    unittest.main()
