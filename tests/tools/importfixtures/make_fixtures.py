#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the binary fixtures of the importer tests with the standard library alone, independently of the
importers: chip.png, template.docx (a Word document in the question template) and questions.xlsx (a
spreadsheet with a header row). The files are kept in the repository; run this again after a change:

    python3 tests/tools/importfixtures/make_fixtures.py
"""
import os
import struct
import zipfile
import zlib
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
# A fixed time for every entry, so that the files come out the same on every run.
STAMP = (2024, 3, 1, 8, 0, 0)


def png(width, height, rgb):
    raw = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def write_zip(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)


# ---- Word document ----------------------------------------------------------------------------------

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def run(text, bold=False, underline=False, vert=None, italic=False):
    props = ""
    if bold:
        props += "<w:b/>"
    if italic:
        props += "<w:i/>"
    if underline:
        props += '<w:u w:val="single"/>'
    if vert:
        props += '<w:vertAlign w:val="%s"/>' % vert
    rpr = "<w:rPr>%s</w:rPr>" % props if props else ""
    return '<w:r>%s<w:t xml:space="preserve">%s</w:t></w:r>' % (rpr, escape(text))


def picture_run(rel_id):
    return (
        "<w:r><w:drawing><wp:inline><wp:extent cx=\"76200\" cy=\"57150\"/><wp:docPr id=\"1\" name=\"chip\"/>"
        "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
        "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"1\" name=\"chip.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
        "<pic:blipFill><a:blip r:embed=\"%s\"/></pic:blipFill><pic:spPr/></pic:pic>"
        "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>" % rel_id
    )


def para(*runs):
    return "<w:p>%s</w:p>" % "".join(runs)


def text_para(text):
    return para(run(text))


def docx():
    body = [
        text_para("第一章 化学基础"),
        text_para("一、单项选择题"),
        para(run("1. 水的化学式是"), run("H"), run("2", vert="subscript"), run("O，其中"), run("氢", bold=True),
             run("元素的个数是（ ）。")),
        text_para("A. 1    B. 2    C. 3    D. 4"),
        text_para("答案：B"),
        para(run("解析：下标 2 表示两个"), run("氢原子", underline=True), run("。")),
        text_para("二、多项选择题"),
        text_para("2. 下列属于金属元素的有："),
        text_para("A. 铁"),
        text_para("B. 氧"),
        text_para("C. 铜"),
        text_para("D. 碳"),
        text_para("答案：A、C"),
        text_para("第二章 数学"),
        text_para("三、判断题"),
        para(run("3. 10"), run("2", vert="superscript"), run(" 等于 100。")),
        text_para("答案：对"),
        text_para("四、填空题"),
        para(run("4. 下图中芯片的颜色是____。")),
        para(picture_run("rIdPic")),
        text_para("答案：蓝色"),
        text_para("分值：3"),
    ]
    document = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<w:document xmlns:w="%s" xmlns:r="%s" '
        'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
        'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
        'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">'
        "<w:body>%s<w:sectPr/></w:body></w:document>" % (W, R, "".join(body))
    )
    content_types = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Default Extension="png" ContentType="image/png"/>'
        '<Override PartName="/word/document.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
        "</Types>"
    )
    rels = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        'officeDocument" Target="word/document.xml"/></Relationships>'
    )
    doc_rels = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rIdPic" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        'image" Target="media/image1.png"/></Relationships>'
    )
    write_zip(os.path.join(HERE, "template.docx"), [
        ("[Content_Types].xml", content_types),
        ("_rels/.rels", rels),
        ("word/document.xml", document),
        ("word/_rels/document.xml.rels", doc_rels),
        ("word/media/image1.png", png(8, 6, (30, 120, 200))),
    ])


# ---- Spreadsheet --------------------------------------------------------------------------------------

def col_name(index):
    name = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


def xlsx():
    rows = [
        ["题型", "题干", "选项A", "选项B", "选项C", "选项D", "答案", "解析", "难度", "分值", "章节"],
        ["单选", "我国的首都是", "上海", "北京", "广州", "深圳", "B", "北京是首都。", "易", 2, "第一章 地理/第一节 城市"],
        ["多选", "下列属于长江流经的省份有", "四川", "湖北", "山东", "江苏", "ABD", "", "中", 3, "第一章 地理/第一节 城市"],
        ["判断", "黄河是中国最长的河流。", "", "", "", "", "错", "长江最长。", "", 1, "第一章 地理/第二节 河流"],
        ["填空", "珠穆朗玛峰位于____山脉。", "", "", "", "", "喜马拉雅", "", "难", 2, "第一章 地理/第二节 河流"],
        ["简答", "简述季风的成因。", "", "", "", "", "海陆热力性质差异。", "", "", 5, "第二章 气候"],
    ]
    shared = []
    index = {}

    def sst(text):
        if text not in index:
            index[text] = len(shared)
            shared.append(text)
        return index[text]

    xml_rows = []
    for r, row in enumerate(rows, start=1):
        cells = []
        for c, value in enumerate(row):
            ref = "%s%d" % (col_name(c), r)
            if value == "":
                continue
            if isinstance(value, (int, float)):
                cells.append('<c r="%s"><v>%s</v></c>' % (ref, value))
            elif c == 1 and r == 3:
                # One text written inline rather than in the shared strings, as some programs write it.
                cells.append('<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, escape(value)))
            else:
                cells.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, sst(value)))
        xml_rows.append('<row r="%d">%s</row>' % (r, "".join(cells)))
    sheet = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
        "<sheetData>%s</sheetData></worksheet>" % "".join(xml_rows)
    )
    strings = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">%s</sst>'
        % (len(shared), len(shared), "".join("<si><t>%s</t></si>" % escape(s) for s in shared))
    )
    workbook = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
        '<sheets><sheet name="题库" sheetId="1" r:id="rId1"/></sheets></workbook>'
    )
    workbook_rels = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        'worksheet" Target="worksheets/sheet1.xml"/>'
        '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        'sharedStrings" Target="sharedStrings.xml"/></Relationships>'
    )
    content_types = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/sharedStrings.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
        "</Types>"
    )
    rels = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        'officeDocument" Target="xl/workbook.xml"/></Relationships>'
    )
    write_zip(os.path.join(HERE, "questions.xlsx"), [
        ("[Content_Types].xml", content_types),
        ("_rels/.rels", rels),
        ("xl/workbook.xml", workbook),
        ("xl/_rels/workbook.xml.rels", workbook_rels),
        ("xl/worksheets/sheet1.xml", sheet),
        ("xl/sharedStrings.xml", strings),
    ])


if __name__ == "__main__":
    with open(os.path.join(HERE, "chip.png"), "wb") as f:
        f.write(png(8, 6, (30, 120, 200)))
    docx()
    xlsx()
