// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads a workbook back with an independent reader (Python's xlrd, with formatting) as JSON: per sheet its
// name, cells by row (null for empty cells, a string for text, a number otherwise), column widths in
// characters, and per cell its number format and whether it has thin right/top/bottom borders.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace sjtest {

inline QJsonObject readWithXlrd(const QString& path, QString* error) {
    static const char* script = R"PY(
import json, sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheets = []
for sh in book.sheets():
    rows, formats, borders = [], [], []
    for r in range(sh.nrows):
        row, frow, brow = [], [], []
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            row.append(None if cell.ctype in (0, 6) else cell.value)
            xf = book.xf_list[cell.xf_index]
            frow.append(book.format_map[xf.format_key].format_str)
            b = xf.border
            brow.append(b.right_line_style == 1 and b.top_line_style == 1 and b.bottom_line_style == 1)
        rows.append(row); formats.append(frow); borders.append(brow)
    widths = {str(c): info.width / 256 for c, info in sh.colinfo_map.items()}
    sheets.append({"name": sh.name, "rows": rows, "formats": formats, "borders": borders, "widths": widths})
print(json.dumps({"sheets": sheets}))
)PY";
    QProcess p;
    // The system's interpreter, where the distribution's xlrd is installed.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    p.start(python, {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace sjtest
