#!/usr/bin/env python3
"""Fails when a file of src/ uses another area against the layer order.

The areas, their kinds and the allowed feature pairs are read from
<src>/areas.txt, the one list the build and the tests read too:

    core <- kit <- backend <- engine <- features

An area uses only areas before it; a feature uses the layers, never another
feature (except the pairs the "allow" lines name); platform/ uses none of
them; app/ may use all. "Uses" is read two ways:

- C++: an #include of "<area>/...";
- QML: a type named in a .qml file (a component, a C++ QML type or
  singleton, an enum's namespace) that another area declares: a .qml file's
  base name, or a class with QML_ELEMENT / QML_NAMED_ELEMENT(name) in a
  header. The area of a type is the folder its file lives in.

It also fails on a folder of src/ that areas.txt does not list (and on any
use of one), and on an #include of another area's header by its bare file
name: every folder whose headers declare QML types is an include folder, so
such an include would compile and escape the first rule.

With --qml-names <markdown file>, it holds that file's table of QML names
(the rows "| `QmlName` | `Class` | src/<path>.h |") against the headers: every
C++ class registered under a QML name other than its own has a row, and
every row names such a registration.

Usage: check_layering.py <src folder> [--qml-names <markdown file>]
"""
import os
import re
import sys

KINDS = ("layer", "platform", "feature", "root")
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]', re.M)
QML_TYPE = re.compile(r"\b(?:QML_NAMED_ELEMENT|QML_ELEMENT|QML_SINGLETON|QML_UNCREATABLE)\b")
REGISTRATION = re.compile(r"\bQML_NAMED_ELEMENT\(\s*(\w+)\s*\)|\bQML_ELEMENT\b")
CLASS = re.compile(r"^[ \t]*(class|struct|namespace)[ \t]+(\w+)\b[^;\n]*$", re.M)
WORD = re.compile(r"\b[A-Z][A-Za-z0-9_]*\b")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
STRING = re.compile(r'"(?:[^"\\\n]|\\.)*"' + r"|'(?:[^'\\\n]|\\.)*'")
NAME_ROW = re.compile(r"^\|\s*`(\w+)`\s*\|\s*`(\w+)`\s*\|\s*(src/\S+\.h)\s*\|\s*$", re.M)


class Areas:
    """The areas of areas.txt: their kinds, their order and the allowed pairs."""

    def __init__(self, path):
        self.kind = {}
        self.rank = {}
        self.allowed = set()
        self.errors = []
        layers = 0
        for number, line in enumerate(open(path, encoding="utf-8"), 1):
            words = line.split(None, 3)
            if not words or words[0].startswith("#"):
                continue
            if words[0] in KINDS and len(words) == 2:
                kind, area = words
                if area in self.kind:
                    self.errors.append(f"areas.txt:{number}: {area} is listed twice")
                self.kind[area] = kind
                if kind == "layer":
                    self.rank[area] = layers
                    layers += 1
            elif words[0] == "allow" and len(words) == 4:
                self.allowed.add((words[1], words[2]))
            else:
                self.errors.append(f"areas.txt:{number}: neither an area nor an allow line: {line.strip()}")
        for area, kind in self.kind.items():
            if kind == "feature":
                self.rank[area] = layers
        for pair in sorted(self.allowed):
            if any(self.kind.get(area) != "feature" for area in pair):
                self.errors.append(f"areas.txt: allow {pair[0]} {pair[1]}: both must be features")

    def against(self, area, target):
        """Why `area` may not use `target`, or None."""
        if target == area or self.kind.get(area) == "root":
            return None
        if target not in self.kind:
            return f"{target}/ is not listed in areas.txt"
        if self.kind[area] == "platform":
            return "platform/ uses no other area"
        if self.kind[target] == "root":
            return "against the layer order"
        if self.kind[target] == "platform":
            return None
        if self.rank[target] > self.rank[area]:
            return "against the layer order"
        if self.kind[area] == self.kind[target] == "feature" and (area, target) not in self.allowed:
            return "one feature uses another"
        return None


def area_of(rel):
    return rel.split("/", 1)[0]


