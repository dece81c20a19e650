#!/usr/bin/env python3
"""Generates the AppL10n class and its six language tables from texts.tsv.

texts.tsv has one row per key (plural texts one row per form) and the
columns: key, kind, de, en, es, fr, ru, zh. Cells escape a line break as
\\n, a tab as \\t and a backslash as \\\\. Kinds:

  text               a fixed text; every language cell is filled
  same:<key>         the same texts as <key> in every language; cells empty
  args:<a>[,<b>]     a text with arguments, written as {a} inside the cells
  plural:<category>  one form of a plural text (one, few, many, other); the
                     cell starts with {count}; an empty cell means the
                     language has no such form ("other" is required)

The run fails with a message naming the row when a cell is missing, an
argument is misspelt or missing, or a plural form is malformed.

The translated cells are typeset here, so the table can be written with plain
keyboard characters and a new text cannot miss the rules:

  - de, es, fr, ru, zh: a text that ends in "..." ends in the ellipsis
    character instead (English keeps its three full stops);
  - fr: a no-break space (U+00A0) before ? ! ; : and inside « », replacing
    any space written there (the narrow no-break space U+202F of French
    typography is not in the UI font, so the full one stands in for it).
    Only prose punctuation is touched: a mark that follows a word and is
    followed by a space, a line break, a closing mark or the end of the text.
    "10:30", "https://" or a mark at the start of a line stay as they are.

The words the translations use for each concept are listed in
docs/glossary.md.

Usage: gen_l10n.py <texts.tsv> <output header> <output source>
"""

import re
import sys

LANGUAGES = ["de", "en", "es", "fr", "ru", "zh"]
TRANSLATED = ["de", "es", "fr", "ru", "zh"]
PLURAL_CATEGORIES = ["one", "few", "many", "other"]
PLACEHOLDER = re.compile(r"\{([A-Za-z]+)\}")


class TableError(Exception):
    pass


NBSP = "\u00a0"
ELLIPSIS = "\u2026"
# Any space a writer may have typed before a mark (plain, no-break or narrow).
_SPACES = "[ \u00a0\u202f]*"
# A run of ? ! ; : after a word, optionally after spaces, and before a space,
# a line break, a closing mark or the end of the text.
_FRENCH_MARK = re.compile(r"(?<=\S)" + _SPACES + r"([?!;:]+)(?=[\s»)\]]|\Z)")
_FRENCH_OPENING_QUOTE = re.compile("«" + _SPACES + r"(?=\S)")
_FRENCH_CLOSING_QUOTE = re.compile(r"(?<=\S)" + _SPACES + "»")


def typeset(lang, text):
    """The cell text with the typography of its language applied."""
    if lang not in TRANSLATED:
        return text
    if text.endswith("...") and not text.endswith("...."):
        text = text[:-3] + ELLIPSIS
    if lang == "fr":
        text = _FRENCH_MARK.sub(lambda m: NBSP + m.group(1), text)
        text = _FRENCH_OPENING_QUOTE.sub("«" + NBSP, text)
        text = _FRENCH_CLOSING_QUOTE.sub(NBSP + "»", text)
    return text


