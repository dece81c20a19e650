#!/usr/bin/env python3
"""Fails when two client sources could not share a unity batch safely.

The client library compiles its sources in batches, several .cpp files in
one translation unit (src/CMakeLists.txt, NORVA_UNITY_CLIENT). What one file
declares for itself is then seen by the files after it in its batch, and the
compiler does not always say so: a file-local function of one file overloads
a helper of the same name in another, and a call can bind to the wrong one.
Any two sources may end up in one batch as files come and go, so this checks
the whole library:

- a name declared at the top of an anonymous namespace (function, type,
  constant, alias) is declared there by one source only;
- no using-directive (`using namespace`) or using-declaration
  (`using std::chrono::milliseconds;`) at namespace scope: it would hold for
  the rest of the batch;
- every macro a source defines is undefined again at its end.

The Windows-only sources (*_win32.cpp, *_windows.cpp) compile one by one,
never in a batch (src/platform/sources.cmake), and are left out.

Usage: check_unity_batches.py <src folder>
"""

import collections
import os
import re
import sys

SKIPPED_SUFFIXES = ("_win32.cpp", "_windows.cpp")


def strip_code(text):
    """The code without comments, string and character literals, and preprocessor lines."""
    text = re.sub(r'R"(\w*)\(.*?\)\1"', '""', text, flags=re.S)
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            out.append(" ")
            i = n if j < 0 else j + 2
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    code = "".join(out)
    # Preprocessor lines, continuation lines included.
    return re.sub(r"^[ \t]*#(?:[^\n]*\\\n)*[^\n]*", "", code, flags=re.M)


def declared_name(statement):
    """The name a declaration at namespace scope declares, or None."""
    d = re.sub(r"\s+", " ", statement).strip()
    d = re.sub(r"\[\[.*?\]\]\s*", "", d)
    if d.startswith("template"):
        depth = 0
        for j, ch in enumerate(d):
            if ch == "<":
                depth += 1
            elif ch == ">":
                depth -= 1
                if depth == 0:
                    d = d[j + 1:].strip()
                    break
    m = re.match(r"^(?:struct|class|union|enum(?: class| struct)?)\s+(\w+)", d)
    if m:
        return m.group(1)
    m = re.match(r"^using\s+(\w+)\s*=", d)
    if m:
        return m.group(1)
    if not d or d.startswith(("using ", "static_assert", "friend ")):
        return None
    depth = 0
    for j, ch in enumerate(d):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        elif ch in "(=[{" and depth <= 0:
            d = d[:j]
            break
    m = re.search(r"(\w+)\s*$", d)
    if not m or m.group(1) == "operator" or re.search(r"\boperator\b", d):
        return None
    return m.group(1)


def scan(code):
    """Names declared at the top of anonymous namespaces, and using-directives at namespace scope."""
    names, directives = [], []
    scopes = []  # "anon", "named" (a named namespace) or "other" (any other brace)
    statement = ""
    line = 1
    line_of_statement = 1
    for c in code:
        if c == "\n":
            line += 1
        if not statement.strip():
            line_of_statement = line
        if c == "{":
            head = statement.strip()
            if re.search(r"(^|[\s;])namespace$", head):
                kind = "anon"
            elif re.search(r"(^|[\s;])(inline\s+)?namespace\s+[\w:]+$", head):
                kind = "named"
            else:
                kind = "other"
                if scopes and scopes[-1] == "anon":
                    names.append((declared_name(head), line_of_statement))
            scopes.append(kind)
            statement = ""
        elif c == "}":
            if scopes:
                scopes.pop()
            statement = ""
        elif c == ";":
            head = statement.strip()
            at_namespace_scope = all(kind != "other" for kind in scopes)
            if at_namespace_scope and re.match(r"using\s+(namespace\b|[\w:]+::\w+$)", head):
                directives.append((head, line_of_statement))
            elif scopes and scopes[-1] == "anon" and head:
                names.append((declared_name(head), line_of_statement))
            statement = ""
        else:
            statement += c
    return [(name, at) for name, at in names if name], directives


def main():
    src = sys.argv[1]
    sources = []
    for folder, _, files in os.walk(src):
        for name in files:
            if name.endswith(".cpp") and not name.endswith(SKIPPED_SUFFIXES):
                sources.append(os.path.relpath(os.path.join(folder, name), src))
    sources.sort()

    where = collections.defaultdict(list)
    problems = []
    for path in sources:
        with open(os.path.join(src, path), encoding="utf-8") as f:
            text = f.read()
        names, directives = scan(strip_code(text))
        for name, line in names:
            if not any(p == path for p, _ in where[name]):
                where[name].append((path, line))
        for directive, line in directives:
            problems.append(f"{path}:{line}: '{directive}' at namespace scope holds for the rest of its batch;"
                            " put it in the function that needs it")
        defined = re.findall(r"^[ \t]*#[ \t]*define[ \t]+(\w+)", text, flags=re.M)
        for macro in defined:
            last_define = max(m.start() for m in re.finditer(r"^[ \t]*#[ \t]*define[ \t]+" + macro + r"\b",
                                                              text, flags=re.M))
            if not re.search(r"^[ \t]*#[ \t]*undef[ \t]+" + macro + r"\b", text[last_define:], flags=re.M):
                problems.append(f"{path}: the macro {macro} is not undefined at the end of the file")

    for name, places in sorted(where.items()):
        if len(places) > 1:
            listed = ", ".join(f"{p}:{line}" for p, line in places)
            problems.append(f"'{name}' is declared in the anonymous namespaces of {listed}; give each its own name")

    if problems:
        print("client sources that cannot share a unity batch safely:")
        for problem in problems:
            print("  " + problem)
        return 1
    print(f"unity batches: {len(sources)} sources, {len(where)} file-local names, all distinct")
    return 0


if __name__ == "__main__":
    sys.exit(main())
