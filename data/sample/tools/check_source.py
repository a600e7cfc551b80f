#!/usr/bin/env python3
"""Checks the sample bank source before it is built (needs PyYAML).

Catches what the builder would only report one at a time: unknown keys, chapters that do not exist or are
not question nodes, missing content files, text that GBK cannot hold, wrong answers for the question kind.
Prints a summary and exits 1 on the first batch of problems.
"""
import collections
import os
import re
import sys

import yaml

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

BANK_KEYS = {"id", "title", "program_version", "data_version", "mode", "start_kind", "tree_width",
             "background", "font", "passwords"}
TOP_KEYS = {"bank", "tree", "types", "questions", "remarks", "paper", "settings", "banner"}
NODE_KEYS = {"text", "key", "kind", "flags", "apply_to_children", "page", "children"}
FLAGS = {"take_password", "grade_password", "no_copy", "expand_on_load", "expand_on_select"}
QUESTION_KEYS = {"chapter", "kind", "type", "number", "difficulty", "coefficient", "score", "options", "order",
                 "points", "stored", "question", "answer", "explanation", "answer_text", "subquestions"}
KINDS = {"单选", "多选", "判断", "填空", "简答", "其它"}
DIFFICULTIES = {"很难", "难", "中", "易"}
CONTENT_EXT = {".txt", ".rtf", ".htm", ".doc", ".xls"}

problems = []


def problem(where, text):
    problems.append("%s: %s" % (where, text))


def gbk_ok(where, text):
    try:
        text.encode("gbk")
    except UnicodeEncodeError as e:
        problem(where, "not GBK: %r" % text[e.start:e.end])


def rtf_text(data):
    """Plain text of an RTF file written with GBK \\'hh escapes; raises ValueError when it is malformed."""
    if not data.startswith(b"{\\rtf1") or max(data) > 127:
        raise ValueError("not an ASCII RTF document")
    text = data.decode("ascii")
    depth, out, raw, skip_depth, i = 0, [], bytearray(), None, 0
    while i < len(text):
        ch = text[i]
        if ch == "{":
            depth += 1
        elif ch == "}":
            depth -= 1
            if depth < 0:
                raise ValueError("unbalanced braces")
            if skip_depth is not None and depth < skip_depth:
                skip_depth = None
        elif ch == "\\":
            m = re.match(r"\\'([0-9a-fA-F]{2})|\\([{}\\])|\\([a-z]+)(-?\d+)? ?", text[i:])
            if not m:
                raise ValueError("bad control sequence at %d" % i)
            if m.group(1):
                if skip_depth is None:
                    raw.append(int(m.group(1), 16))
            elif m.group(2):
                raw.extend(m.group(2).encode())
            elif m.group(3) in ("fonttbl", "colortbl"):
                skip_depth = depth
            elif m.group(3) == "par":
                raw.extend(b"\n")
            i += len(m.group(0))
            continue
        elif ch not in "\r\n" and skip_depth is None and depth > 0:
            raw.extend(ch.encode())
        i += 1
    if depth != 0:
        raise ValueError("unbalanced braces")
    return raw.decode("gbk")


def check_content(where, value, used_files):
    if isinstance(value, dict):
        if set(value) != {"file"}:
            problem(where, "content must be a string or {file: ...}")
            return
        path = os.path.join(ROOT, value["file"])
        ext = os.path.splitext(path)[1].lower()
        if ext not in CONTENT_EXT:
            problem(where, "unknown content type " + ext)
        if not os.path.isfile(path):
            problem(where, "missing file " + value["file"])
        elif ext == ".rtf":
            try:
                rtf_text(open(path, "rb").read())
            except ValueError as e:
                problem(where, "bad RTF %s: %s" % (value["file"], e))
        used_files.add(value["file"])
    elif isinstance(value, str):
        gbk_ok(where, value)
    else:
        problem(where, "content is neither text nor file: %r" % (value,))


def walk_tree(nodes, depth, keys, out):
    for node in nodes:
        unknown = set(node) - NODE_KEYS
        if unknown:
            problem("tree " + node.get("text", "?"), "unknown keys %s" % sorted(unknown))
        gbk_ok("tree", node["text"])
        key = node["key"]
        if key in keys:
            problem("tree " + key, "duplicate key")
        keys.add(key)
        kind = node.get("kind", "question")
        for flag in node.get("flags", []):
            if flag not in FLAGS:
                problem("tree " + key, "unknown flag " + flag)
        if kind == "data":
            page = node.get("page")
            if not page or not os.path.isfile(os.path.join(ROOT, page)):
                problem("tree " + key, "data node without page")
        out[key] = (kind, depth)
        walk_tree(node.get("children", []), depth + 1, keys, out)