def unescape(cell, where):
    out = []
    i = 0
    while i < len(cell):
        c = cell[i]
        if c == "\\":
            if i + 1 >= len(cell):
                raise TableError(f"{where}: a lone backslash ends the cell")
            n = cell[i + 1]
            if n == "n":
                out.append("\n")
            elif n == "t":
                out.append("\t")
            elif n == "\\":
                out.append("\\")
            else:
                raise TableError(f"{where}: unknown escape \\{n}")
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_table(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    header = lines[0].split("\t")
    if header != ["key", "kind"] + LANGUAGES:
        raise TableError(f"{path}: unexpected header {header}")
    rows = []
    for number, line in enumerate(lines[1:], start=2):
        if not line.strip():
            continue
        cells = line.split("\t")
        if len(cells) != 2 + len(LANGUAGES):
            raise TableError(f"{path}:{number}: expected {2 + len(LANGUAGES)} cells, found {len(cells)}")
        key, kind = cells[0], cells[1]
        if not re.fullmatch(r"[a-z][A-Za-z0-9]*", key):
            raise TableError(f"{path}:{number}: bad key {key!r}")
        texts = {lang: typeset(lang, unescape(cells[2 + i], f"{path}:{number}")) for i, lang in enumerate(LANGUAGES)}
        rows.append((number, key, kind, texts))
    return rows


def build_model(path):
    rows = read_table(path)
    fixed = {}    # key -> texts (after "same:" is resolved)
    order = []    # every key in table order, with its kind
    args = {}     # key -> (argument names, texts)
    plurals = {}  # key -> {category: texts}
    same = {}     # key -> (target, where)
    seen = set()
    for number, key, kind, texts in rows:
        where = f"{path}:{number} ({key})"
        if kind.startswith("plural:"):
            category = kind.split(":", 1)[1]
            if category not in PLURAL_CATEGORIES:
                raise TableError(f"{where}: unknown plural category {category}")
            if key not in plurals:
                if key in seen:
                    raise TableError(f"{where}: duplicate key")
                seen.add(key)
                plurals[key] = {}
                order.append((key, "plural"))
            if category in plurals[key]:
                raise TableError(f"{where}: duplicate plural form {category}")
            for lang, text in texts.items():
                if text and (not text.startswith("{count}") or PLACEHOLDER.findall(text) != ["count"]):
                    raise TableError(f"{where}: the {lang} form must be {{count}} followed by its word")
            plurals[key][category] = texts
            continue
        if key in seen:
            raise TableError(f"{where}: duplicate key")
        seen.add(key)
        if kind == "text":
            for lang, text in texts.items():
                if not text:
                    raise TableError(f"{where}: no {lang} text")
                if PLACEHOLDER.search(text):
                    raise TableError(f"{where}: a fixed text has a placeholder in {lang}")
            fixed[key] = texts
            order.append((key, "text"))
        elif kind.startswith("same:"):
            if any(texts.values()):
                raise TableError(f"{where}: a key with the texts of another has no cells of its own")
            same[key] = (kind.split(":", 1)[1], where)
            order.append((key, "text"))
        elif kind.startswith("args:"):
            names = kind.split(":", 1)[1].split(",")
            for lang, text in texts.items():
                if not text:
                    raise TableError(f"{where}: no {lang} text")
                used = PLACEHOLDER.findall(text)
                unknown = set(used) - set(names)
                if unknown:
                    raise TableError(f"{where}: unknown argument {sorted(unknown)} in {lang}")
            args[key] = (names, texts)
            order.append((key, "args"))
        else:
            raise TableError(f"{where}: unknown kind {kind!r}")

    for key, forms in plurals.items():
        if "other" not in forms:
            raise TableError(f"{path} ({key}): a plural text needs an 'other' form")
        for lang in LANGUAGES:
            if not forms["other"][lang]:
                raise TableError(f"{path} ({key}): no 'other' form in {lang}")

    for key, (target, where) in same.items():
        if target in fixed:
            fixed[key] = fixed[target]
        elif target in args and not any(PLACEHOLDER.search(t) for t in args[target][1].values()):
            fixed[key] = args[target][1]
        else:
            raise TableError(f"{where}: {target} is not a fixed text")

    # Every argument must appear in every language, unless no language uses
    # it at all (a text that ignores its argument everywhere).
    for key, (names, texts) in args.items():
        for name in names:
            users = [lang for lang, text in texts.items() if "{" + name + "}" in text]
            if users and len(users) != len(LANGUAGES):
                missing = [lang for lang in LANGUAGES if lang not in users]
                raise TableError(f"{path} ({key}): argument {{{name}}} missing in {', '.join(missing)}")
    return order, fixed, args, plurals


def cxx_string(text):
    out = ['u"']
    for ch in text:
        code = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04x}")
        else:
            out.append(f"\\U{code:08x}")
    out.append('"')
    return "".join(out)


def camel_to_arg(name):
    return name


