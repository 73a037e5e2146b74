#!/usr/bin/python3
# Checks the documentation as a reader meets it: every relative link of
# README.md and docs/*.md reaches a file (and a heading of it when it names
# one), every picture they show exists, every code block marked with a
# "<!-- file: PATH -->" comment is that file word for word, and the README
# keeps to short lines. Prints each fault and ends with 1 when there is one.
#   check_docs.py SOURCE_FOLDER
import os
import re
import sys

root = os.path.abspath(sys.argv[1])
faults = []
LINK = re.compile(r"(!?)\[([^\]]*)\]\(([^)\s]+)\)")
MARK = re.compile(r"<!-- file: (\S+) -->\n```[a-z]*\n(.*?)```", re.S)


def slug(heading):
    # The anchor a Markdown renderer gives a heading.
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def prose(text):
    # The text outside fenced and indented code and inline code spans.
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    lines = [line for line in text.split("\n") if not line.startswith("    ")]
    return re.sub(r"`[^`\n]*`", "", "\n".join(lines))


def anchors(path):
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"```.*?```", "", f.read(), flags=re.S)
    return {slug(m.group(1)) for m in re.finditer(r"^#+ (.*)$", text, re.M)}


def check(page):
    with open(page, encoding="utf-8") as f:
        text = f.read()
    name = os.path.relpath(page, root)
    for image, _, target in LINK.findall(prose(text)):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        full = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if not os.path.isfile(full):
            faults.append("%s: %s %s names no file" % (name, "picture" if image else "link", target))
        elif anchor and full.endswith(".md") and anchor not in anchors(full):
            faults.append("%s: link %s names no heading of %s" % (name, target, os.path.relpath(full, root)))
    for path, body in MARK.findall(text):
        full = os.path.join(root, path)
        if not os.path.isfile(full):
            faults.append("%s: the code block's file %s does not exist" % (name, path))
            continue
        with open(full, encoding="utf-8") as f:
            if f.read() != body:
                faults.append("%s: the code block differs from %s" % (name, path))


pages = [os.path.join(root, "README.md")]
docs = os.path.join(root, "docs")
pages += sorted(os.path.join(docs, p) for p in os.listdir(docs) if p.endswith(".md"))
for page in pages:
    check(page)
with open(pages[0], encoding="utf-8") as f:
    readme = f.read().split("\n")
faults += ["README.md:%d: longer than 120 characters" % (i + 1) for i, line in enumerate(readme) if len(line) > 120]
if len(readme) > 160:
    faults.append("README.md: %d lines, more than 160" % len(readme))
for fault in faults:
    print(fault)
print("%d pages checked, %d faults" % (len(pages), len(faults)))
sys.exit(1 if faults else 0)