def declarations(text):
    """(macro name or None, QML name, kind, holder) for each QML type a header registers.

    The holder is the class, struct or namespace declared last before the
    macro; `text` has its comments removed."""
    found = []
    for match in REGISTRATION.finditer(text):
        holders = list(CLASS.finditer(text, 0, match.start()))
        if not holders:
            continue
        kind, holder = holders[-1].group(1), holders[-1].group(2)
        found.append((match.group(1) or holder, kind, holder))
    return found


def qml_types(src, files):
    """The QML type names each area declares, and the classes registered under another name."""
    owner = {}
    renamed = set()
    for rel in files:
        area = area_of(rel)
        if rel.endswith(".qml"):
            owner[os.path.basename(rel)[:-4]] = area
        elif rel.endswith(".h"):
            text = COMMENT.sub("", open(os.path.join(src, rel), encoding="utf-8").read())
            if not QML_TYPE.search(text):
                continue
            for name, kind, holder in declarations(text):
                owner[name] = area
                if kind != "namespace" and name != holder:
                    renamed.add((name, holder, rel))
    return owner, renamed


def check_qml_names(table_path, src, renamed):
    """The table's rows against the registrations."""
    text = open(table_path, encoding="utf-8").read()
    prefix = os.path.basename(os.path.normpath(src)) + "/"
    rows = {(m.group(1), m.group(2), m.group(3)) for m in NAME_ROW.finditer(text)}
    registered = {(name, holder, prefix + rel) for name, holder, rel in renamed}
    where = os.path.basename(table_path)
    problems = [f"{where}: no row | `{n}` | `{c}` | {p} | for the registration in {p}"
                for n, c, p in sorted(registered - rows)]
    problems += [f"{where}: the row | `{n}` | `{c}` | {p} | names no registration"
                 for n, c, p in sorted(rows - registered)]
    return problems


def main():
    args = sys.argv[1:]
    table = None
    if "--qml-names" in args:
        at = args.index("--qml-names")
        table = args[at + 1]
        del args[at:at + 2]
    src = args[0]
    areas = Areas(os.path.join(src, "areas.txt"))
    violations = list(areas.errors)
    folders = sorted(name for name in os.listdir(src) if os.path.isdir(os.path.join(src, name)))
    for folder in folders:
        if folder not in areas.kind:
            violations.append(f"{folder}/: a folder of src/ that areas.txt does not list")
    for area in sorted(set(areas.kind) - set(folders)):
        violations.append(f"areas.txt lists {area}, which is no folder of src/")

    files = []
    for root, _dirs, names in os.walk(src):
        for name in names:
            if name.endswith((".h", ".cpp", ".qml")):
                files.append(os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/"))
    files.sort()
    owner, renamed = qml_types(src, files)
    header_areas = {}
    for rel in files:
        if rel.endswith(".h"):
            header_areas.setdefault(os.path.basename(rel), set()).add(area_of(rel))

    for rel in files:
        area = area_of(rel)
        if area not in areas.kind:
            continue
        text = open(os.path.join(src, rel), encoding="utf-8").read()
        if rel.endswith(".qml"):
            body = STRING.sub('""', COMMENT.sub("", text))
            used = sorted({word for word in WORD.findall(body) if word in owner})
            for name in used:
                why = areas.against(area, owner[name])
                if why:
                    violations.append(f"{rel}: {name} ({owner[name]}/): {why}")
            continue
        for match in INCLUDE.finditer(text):
            path = match.group(1)
            if "/" not in path:
                others = sorted(header_areas.get(path, set()) - {area})
                if others and area not in header_areas.get(path, set()):
                    violations.append(f"{rel}: #include of {others[0]}/'s {path} by its bare name")
                continue
            target = path.split("/", 1)[0]
            if target not in areas.kind and target not in folders:
                continue  # a library's or a generated header
            why = areas.against(area, target)
            if why:
                violations.append(f"{rel}: #include of {target}/: {why}")
    if table:
        violations += check_qml_names(table, src, renamed)
    if violations:
        print(f"layering: {len(violations)} problems:\n  " + "\n  ".join(violations), file=sys.stderr)
        return 1
    qml = sum(1 for f in files if f.endswith(".qml"))
    print(f"layering: {len(files) - qml} C++ files and {qml} QML files in {len(areas.kind)} areas follow the "
          f"layer order ({len(owner)} QML types known)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