def generate(order, fixed, args, plurals):
    fixed_keys = [k for k, kind in order if kind == "text"]
    arg_keys = [k for k, kind in order if kind == "args"]
    plural_keys = [k for k, kind in order if kind == "plural"]

    h = []
    h.append("#pragma once")
    h.append("// Generated by src/core/l10n/gen_l10n.py from src/core/l10n/texts.tsv. Do not edit:")
    h.append("// change the table and rebuild.")
    h.append("")
    h.append('#include "core/l10n/l10n_language.h"')
    h.append("")
    h.append("#include <QObject>")
    h.append("#include <QString>")
    h.append("#include <QStringList>")
    h.append("#include <QtQml/qqmlregistration.h>")
    h.append("")
    h.append("namespace norva {")
    h.append("")
    h.append("// The fixed texts, in table order.")
    h.append("enum class TextId : int {")
    for k in fixed_keys:
        h.append(f"    {k},")
    h.append("};")
    h.append(f"inline constexpr int kFixedTextCount = {len(fixed_keys)};")
    h.append(f"inline constexpr int kArgumentTextCount = {len(arg_keys) + len(plural_keys)};")
    h.append("")
    h.append("// The texts of one language. Views reach the current table through the")
    h.append("// L10n singleton (L10n.tr.<key>); other code through lookupAppL10n().")
    h.append("class AppL10n : public QObject {")
    h.append("    Q_OBJECT")
    h.append("    QML_ANONYMOUS")
    h.append("    Q_PROPERTY(QString localeName READ localeName CONSTANT)")
    for k in fixed_keys:
        h.append(f"    Q_PROPERTY(QString {k} READ {k} CONSTANT)")
    h.append("public:")
    h.append("    explicit AppL10n(L10nLanguage language, QObject *parent = nullptr);")
    h.append("    L10nLanguage tableLanguage() const { return m_language; }")
    h.append("    // The bare language code: \"de\", \"en\", \"es\", \"fr\", \"ru\" or \"zh\".")
    h.append("    QString localeName() const;")
    h.append("    QString text(TextId id) const;")
    h.append("    // The key names of the fixed texts, in TextId order.")
    h.append("    static QStringList fixedKeyNames();")
    h.append("")
    for k in fixed_keys:
        h.append(f"    QString {k}() const {{ return text(TextId::{k}); }}")
    h.append("")
    for k in arg_keys:
        names = args[k][0]
        params = ", ".join(f"const QString &{n}" for n in names)
        h.append(f"    Q_INVOKABLE QString {k}({params}) const;")
    for k in plural_keys:
        h.append(f"    Q_INVOKABLE QString {k}(int count) const;")
    h.append("")
    h.append("private:")
    h.append("    L10nLanguage m_language;")
    h.append("};")
    h.append("")
    h.append("// The six tables by name.")
    for lang in LANGUAGES:
        cls = "AppL10n" + lang.capitalize()
        h.append(f"class {cls} : public AppL10n {{")
        h.append("public:")
        h.append(f"    explicit {cls}(QObject *parent = nullptr) : AppL10n(L10nLanguage::{lang}, parent) {{}}")
        h.append("};")
    h.append("")
    h.append("} // namespace norva")
    h.append("")

    c = []
    c.append("// Generated by src/core/l10n/gen_l10n.py from src/core/l10n/texts.tsv. Do not edit.")
    c.append("")
    c.append('#include "core/l10n/app_l10n.h"')
    c.append("")
    c.append("#include <array>")
    c.append("")
    c.append("namespace norva {")
    c.append("")
    c.append("namespace {")
    c.append("")
    c.append(f"using FixedTable = std::array<const char16_t *, {len(fixed_keys)}>;")
    c.append(f"const std::array<FixedTable, {len(LANGUAGES)}> kFixed = {{{{")
    for lang in LANGUAGES:
        c.append(f"    FixedTable{{{{ // {lang}")
        for k in fixed_keys:
            c.append(f"        {cxx_string(fixed[k][lang])},")
        c.append("    }},")
    c.append("}};")
    c.append("")
    c.append("const char *const kFixedNames[] = {")
    for k in fixed_keys:
        c.append(f'    "{k}",')
    c.append("};")
    c.append("")
    for k in arg_keys:
        c.append(f"const std::array<const char16_t *, {len(LANGUAGES)}> k_{k} = {{{{")
        for lang in LANGUAGES:
            c.append(f"    {cxx_string(args[k][1][lang])},")
        c.append("}};")
    for k in plural_keys:
        c.append(f"const std::array<PluralForms, {len(LANGUAGES)}> k_{k} = {{{{")
        for lang in LANGUAGES:
            forms = []
            for cat in PLURAL_CATEGORIES:
                text = plurals[k].get(cat, {}).get(lang, "")
                forms.append(cxx_string(text[len("{count}"):]) if text else "nullptr")
            c.append(f"    PluralForms{{{', '.join(forms)}}}, // {lang}")
        c.append("}};")
    c.append("")
    c.append("} // namespace")
    c.append("")
    c.append("QString AppL10n::text(TextId id) const")
    c.append("{")
    c.append("    const auto index = static_cast<std::size_t>(id);")
    c.append("    if (index >= kFixed[0].size())")
    c.append("        return {};")
    c.append("    return QString::fromUtf16(kFixed[static_cast<std::size_t>(m_language)][index]);")
    c.append("}")
    c.append("")
    c.append("QStringList AppL10n::fixedKeyNames()")
    c.append("{")
    c.append("    QStringList names;")
    c.append("    for (const char *name : kFixedNames)")
    c.append("        names.append(QLatin1String(name));")
    c.append("    return names;")
    c.append("}")
    c.append("")
    for k in arg_keys:
        names = args[k][0]
        params = ", ".join(f"const QString &{n}" for n in names)
        values = ", ".join(f'{{u"{n}", {n}}}' for n in names)
        c.append(f"QString AppL10n::{k}({params}) const")
        c.append("{")
        uses = any("{" + n + "}" in t for n in names for t in args[k][1].values())
        if not uses:
            for n in names:
                c.append(f"    Q_UNUSED({n})")
            c.append(f"    return QString::fromUtf16(k_{k}[static_cast<std::size_t>(m_language)]);")
        else:
            c.append(f"    return fillTemplate(k_{k}[static_cast<std::size_t>(m_language)], {{{values}}});")
        c.append("}")
        c.append("")
    for k in plural_keys:
        c.append(f"QString AppL10n::{k}(int count) const")
        c.append("{")
        c.append(f"    return pluralText(m_language, k_{k}[static_cast<std::size_t>(m_language)], count);")
        c.append("}")
        c.append("")
    c.append("} // namespace norva")
    c.append("")
    return "\n".join(h), "\n".join(c)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        model = build_model(argv[1])
    except TableError as error:
        print(f"gen_l10n: {error}", file=sys.stderr)
        return 1
    header, source = generate(*model)
    write_if_changed(argv[2], header)
    write_if_changed(argv[3], source)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
