#!/usr/bin/env python3
"""Fails when a file of src/ uses another area against the layer order.

    core <- kit <- backend <- engine <- features
    (sign_in home locations split_tunnel settings update shell desktop)

An area uses only areas before it; a feature uses the layers, never another
feature (FEATURE_EXCEPTIONS lists the allowed pairs); platform/ uses none of
them; app/ may use all. "Uses" is read two ways:

- C++: an #include of "<area>/...";
- QML: a type named in a .qml file (a component, a C++ QML type or
  singleton, an enum's namespace) that another area declares: a .qml file's
  base name, or a class with QML_ELEMENT / QML_NAMED_ELEMENT(name) in a
  header. The area of a type is the folder its file lives in.

Usage: check_layering.py <src folder>
"""
import os
import re
import sys

LAYERS = ["core", "kit", "backend", "engine"]
FEATURES = ["sign_in", "home", "locations", "split_tunnel", "settings", "update", "shell", "desktop"]
# from-feature -> to-feature, each with the reason (docs/architecture.md).
FEATURE_EXCEPTIONS = {
    ("home", "split_tunnel"): "the home screen shows the split-tunnelling mode, the rule sets' state and the entry count",
    ("home", "update"): "the home screen hosts the update check (UpdateCheckHost)",
    ("settings", "split_tunnel"): "a change of the DNS server or the network stack offers the restart of ApplySplitChange",
    ("shell", "settings"): "the start screens open the support dialog (Support), whose contacts the settings' model holds",
    ("sign_in", "settings"): "the sign-in screens open the support dialog (Support)",
}
RANK = {area: i for i, area in enumerate(LAYERS)}
RANK.update({area: len(LAYERS) for area in FEATURES})
AREAS = set(RANK)

INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([a-z_]+)/', re.M)
QML_TYPE = re.compile(r"\b(?:QML_NAMED_ELEMENT|QML_ELEMENT|QML_SINGLETON|QML_UNCREATABLE)\b")
NAMED = re.compile(r"\bQML_NAMED_ELEMENT\(\s*(\w+)\s*\)")
CLASS = re.compile(r"^\s*(?:class|struct|namespace)\s+(\w+)\b[^;]*$", re.M)
WORD = re.compile(r"\b[A-Z][A-Za-z0-9_]*\b")
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
STRING = re.compile(r'"(?:[^"\\\n]|\\.)*"' + r"|'(?:[^'\\\n]|\\.)*'")


def area_of(rel):
    return rel.split("/", 1)[0]


def qml_types(src, files):
    """The QML type names each area declares."""
    owner = {}
    for rel in files:
        area = area_of(rel)
        if rel.endswith(".qml"):
            owner[os.path.basename(rel)[:-4]] = area
        elif rel.endswith(".h"):
            text = open(os.path.join(src, rel), encoding="utf-8").read()
            if not QML_TYPE.search(text):
                continue
            for match in NAMED.finditer(text):
                owner[match.group(1)] = area
            # QML_ELEMENT: the name is the class's (or namespace's) that holds it.
            for match in re.finditer(r"\bQML_ELEMENT\b", text):
                classes = [m.group(1) for m in CLASS.finditer(text, 0, match.start())]
                if classes:
                    owner[classes[-1]] = area
    return owner


def against(area, target):
    """Why `area` may not use `target`, or None."""
    if target == area or target not in AREAS or area == "app":
        return None
    if area == "platform":
        return "platform/ uses no other area"
    if RANK[target] > RANK[area]:
        return "against the layer order"
    if area in FEATURES and target in FEATURES and (area, target) not in FEATURE_EXCEPTIONS:
        return "one feature uses another"
    return None


def main():
    src = sys.argv[1]
    files = []
    for root, _dirs, names in os.walk(src):
        for name in names:
            if name.endswith((".h", ".cpp", ".qml")):
                files.append(os.path.relpath(os.path.join(root, name), src).replace(os.sep, "/"))
    files.sort()
    owner = qml_types(src, files)
    violations = []
    for rel in files:
        area = area_of(rel)
        if area not in AREAS and area != "platform":
            continue
        text = open(os.path.join(src, rel), encoding="utf-8").read()
        if rel.endswith(".qml"):
            body = STRING.sub('""', COMMENT.sub("", text))
            used = sorted({word for word in WORD.findall(body) if word in owner})
            for name in used:
                why = against(area, owner[name])
                if why:
                    violations.append(f"{rel}: {name} ({owner[name]}/): {why}")
        else:
            for match in INCLUDE.finditer(text):
                why = against(area, match.group(1))
                if why:
                    violations.append(f"{rel}: #include of {match.group(1)}/: {why}")
    if violations:
        print("uses against the layer order:\n  " + "\n  ".join(violations), file=sys.stderr)
        return 1
    qml = sum(1 for f in files if f.endswith(".qml"))
    print(f"layering: {len(files) - qml} C++ files and {qml} QML files follow the layer order "
          f"({len(owner)} QML types known)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
