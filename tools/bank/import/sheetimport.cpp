// SPDX-License-Identifier: GPL-3.0-or-later
#include "bank/import/sheetimport.h"

#include "bank/import/zipread.h"
#include "stats/workbook.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace sj::authoring {

namespace {

// Option is the only role that also carries a letter; the letter travels next to it in
// headerColumn's result.
enum class Column { Type, Stem, Option, Answer, Explanation, Difficulty, Score, Chapter };

struct HeaderName {
    const char16_t* name;
    Column column;
};
// Entries are compared after headerColumn lowercases the header and removes blanks and
// underscores, so "Question Type" and "question_type" both match "questiontype". Several names may
// map to the same column.
const HeaderName kHeaders[] = {
    {u"题型", Column::Type},
    {u"类型", Column::Type},
    {u"type", Column::Type},
    {u"questiontype", Column::Type},
    {u"题干", Column::Stem},
    {u"题目", Column::Stem},
    {u"试题", Column::Stem},
    {u"question", Column::Stem},
    {u"stem", Column::Stem},
    {u"questiontext", Column::Stem},
    {u"答案", Column::Answer},
    {u"正确答案", Column::Answer},
    {u"answer", Column::Answer},
    {u"解析", Column::Explanation},
    {u"答案解析", Column::Explanation},
    {u"explanation", Column::Explanation},
    {u"analysis", Column::Explanation},
    {u"feedback", Column::Explanation},
    {u"难度", Column::Difficulty},
    {u"difficulty", Column::Difficulty},
    {u"分值", Column::Score},
    {u"分数", Column::Score},
    {u"score", Column::Score},
    {u"points", Column::Score},
    {u"章节", Column::Chapter},
    {u"chapter", Column::Chapter},
    {u"category", Column::Chapter},
};

// The column a header names; for an option column also its letter (0 = A).
std::optional<QPair<Column, int>> headerColumn(const QString& header) {
    QString h = header.trimmed().toLower();
    h.remove(QRegularExpression(QStringLiteral("[\\s_]")));
    // An optional prefix followed by one letter from a to h. After normalising, "选项 C", "Option_c"
    // and plain "c" all match and give index 2. This check runs before kHeaders.
    static const QRegularExpression option(QStringLiteral("^(?:选项|option|choice)?([a-h])$"));
    if (const QRegularExpressionMatch m = option.match(h); m.hasMatch())
        return QPair<Column, int>{Column::Option, m.captured(1).at(0).unicode() - u'a'};
    for (const HeaderName& n : kHeaders)
        if (h == QStringView(n.name)) return QPair<Column, int>{n.column, 0};
    return std::nullopt;
}

// Numbers print in 'g' form with up to 15 significant digits, so 3.0 becomes "3"; any other kind
// gives empty text.
QString cellText(const xls::Cell& c) {
    if (c.kind == xls::Cell::Kind::Text) return c.text;
    if (c.kind == xls::Cell::Kind::Number) return QString::number(c.number, 'g', 15);
    return {};
}

// Column index from a cell reference ("BC12" -> 54), -1 when there is none.
int columnOfReference(QStringView ref) {
    // Base 26 with A=1. "BC12": B gives 2, C gives 2*26+3=55, the loop stops at '1', and 54 is
    // returned. A reference that starts with a non-letter gives -1.
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i)
        col = col * 26 + (ref[i].toUpper().unicode() - u'A' + 1);
    return i == 0 ? -1 : col - 1;
}

// The text of an element with its runs (<si><r><t>..</t></r>..</si>); the reader stands on its start.
QString runText(QXmlStreamReader& xml) {
    // Gathers the text of every <t> at any depth and skips <rPh>. depth tracks nesting from the
    // starting element. readElementText and skipCurrentElement consume a whole child, end tag
    // included, so those branches undo the increment just made. The loop ends on the matching end
    // tag.
    QString text;
    const QString end = xml.name().toString();
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == QLatin1String("t")) {
                text += xml.readElementText();
                --depth;
            } else if (xml.name() == QLatin1String("rPh")) {
                xml.skipCurrentElement(); // phonetic guide, not the text
                --depth;
            }
        } else if (xml.isEndElement()) {
            --depth;
        }
    }
    return text;
}

