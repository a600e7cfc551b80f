#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the binary fixtures of the importer tests with the standard library alone, independently of the
importers: chip.png, template.docx (a Word document in the question template), numbered.docx (the same
template numbered by Word's automatic lists instead of typed numbers) and questions.xlsx (a spreadsheet
with a header row). The files are kept in the repository; run this again after a change:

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


# The package parts every Word document has: its content types and the relation to its main part.
def word_package(with_png):
    content_types = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        + ('<Default Extension="png" ContentType="image/png"/>' if with_png else "")
        + '<Override PartName="/word/document.xml" '
        'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
        "</Types>"
    )
    rels = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        'officeDocument" Target="word/document.xml"/></Relationships>'
    )
    return [("[Content_Types].xml", content_types), ("_rels/.rels", rels)]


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
    doc_rels = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rIdPic" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        'image" Target="media/image1.png"/></Relationships>'
    )
    write_zip(os.path.join(HERE, "template.docx"), word_package(True) + [
        ("word/document.xml", document),
        ("word/_rels/document.xml.rels", doc_rels),
        ("word/media/image1.png", png(8, 6, (30, 120, 200))),
    ])


def numbered_para(num_id, level, text, style=None):
    """A paragraph numbered by a list: directly (num_id) or through its paragraph style."""
    if style:
        ppr = '<w:pPr><w:pStyle w:val="%s"/></w:pPr>' % style
    else:
        ppr = '<w:pPr><w:numPr><w:ilvl w:val="%d"/><w:numId w:val="%d"/></w:numPr></w:pPr>' % (level, num_id)
    return "<w:p>%s%s</w:p>" % (ppr, run(text))


def numbered_docx():
    # Lists as Word writes them: abstract list 1 numbers chapters (第一章), type headings (一、) and stems
    # (1.) on three levels, the stems counting on across type headings and chapters (a level restarts only
    # after its own parent level); abstract list 2 letters the options, restarted for every question by a
    # list instance with a start override. Chapters are numbered through the paragraph style "Chapter".
    body = [
        numbered_para(0, 0, "化学基础", style="Chapter"),
        numbered_para(1, 1, "单项选择题"),
        numbered_para(1, 2, "水的化学式是（ ）。"),
        numbered_para(3, 0, "HO"),
        numbered_para(3, 0, "H2O"),
        numbered_para(3, 0, "O2"),
        text_para("答案：B"),
        numbered_para(1, 2, "下列气体中最轻的是（ ）。"),
        numbered_para(4, 0, "氢气"),
        numbered_para(4, 0, "氧气"),
        text_para("答案：A"),
        numbered_para(1, 1, "判断题"),
        numbered_para(1, 2, "水在标准大气压下 100 度沸腾。"),
        text_para("答案：对"),
        numbered_para(0, 0, "数学", style="Chapter"),
        numbered_para(1, 1, "填空题"),
        numbered_para(1, 2, "一打是____个。"),
        text_para("答案：12"),
    ]
    document = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<w:document xmlns:w="%s" xmlns:r="%s"><w:body>%s<w:sectPr/></w:body></w:document>'
        % (W, R, "".join(body))
    )

    def lvl(level, fmt, text, start=1, restart=None):
        extra = '<w:lvlRestart w:val="%d"/>' % restart if restart is not None else ""
        return ('<w:lvl w:ilvl="%d"><w:start w:val="%d"/><w:numFmt w:val="%s"/>%s<w:lvlText w:val="%s"/>'
                '<w:lvlJc w:val="left"/></w:lvl>' % (level, start, fmt, extra, text))

    numbering = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:numbering xmlns:w="%s">'
        '<w:abstractNum w:abstractNumId="1">%s%s%s</w:abstractNum>'
        '<w:abstractNum w:abstractNumId="2">%s</w:abstractNum>'
        '<w:abstractNum w:abstractNumId="3">%s</w:abstractNum>'
        '<w:num w:numId="1"><w:abstractNumId w:val="1"/></w:num>'
        '<w:num w:numId="2"><w:abstractNumId w:val="2"/></w:num>'
        '<w:num w:numId="3"><w:abstractNumId w:val="2"/>'
        '<w:lvlOverride w:ilvl="0"><w:startOverride w:val="1"/></w:lvlOverride></w:num>'
        '<w:num w:numId="4"><w:abstractNumId w:val="2"/>'
        '<w:lvlOverride w:ilvl="0"><w:startOverride w:val="1"/></w:lvlOverride></w:num>'
        '<w:num w:numId="5"><w:abstractNumId w:val="3"/></w:num>'
        "</w:numbering>"
        % (W, lvl(0, "chineseCounting", "第%1章 "), lvl(1, "chineseCounting", "%2、"),
           lvl(2, "decimal", "%3.", restart=0), lvl(0, "upperLetter", "%1."), lvl(0, "bullet", "•"))
    )
    styles = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:styles xmlns:w="%s">'
        '<w:style w:type="paragraph" w:styleId="Chapter"><w:name w:val="Chapter"/>'
        '<w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style></w:styles>' % W
    )
    write_zip(os.path.join(HERE, "numbered.docx"), word_package(False) + [
        ("word/document.xml", document),
        ("word/numbering.xml", numbering),
        ("word/styles.xml", styles),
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
    numbered_docx()
    xlsx()
