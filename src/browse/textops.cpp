// SPDX-License-Identifier: GPL-3.0-or-later
#include "browse/textops.h"

#include "base/atomicfile.h"

#include <QFile>
#include <QFileInfo>

namespace sj {

namespace {

struct StyleMark {
    int bit;
    const char* mark;
};
// The table order fixes both the bit values and the order in which stytletostr writes the marks.
constexpr StyleMark kStyleMarks[] = {
    {1, "[fsbold]"}, {2, "[fsItalic]"}, {4, "[fsUnderline]"}, {8, "[fsStrikeout]"}};

} // namespace

QString noCopyScript() {
    return QStringLiteral("<script Language=\"javascript\">\n"
                          " document.oncontextmenu=new Function(\"event.returnValue=false;\");\n"
                          " document.onmouseup=new Function(\"event.returnValue=false;\");\n"
                          " document.onselectstart=new Function(\"event.returnValue=false;\");\n"
                          " document.ondragstart=new Function(\"event.returnValue=false;\");\n"
                          " </script>");
}

bool htmlgdcopy(const QString& path) {
    const QFileInfo info(path);
    // A missing or read-only file is refused before anything is read; read errors also return
    // before any write, so the file is unchanged.
    if (!info.isFile() || !info.isWritable()) return false;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QByteArray content = in.readAll();
    if (in.error() != QFileDevice::NoError) return false;
    in.close();
    // The script is ASCII, so it reads the same in a GBK page and a UTF-8 page.
    content += noCopyScript().toLatin1();
    return writeFileAtomically(path, content);
}

QString getbzstr(const QString& text, const QString& startMark, const QString& endMark) {
    const qsizetype start = text.indexOf(startMark);
    if (start < 0) return {};
    const qsizetype from = start + startMark.size();
    // The end mark is searched only after the start mark, so the two marks never overlap; only the
    // first start mark is used.
    const qsizetype end = text.indexOf(endMark, from);
    if (end < 0) return {};
    return text.mid(from, end - from);
}

QString getstrbz(const QString& text, const QString& beginMark, const QString& endMark) {
    return getbzstr(text, beginMark, endMark);
}

int strtostytle(const QString& text) {
    int style = 0;
    // Each mark is tested on its own: order in the text does not matter, and repeats count once.
    for (const StyleMark& m : kStyleMarks)
        if (text.contains(QLatin1String(m.mark))) style |= m.bit;
    return style;
}

QString stytletostr(int style) {
    QString out;
    for (const StyleMark& m : kStyleMarks)
        if (style & m.bit) out += QLatin1String(m.mark);
    return out;
}

} // namespace sj