def check_question(where, q, nodes, type_kinds, main):
    unknown = set(q) - QUESTION_KEYS
    if unknown:
        problem(where, "unknown keys %s" % sorted(unknown))
    if main:
        chapter = q.get("chapter")
        if nodes.get(chapter, ("?",))[0] != "question":
            problem(where, "chapter %r is not a question node" % chapter)
    elif "chapter" in q or "subquestions" in q:
        problem(where, "sub-question with chapter or subquestions")
    kind = q.get("kind")
    if kind not in KINDS:
        problem(where, "bad kind %r" % kind)
    qtype = q.get("type")
    if qtype is not None and type_kinds.get(qtype) != kind:
        problem(where, "type %s does not belong to kind %s" % (qtype, kind))
    if q.get("difficulty", "中") not in DIFFICULTIES:
        problem(where, "bad difficulty")
    if not 0.1 <= float(q.get("coefficient", 0.5)) <= 0.9:
        problem(where, "coefficient out of range")
    for p in q.get("points", []):
        gbk_ok(where, str(p))
    used = set()
    for field in ("question", "answer", "explanation"):
        if field in q:
            check_content(where + " " + field, q[field], used)
    if "question" not in q:
        problem(where, "no question")
    answer = q.get("answer")
    if "subquestions" not in q and answer is None:
        problem(where, "no answer")
    if isinstance(answer, str) and kind in ("单选", "多选"):
        n = q.get("options", 4)
        letters = "ABCDEFG"[:n]
        if not answer or any(c not in letters for c in answer) or "".join(sorted(answer)) != answer:
            problem(where, "answer %r does not fit %d options" % (answer, n))
        if kind == "单选" and len(answer) != 1:
            problem(where, "single choice with %r" % answer)
        text = q["question"] if isinstance(q["question"], str) else ""
        for letter in letters if text else "":
            if not re.search(r"^\s*%s\. " % letter, text, re.M):
                problem(where, "option %s missing in the question text" % letter)
    if kind == "判断" and answer not in ("对", "错", "A", "B"):
        problem(where, "true/false answer %r" % answer)
    return used


def main():
    source = yaml.safe_load(open(os.path.join(ROOT, "bank.yaml"), encoding="utf-8"))
    unknown = set(source) - TOP_KEYS
    if unknown:
        problem("top", "unknown keys %s" % sorted(unknown))
    bank = source["bank"]
    if set(bank) - BANK_KEYS:
        problem("bank", "unknown keys %s" % sorted(set(bank) - BANK_KEYS))
    if len(bank.get("title", "").encode("gbk")) > 30:
        problem("bank", "title longer than 30 GBK bytes")
    if len(str(bank["id"])) > 20:
        problem("bank", "id longer than 20 bytes")

    nodes = {}
    walk_tree(source["tree"], 1, set(), nodes)
    type_kinds = {t["name"]: t["kind"] for t in source.get("types", [])}

    per_chapter = collections.Counter()
    per_kind = collections.Counter()
    files = set()
    compounds = 0
    for i, q in enumerate(source.get("questions", []), 1):
        where = "question %d" % i
        files |= check_question(where, q, nodes, type_kinds, True)
        per_chapter[q.get("chapter")] += 1
        per_kind[q.get("type") or q["kind"]] += 1
        if q.get("subquestions"):
            compounds += 1
            for j, sub in enumerate(q["subquestions"], 1):
                files |= check_question("%s.%d" % (where, j), sub, nodes, type_kinds, False)
    for key, (kind, _) in nodes.items():
        if kind == "question" and per_chapter[key] == 0:
            problem("tree " + key, "question node without questions")
    for remark in source.get("remarks", []):
        gbk_ok("remarks", remark["text"])
    settings = os.path.join(ROOT, source.get("settings", ""))
    if not os.path.isfile(settings):
        problem("settings", "missing " + settings)
    else:
        gbk_ok("settings", open(settings, encoding="utf-8").read())

    for p in problems:
        print(p)
    print("chapters: %d (%d question nodes, depth %d)" % (
        len(nodes), sum(1 for k, _ in nodes.values() if k == "question"), max(d for _, d in nodes.values())))
    print("questions: %d main, %d compound; by kind: %s" % (
        sum(per_chapter.values()), compounds, dict(per_kind)))
    print("content files: %d" % len(files))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
