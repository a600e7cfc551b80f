#!/usr/bin/env python3
"""Writes the sample bank's RTF contents (content/*.rtf).

The files use code page 936: every Chinese character is written as its two GBK bytes in \\'hh escapes, the
way Chinese word processors save RTF, so the files themselves are pure ASCII.
Paragraph styles: "h" bold heading, "p" body text, "code" program text in a fixed-pitch font.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.join(os.path.dirname(HERE), "content")

HEADER = (r"{\rtf1\ansi\ansicpg936\deff0\deflang1033\deflangfe2052"
          r"{\fonttbl{\f0\fnil\fcharset134 %s;}{\f1\fmodern\fprq1\fcharset0 Courier New;}}"
          r"{\colortbl ;\red0\green0\blue0;\red31\green78\blue140;}"
          "\r\n" r"\viewkind4\uc1")


def escape(text):
    out = []
    for ch in text:
        if ch in "\\{}":
            out.append("\\" + ch)
        elif ch == "\t":
            out.append(r"\tab ")
        elif ord(ch) < 128:
            out.append(ch)
        else:
            out.append("".join("\\'%02x" % b for b in ch.encode("gbk")))
    return "".join(out)


def paragraph(style, text):
    if style == "h":
        return r"\pard\sb60\sa60\cf2\f0\fs22\b %s\b0\cf1\par" % escape(text)
    if style == "code":
        # The full-width indentation is Chinese text: it goes in the Chinese font, the program in Courier.
        body = text.lstrip("\u3000")
        indent = text[:len(text) - len(body)]
        lead = r"{\f0 %s}" % escape(indent) if indent else ""
        return r"\pard\li420\fs20 %s\f1 %s\par" % (lead, escape(body))
    return r"\pard\sa40\f0\fs21 %s\par" % escape(text)


def write_rtf(name, paragraphs):
    body = "\r\n".join(paragraph(style, text) for style, text in paragraphs)
    data = HEADER % escape("宋体") + "\r\n" + body + "\r\n}\r\n"
    os.makedirs(CONTENT, exist_ok=True)
    with open(os.path.join(CONTENT, name), "w", encoding="ascii", newline="") as f:
        f.write(data)


def code(text):
    # Leading blanks become full-width spaces (one per two blanks): the paper shows a question as HTML
    # made from its plain text, where ASCII blanks would collapse and the indentation would be lost.
    lines = []
    for line in text.strip("\n").split("\n"):
        body = line.lstrip(" ")
        indent = len(line) - len(body)
        lines.append(("code", "\u3000" * (indent // 2) + " " * (indent % 2) + body))
    return lines


DOCUMENTS = {
    "q_loop.rtf": [("p", "有以下程序：")] + code("""
#include <stdio.h>
int main(void)
{
    int i, s = 0;
    for (i = 1; i <= 10; i++) {
        if (i % 3 == 0)
            continue;
        s += i;
    }
    printf("%d\\n", s);
    return 0;
}
""") + [
        ("p", "程序运行后的输出结果是（  ）。"),
        ("p", "A. 55"),
        ("p", "B. 18"),
        ("p", "C. 37"),
        ("p", "D. 45"),
    ],
    "z_tree_leaves.rtf": [
        ("h", "解题思路"),
        ("p", "设二叉树中度为0、1、2的结点数分别为n0、n1、n2，结点总数为n。"),
        ("p", "从结点个数看：n = n0 + n1 + n2。"),
        ("p", "从分支条数看：除根结点外，每个结点都有一条分支指向它，所以分支数为n - 1；"
              "而度为1的结点发出1条分支，度为2的结点发出2条分支，所以分支数又等于n1 + 2n2。"),
        ("p", "于是 n0 + n1 + n2 - 1 = n1 + 2n2，得到 n0 = n2 + 1。"),
        ("h", "结论"),
        ("p", "任何一棵二叉树中，叶子结点总比度为2的结点多一个。本题n2 = 5，所以n0 = 6，选C。"),
    ],
    "a_lifecycle.rtf": [
        ("p", "软件生命周期是指软件产品从提出、实现、使用维护到停止使用退役的全过程，一般分为三个时期、若干阶段："),
        ("h", "一、软件定义期"),
        ("p", "1. 问题定义：确定要解决的问题是什么。"),
        ("p", "2. 可行性研究：从技术、经济、法律等方面论证问题有无可行的解决办法，提交可行性研究报告。"),
        ("p", "3. 需求分析：确定软件必须具备的功能和性能，编写软件需求规格说明书并进行评审。"),
        ("h", "二、软件开发期"),
        ("p", "4. 概要设计：确定软件的总体结构，划分模块及其接口，设计数据结构。"),
        ("p", "5. 详细设计：为每个模块设计具体的算法和数据结构。"),
        ("p", "6. 编码：用程序设计语言把详细设计的结果写成程序。"),
        ("p", "7. 测试：通过单元测试、集成测试、确认测试等发现并改正错误。"),
        ("h", "三、软件维护期"),
        ("p", "8. 运行维护：软件交付使用后，进行改正性、适应性、完善性和预防性维护，这是持续时间最长、费用最高的阶段。"),
    ],
    "z_like.rtf": [
        ("h", "LIKE的两个通配符"),
        ("p", "%：代表任意多个（包括零个）字符。"),
        ("p", "_（下划线）：代表任意一个字符。"),
        ("h", "逐项分析"),
        ("p", "A. 姓名 LIKE '张%' 匹配以“张”开头的所有姓名，如张三、张晓明，正确。"),
        ("p", "B. 姓名 LIKE '张_' 只能匹配“张”后面恰好有一个字符的姓名，会漏掉张晓明。"),
        ("p", "C. 用“=”比较时%不是通配符，只能找到姓名恰好是“张%”的记录。"),
        ("p", "D. 姓名 LIKE '%张' 匹配以“张”结尾的姓名。"),
    ],
    "q_select_sort.rtf": [
        ("h", "程序设计题"),
        ("p", "编写函数 void sort(int a[], int n)，用选择法将数组a中的n个整数按从小到大的顺序排序。"),
        ("p", "再编写main函数：从键盘输入10个整数存入数组，调用sort函数排序后，在一行内输出排序结果，数与数之间用一个空格分隔。"),
        ("p", "例如输入："),
    ] + code("49 38 65 97 76 13 27 49 55 4") + [
        ("p", "应输出："),
    ] + code("4 13 27 38 49 49 55 65 76 97") + [
        ("p", "要求：不得使用库函数qsort；sort函数中不得进行输入输出。"),
    ],
}

if __name__ == "__main__":
    for name, paragraphs in DOCUMENTS.items():
        write_rtf(name, paragraphs)