// Reads the zip entries, builds the shared-string table, maps relationship Ids to targets, then
// walks workbook.xml's <sheet> elements in order and parses each sheet's part into rows of text.
std::optional<QList<SheetText>> readXlsx(const QString& path, QString* error) {
    const auto entries = readZipEntries(path, error);
    if (!entries) return std::nullopt;
    QStringList shared;
    // Shared strings are indexed by the order of their <si> elements; cells of type "s" hold that
    // index.
    if (entries->contains(QStringLiteral("xl/sharedStrings.xml"))) {
        QXmlStreamReader xml(entries->value(QStringLiteral("xl/sharedStrings.xml")));
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
                shared << runText(xml);
    }
    // Sheets in workbook order, found through the workbook's relations.
    QHash<QString, QString> targets;
    {
        QXmlStreamReader xml(entries->value(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement &&
                xml.name() == QLatin1String("Relationship"))
                targets.insert(xml.attributes().value(QStringLiteral("Id")).toString(),
                               xml.attributes().value(QStringLiteral("Target")).toString());
    }
    QList<SheetText> sheets;
    QXmlStreamReader book(entries->value(QStringLiteral("xl/workbook.xml")));
    while (!book.atEnd()) {
        if (book.readNext() != QXmlStreamReader::StartElement || book.name() != QLatin1String("sheet"))
            continue;
        SheetText sheet;
        sheet.name = book.attributes().value(QStringLiteral("name")).toString();
        QString target;
        // The sheet's relationship attribute is matched by its local name "id", whatever its
        // namespace prefix.
        for (const QXmlStreamAttribute& a : book.attributes())
            if (a.name() == QLatin1String("id")) target = targets.value(a.value().toString());
        // A target starting with '/' is relative to the package root; any other target is relative
        // to xl/. So "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" both become
        // "xl/worksheets/sheet1.xml".
        if (target.startsWith(QLatin1Char('/')))
            target = target.mid(1);
        else
            target = QStringLiteral("xl/") + target;
        QXmlStreamReader xml(entries->value(target));
        int rowIndex = -1;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == QLatin1String("row")) {
                bool ok = false;
                const int r = xml.attributes().value(QStringLiteral("r")).toInt(&ok);
                // Rows carry a 1-based r attribute; a row without one follows the previous row.
                // Rows missing from the file are filled with empty lists, so sheet.rows[i] is
                // always sheet row i+1. Example: r="1" then r="4" gives four rows, with two empty
                // ones between.
                rowIndex = ok ? r - 1 : rowIndex + 1;
                // Reading of this sheet stops here; the rest of its rows are dropped without a log
                // entry.
                if (rowIndex >= xls::kMaxRows * 16) break; // far past any sheet of questions
                while (sheet.rows.size() <= rowIndex)
                    sheet.rows.append(QStringList());
            } else if (xml.name() == QLatin1String("c") && rowIndex >= 0) {
                // A cell without a reference gets -1 and is dropped at the column check below.
                const int col = columnOfReference(xml.attributes().value(QStringLiteral("r")));
                const QString type = xml.attributes().value(QStringLiteral("t")).toString();
                QString value;
                // Reads up to </c>, taking the <v> value or the inline string <is>. Any other
                // child, such as a formula, is passed over.
                while (!xml.atEnd()) {
                    xml.readNext();
                    if (xml.isEndElement() && xml.name() == QLatin1String("c")) break;
                    if (!xml.isStartElement()) continue;
                    if (xml.name() == QLatin1String("v"))
                        value = xml.readElementText();
                    else if (xml.name() == QLatin1String("is"))
                        value = runText(xml);
                }
                // An out-of-range shared-string index gives empty text through value().
                if (type == QLatin1String("s")) value = shared.value(value.toInt());
                if (type == QLatin1String("b"))
                    value = value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                // Checked after the cell has been read, so the reader has already moved past </c>
                // when the cell is dropped.
                if (col < 0 || col >= 1024) continue;
                QStringList& row = sheet.rows[rowIndex];
                while (row.size() <= col)
                    row.append(QString());
                row[col] = value;
            }
        }
        // An XML error in any one sheet fails the whole workbook.
        if (xml.hasError()) {
            if (error) *error = QStringLiteral("工作表 %1 无法读取：%2").arg(sheet.name, xml.errorString());
            return std::nullopt;
        }
        sheets.append(sheet);
    }
    // A workbook that lists no <sheet> elements is an error.
    if (sheets.isEmpty()) {
        if (error) *error = QStringLiteral("没有工作表");
        return std::nullopt;
    }
    return sheets;
}

// Converts the xls::Workbook into the same SheetText shape. Each row is as long as that row's own
// columnCount.
std::optional<QList<SheetText>> readXls(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return std::nullopt;
    }
    const std::optional<xls::Workbook> book = xls::Workbook::read(f.readAll(), error);
    if (!book) return std::nullopt;
    QList<SheetText> sheets;
    for (const xls::Sheet& s : book->sheets) {
        SheetText t;
        t.name = s.name();
        for (int r = 0; r < s.rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < s.columnCount(r); ++c)
                row << cellText(s.cell(r, c));
            t.rows.append(row);
        }
        sheets.append(t);
    }
    return sheets;
}

} // namespace

