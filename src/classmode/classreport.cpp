// SPDX-License-Identifier: GPL-3.0-or-later
#include "classmode/classreport.h"

#include "browse/chaptertree.h"
#include "classmode/classserver.h"
#include "store/sqlengine.h"

#include <QMap>

namespace sj {

namespace {

// Up to 15 significant digits without padding, so 87.5 gives "87.5" and 3.0 gives "3".
QString number(double v) {
    return QString::number(v, 'g', 15);
}
// One decimal place, so 3 of 4 gives "75.0". A whole of 0 gives an empty cell instead of a
// division by zero.
QString percent(int part, int whole) {
    return whole ? QString::number(100.0 * part / whole, 'f', 1) : QString();
}
QString timeText(const QDateTime& t) {
    // An invalid time gives an empty cell.
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

} // namespace

// Maps each chapter key to the path of node texts from the root, joined with " / ", for example
// "第一章 / 第一节". Only the first node with a given key is used.
QHash<QString, QString> chapterNames(const ChapterTree& tree) {
    QHash<QString, QString> out;
    const QVector<ChapterNode>& nodes = tree.nodes(TreeKind::Question);
    for (int i = 0; i < nodes.size(); ++i) {
        const NodeRecord* record = tree.recordOf(TreeKind::Question, i);
        if (!record || record->key.isEmpty() || out.contains(record->key)) continue;
        QStringList path;
        // Limiting the path to nodes.size() entries stops the walk even if the parent links form a
        // loop.
        for (int n = i; n >= 0 && path.size() < nodes.size(); n = nodes[n].parent)
            path.prepend(nodes[n].text.trimmed());
        out.insert(record->key, path.join(QStringLiteral(" / ")));
    }
    return out;
}

// The map is empty when the bank has no tree file or the file cannot be loaded.
QHash<QString, QString> chapterNames(Database& bank) {
    const std::optional<QByteArray> file = ChapterTree::treeFileAlone(bank);
    if (!file) return {};
    try {
        ChapterTree tree;
        tree.load(*file, false);
        return chapterNames(tree);
    } catch (const TreeFileError&) {
        return {}; // the report then shows the keys
    }
}

QHash<QString, QuestionInfo> bankQuestions(Database& bank, const QStringList& ids,
                                           const QHash<QString, QString>& names) {
    QHash<QString, QuestionInfo> out;
    // One read transaction serves every lookup.
    ReadTransaction read(bank);
    for (const QString& id : ids) {
        bool ok = false;
        const qlonglong n = id.toLongLong(&ok);
        // A numeric id is bound as an integer and any other id as text. Ids with no row are left
        // out of the result.
        const ResultSet r = bank.query(QStringLiteral("select jddata, gjz from tk where id=?"),
                                       {ok ? QVariant(n) : QVariant(id)});
        if (r.isEmpty()) continue;
        const QString chapter = r.valueAt(0, 0).toString();
        // The chapter name falls back to the key when the tree has no name for it.
        out.insert(id, {chapter, r.valueAt(0, 1).toString(), names.value(chapter, chapter)});
    }
    return out;
}

namespace report {

ReportTable byStudent(PgConnection& teacher) {
    ReportTable t{QStringLiteral("学生"),
                  {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("批改次数"),
                   QStringLiteral("平均得分"), QStringLiteral("最近批改")},
                  {}};
    for (const classserver::StudentRow& s : classserver::byStudent(teacher))
        t.rows.append(
            {s.number, s.name, QString::number(s.gradings), number(s.averageScore), timeText(s.last)});
    return t;
}

ReportTable scores(PgConnection& teacher) {
    ReportTable t{QStringLiteral("成绩"),
                  {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("试卷"),
                   QStringLiteral("得分"), QStringLiteral("时间")},
                  {}};
    for (const classserver::ScoreRow& s : classserver::scores(teacher))
        t.rows.append({s.number, s.name, s.paper, number(s.score), timeText(s.at)});
    return t;
}

ReportTable byQuestion(PgConnection& teacher, const QHash<QString, QuestionInfo>& bank) {
    ReportTable t{QStringLiteral("试题"),
                  {QStringLiteral("试题"), QStringLiteral("作答"), QStringLiteral("答错"),
                   QStringLiteral("答错人数"), QStringLiteral("正确率%"), QStringLiteral("题目")},
                  {}};
    for (const classserver::QuestionRow& q : classserver::byQuestion(teacher))
        t.rows.append({q.question, QString::number(q.answered), QString::number(q.wrong),
                       QString::number(q.studentsWrong), percent(q.answered - q.wrong, q.answered),
                       bank.value(q.question).text});
    return t;
}

ReportTable byChapter(PgConnection& teacher, const QHash<QString, QuestionInfo>& bank) {
    struct Counts {
        int answered = 0, right = 0;
    };
    // Questions missing from the bank are pooled under "?". QMap orders the rows by key, not by
    // the name shown.
    QMap<QString, Counts> chapters; // by key: two chapters of one name stay apart
    QHash<QString, QString> shown;
    for (const classserver::QuestionRow& q : classserver::byQuestion(teacher)) {
        const auto it = bank.constFind(q.question);
        const QString key = it == bank.cend() ? QStringLiteral("?") : it->chapter;
        if (it != bank.cend()) shown.insert(key, it->chapterName.isEmpty() ? key : it->chapterName);
        Counts& c = chapters[key];
        c.answered += q.answered;
        c.right += q.answered - q.wrong;
    }
    ReportTable t{
        QStringLiteral("章节"),
        {QStringLiteral("章节"), QStringLiteral("作答"), QStringLiteral("答对"), QStringLiteral("正确率%")},
        {}};
    for (auto it = chapters.cbegin(); it != chapters.cend(); ++it)
        t.rows.append({shown.value(it.key(), it.key()), QString::number(it->answered),
                       QString::number(it->right), percent(it->right, it->answered)});
    return t;
}

QStringList answeredQuestions(PgConnection& teacher) {
    QStringList out;
    for (const QStringList& row :
         teacher.exec(QStringLiteral("select distinct question from sj_answer")).rows)
        out << row.value(0);
    return out;
}

} // namespace report

// Row 0 of each sheet is the header. Data rows stop before xls::kMaxRows, counting the header row.
xls::Workbook workbookOf(const QList<ReportTable>& tables) {
    xls::Workbook book;
    for (const ReportTable& t : tables) {
        xls::Sheet sheet(t.title);
        for (int c = 0; c < t.header.size(); ++c)
            sheet.setText(0, c, t.header[c]);
        for (int r = 0; r < t.rows.size() && r + 1 < xls::kMaxRows; ++r)
            for (int c = 0; c < t.rows[r].size(); ++c) {
                bool isNumber = false;
                const double v = t.rows[r][c].toDouble(&isNumber);
                // Numbers as numbers, except ids and numbers kept as text (a student number "007").
                const QString& s = t.rows[r][c];
                // Columns 0 and 1 always stay text. In later columns, "12" and "0.5" become
                // numbers while "007" stays text.
                if (isNumber && c >= 2 && !(s.size() > 1 && s[0] == u'0' && s[1].isDigit()))
                    sheet.setNumber(r + 1, c, v);
                else
                    sheet.setText(r + 1, c, t.rows[r][c]);
            }
        book.sheets.append(sheet);
    }
    return book;
}

QString textOf(const ReportTable& table) {
    // Tab-separated text with a header line, and each line ends in a newline.
    QString out = table.header.join(u'\t') + u'\n';
    for (const QStringList& row : table.rows)
        out += row.join(u'\t') + u'\n';
    return out;
}

} // namespace sj