// In each sheet the first non-blank row is the header, and each later non-blank row becomes one
// question. Questions come out in sheet order, then row order, and row problems are logged with
// the sheet name and a 1-based row number.
QList<ImportedQuestion> importSheets(const QList<SheetText>& sheets, const QString& file, ImportLog& log) {
    QList<ImportedQuestion> out;
    for (const SheetText& sheet : sheets) {
        auto place = [&](int row) { return QStringLiteral("工作表 %1 第%2行").arg(sheet.name).arg(row + 1); };
        int header = 0;
        // Leading blank rows are skipped, so the header can sit below them.
        while (header < sheet.rows.size() && sheet.rows[header].join(QString()).trimmed().isEmpty())
            ++header;
        if (header >= sheet.rows.size()) continue; // an empty sheet
        QHash<int, QPair<Column, int>> columns;
        bool hasStem = false;
        const QStringList& names = sheet.rows[header];
        for (int c = 0; c < names.size(); ++c)
            if (const auto col = headerColumn(names[c])) {
                columns.insert(c, *col);
                hasStem = hasStem || col->first == Column::Stem;
            }
        // A sheet with no stem column is logged once and skipped; the other sheets are still read.
        if (!hasStem) {
            log.add(file, place(header), QStringLiteral("表头缺少“题干”列"));
            continue;
        }
        for (int r = header + 1; r < sheet.rows.size(); ++r) {
            const QStringList& row = sheet.rows[r];
            if (row.join(QString()).trimmed().isEmpty()) continue;
            ImportedQuestion q;
            q.file = file;
            q.place = place(r);
            QMap<int, QString> options;
            bool refused = false;
            // Options are keyed by letter, so the order of the option columns in the sheet does
            // not change the order of the options.
            for (auto it = columns.constBegin(); it != columns.constEnd(); ++it) {
                const QString v = row.value(it.key()).trimmed();
                switch (it->first) {
                case Column::Type:
                    if (!v.isEmpty()) {
                        QString kind = kindOfTypeName(v);
                        // 其它 and 其他 are accepted as the catch-all kind even though kindOfTypeName
                        // does not name them.
                        if (v == QStringLiteral("其它") || v == QStringLiteral("其他"))
                            kind = QStringLiteral("其它");
                        if (kind.isEmpty()) {
                            log.add(file, q.place, msgUnsupportedKind(v));
                            // The rest of the row is still read, but the row is dropped after the
                            // loop.
                            refused = true;
                        }
                        q.kind = kind;
                        // A type text of two characters or fewer is kept only as the kind; a
                        // longer one is also kept as the type.
                        q.type = kind == QLatin1String("?") || v.size() <= 2 ? QString() : v;
                    }
                    break;
                case Column::Stem:
                    q.stem.text = v;
                    break;
                case Column::Option:
                    if (!v.isEmpty()) options.insert(it->second, v);
                    break;
                case Column::Answer:
                    q.answer = v;
                    break;
                case Column::Explanation:
                    q.explanation.text = v;
                    break;
                case Column::Difficulty:
                    q.difficulty = v;
                    break;
                case Column::Score:
                    q.score = v;
                    break;
                case Column::Chapter:
                    // The split is on a half-width or full-width slash with any blanks around it,
                    // so "第一章 / 第一节" gives ["第一章", "第一节"].
                    for (const QString& part :
                         v.split(QRegularExpression(QStringLiteral("\\s*[/／]\\s*")), Qt::SkipEmptyParts))
                        q.chapter << part;
                    break;
                }
            }
            if (refused) continue;
            // Options are A, B, ... without gaps.
            for (int i = 0; options.contains(i); ++i)
                q.options.append({options.value(i), {}});
            // Example: A, B and D filled. The loop stops at C, giving two options against three
            // collected. The row is logged naming D, the highest letter, and is dropped.
            if (options.size() != q.options.size()) {
                log.add(file, q.place,
                        QStringLiteral("选项不连续：%1 之前缺少选项")
                            .arg(QChar(char16_t(u'A' + options.lastKey()))));
                continue;
            }
            out.append(q);
        }
    }
    return out;
}

// The reader is chosen by the binaryXls flag, not by the file's extension. A read failure gives
// one log entry carrying the reader's error text.
QList<ImportedQuestion> importSheetFile(const QString& path, bool binaryXls, ImportLog& log) {
    const QString name = QFileInfo(path).fileName();
    QString error;
    const auto sheets = binaryXls ? readXls(path, &error) : readXlsx(path, &error);
    if (!sheets) {
        log.add(name, QString(), QStringLiteral("无法读取表格（%1）").arg(error));
        return {};
    }
    return importSheets(*sheets, name, log);
}

} // namespace sj::authoring
