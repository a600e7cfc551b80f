// SPDX-License-Identifier: GPL-3.0-or-later
// Exporting the score list to the day's workbook, checked with an independent reader.
#include "base/prompter.h"
#include "stats/gridexport.h"
#include "stats/scorelist.h"
#include "stats/workbook.h"
#include "testsupport.h"
#include "xlsreader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

namespace {

// Prompter that records each message, each question as title:text and each save-dialog filter,
// answers every question with answer, and returns chosen from the save dialog; openFile returns an
// empty string.
class Prompts : public Prompter {
public:
    void message(const QString& text, const QString&) override { messages << text; }
    bool question(const QString& text, const QString& title) override {
        questions << title + u':' + text;
        return answer;
    }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString& filter, const QString&) override {
        filters << filter;
        return chosen;
    }
    QStringList messages, questions, filters;
    bool answer = true;
    QString chosen;
};

// Records the export feedback calls: the cursor switches in order, the progress maximum, the step
// count and whether progress ended.
class Progress : public ExportFeedback {
public:
    void waitCursor(bool on) override { cursor << on; }
    void progressStart(int maximum) override { this->maximum = maximum; }
    void progressStep() override { ++steps; }
    void progressEnd() override { ended = true; }
    QList<bool> cursor;
    // maximum starts at -1, so a test can tell an export that never started progress from one
    // started with zero.
    int maximum = -1, steps = 0;
    bool ended = false;
};

// A score list as grading leaves it: ids that are not 1, 2, 3, hidden name and number, a null count.
GridData scores(int rows = 3) {
    GridData g;
    g.open = true;
    // Column titles and widths come from scoreColumns, visible being the opposite of its hidden
    // flag.
    for (const ScoreColumn& c : scoreColumns())
        g.columns.append({c.title, c.width, !c.hidden});
    // Row i: id 7+2i, score 66.7+i, two right, one wrong except a null on row 1, elapsed 0:1:5,
    // and an exam time on day 10+i.
    for (int i = 0; i < rows; ++i)
        g.rows.append({QVariant(qlonglong(7 + 2 * i)), QStringLiteral("试卷%1").arg(i), QVariant(66.7 + i),
                       QStringLiteral("张三"), QVariant(2), i == 1 ? QVariant() : QVariant(1),
                       QStringLiteral("2021001"), QStringLiteral("0:1:5"),
                       QStringLiteral("2026-12-1%1 10:00:00").arg(i)});
    return g;
}

// Rows of one sheet in the JSON the reader gives back.
QJsonArray rowsOf(const QJsonObject& book, int sheet) {
    return book[QStringLiteral("sheets")].toArray()[sheet].toObject()[QStringLiteral("rows")].toArray();
}

// A null pointer gives a JSON null, which is how the reader reports an empty cell.
QJsonArray texts(std::initializer_list<const char*> items) {
    QJsonArray a;
    for (const char* s : items)
        a.append(s ? QJsonValue(QString::fromUtf8(s)) : QJsonValue());
    return a;
}

} // namespace

// dayExportFile names the file after the date as yyyyMMdd.xls inside the given folder.
TEST(GridExport, DayFileHoldsTitleHeadingsAndTextRowsThenTheSecondExportWritesSheetThree) {
    QTemporaryDir dir;
    const QString day = dayExportFile(dir.path() + QStringLiteral("/统计信息"), QDate(2026, 12, 13));
    EXPECT_TRUE(day.endsWith(QStringLiteral("/统计信息/20261213.xls")));
    // The export does not create the folder, as the missing-folder case below shows, so the test
    // makes it.
    QDir().mkpath(QFileInfo(day).path());
    Prompts prompts;
    Progress progress;
    // The target file is given, so no save dialog opens and savedName stays empty.
    const ExportRequest request{{QStringLiteral("试卷-成绩统计")}, day, 3};
    const ExportResult first = exportGrid(scores(), request, prompts, &progress);
    ASSERT_TRUE(first.written);
    EXPECT_EQ(first.path, day);
    EXPECT_TRUE(first.savedName.isEmpty());
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join(u'\n').toStdString();
    // Progress counts data rows: three rows give maximum 3 and three steps, with the wait cursor
    // turned on and then off.
    EXPECT_EQ(progress.maximum, 3);
    EXPECT_EQ(progress.steps, 3);
    EXPECT_TRUE(progress.ended);
    EXPECT_EQ(progress.cursor, QList<bool>({true, false}));

    QString error;
    // An empty object means the reader failed, with the cause in error.
    const QJsonObject book = sjtest::readWithXlrd(day, &error);
    ASSERT_FALSE(book.isEmpty()) << error.toStdString();
    const QJsonArray sheets = book[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 3); // a new workbook's three sheets; the list on the first
    const QJsonObject sheet = sheets[0].toObject();
    const QJsonArray rows = sheet[QStringLiteral("rows")].toArray();
    // Six rows: title, a blank row, headings and three data rows; the hidden name and number
    // columns are left out, and the first column counts 1, 2, 3 instead of the ids 7, 9, 11.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("试卷-成绩统计"));
    for (const QJsonValue& v : rows[1].toArray())
        EXPECT_TRUE(v.isNull());
    EXPECT_EQ(rows[2].toArray(),
              texts({"序号", "试卷名称", "成绩", "答对题数", "答错题数", "答题时长", "考试时间"}));
    EXPECT_EQ(rows[3].toArray(), texts({"1", "试卷0", "66.7", "2", "1", "0:1:5", "2026-12-10 10:00:00"}));
    // The null wrong count on row 1 becomes an empty cell, not "0".
    EXPECT_EQ(rows[4].toArray(), texts({"2", "试卷1", "67.7", "2", nullptr, "0:1:5", "2026-12-11 10:00:00"}));
    EXPECT_EQ(rows[5].toArray()[0].toString(), QStringLiteral("3"));
    const QJsonObject widths = sheet[QStringLiteral("widths")].toObject();
    const QList<double> expectedWidths = {6, 42, 9, 10, 10, 12, 20};
    for (int c = 0; c < expectedWidths.size(); ++c)
        EXPECT_EQ(widths[QString::number(c)].toDouble(), expectedWidths[c]) << c;
    // Heading and data cells have the thin borders; data cells (the empty one too) the text format.
    const QJsonArray formats = sheet[QStringLiteral("formats")].toArray();
    const QJsonArray borders = sheet[QStringLiteral("borders")].toArray();
    // Rows 2 to 5 are headings and data; the title in row 0 has no border.
    for (int r = 2; r < 6; ++r)
        for (int c = 0; c < 7; ++c) {
            EXPECT_TRUE(borders[r].toArray()[c].toBool()) << r << ' ' << c;
            if (r > 2) {
                EXPECT_EQ(formats[r].toArray()[c].toString(), QStringLiteral("@")) << r << ' ' << c;
            }
        }
    EXPECT_FALSE(borders[0].toArray()[0].toBool());

    // The second export of the day: the first sheet as it was, the list on the third from row 1.
    const ExportResult second = exportGrid(scores(4), request, prompts);
    ASSERT_TRUE(second.written);
    const QJsonObject again = sjtest::readWithXlrd(day, &error);
    ASSERT_FALSE(again.isEmpty()) << error.toStdString();
    // Sheet 1 must equal the rows read after the first export, and the second sheet stays empty.
    EXPECT_EQ(rowsOf(again, 0), rows);
    EXPECT_TRUE(rowsOf(again, 1).isEmpty());
    const QJsonArray third = rowsOf(again, 2);
    // Four data rows plus title, blank and headings give seven rows.
    ASSERT_EQ(third.size(), 7);
    EXPECT_EQ(third[0].toArray()[0].toString(), QStringLiteral("试卷-成绩统计"));
    EXPECT_EQ(third[6].toArray()[0].toString(), QStringLiteral("4"));
    EXPECT_TRUE(prompts.messages.isEmpty());
}

// When the day's file is not a readable workbook, its bytes stay untouched, the export goes to
// name-1.xls beside it, and one message naming that file reports it.
TEST(GridExport, UnreadableDayFileIsKeptAndTheExportGoesBesideIt) {
    QTemporaryDir dir;
    const QString day = dir.filePath(QStringLiteral("20261213.xls"));
    // A real export of the day, cut short as a crash or a full disk leaves it (inside its sector tables).
    QByteArray real;
    {
        // A complete export made elsewhere supplies bytes that are then cut short in two places.
        QTemporaryDir other;
        Prompts prompts;
        const ExportResult r = exportGrid(
            scores(), {{QStringLiteral("t")}, other.filePath(QStringLiteral("d.xls")), 3}, prompts);
        ASSERT_TRUE(r.written);
        real = sjtest::readFile(r.path);
    }
    const QList<std::pair<const char*, QByteArray>> damaged = {
        {"not a workbook", QByteArray("序号,试卷名称\n1,a\n")},
        {"truncated workbook", xls::Workbook::blank().toFile().left(3000)},
        {"real export cut inside its last sector", real.left(real.size() - 300)},
        {"real export one byte short", real.left(real.size() - 1)},
    };
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        // Each round starts with only the damaged day file, so the export finds -1 free.
        QFile::remove(day);
        QFile::remove(dir.filePath(QStringLiteral("20261213-1.xls")));
        sjtest::writeFile(day, bytes);
        // An earlier export beside it is not replaced either.
        Prompts prompts;
        const ExportResult r = exportGrid(scores(), {{QStringLiteral("t")}, day, 3}, prompts);
        ASSERT_TRUE(r.written);
        EXPECT_EQ(sjtest::readFile(day), bytes);
        EXPECT_EQ(r.path, dir.filePath(QStringLiteral("20261213-1.xls")));
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("未作改动")))
            << prompts.messages[0].toStdString();
        EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("20261213-1.xls")));
        const auto written = xls::Workbook::read(sjtest::readFile(r.path));
        ASSERT_TRUE(written);
        EXPECT_EQ(written->sheets[0].cell(3, 0).text, QStringLiteral("1"));
    }
    // With -1 left by the last round, besideName moves on to -2.
    EXPECT_EQ(besideName(day), dir.filePath(QStringLiteral("20261213-2.xls")));
}

// In each case nothing is written and the target never appears: a closed grid gives the
// kMsgNoRecords message, an empty grid stops silently, and an empty file with an empty dialog
// answer stops silently too.
TEST(GridExport, StopsWithoutWriting) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.xls"));
    GridData closed = scores();
    closed.open = false;
    GridData empty = scores(0);
    struct Case {
        const char* name;
        GridData grid;
        QString file;
        QString chosen;
        QStringList messages;
    };
    const QList<Case> cases = {
        {"no data set", closed, target, {}, {kMsgNoRecords}},
        {"no rows", empty, target, {}, {}},
        {"save dialog cancelled", scores(), {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prompts prompts;
        prompts.chosen = c.chosen;
        const ExportResult r = exportGrid(c.grid, {{QStringLiteral("t")}, c.file, 3}, prompts);
        EXPECT_FALSE(r.written);
        EXPECT_EQ(prompts.messages, c.messages);
        EXPECT_FALSE(QFileInfo::exists(target));
    }
    // A file that cannot be saved is reported with its cause.
    Prompts prompts;
    // The folder in the path does not exist, so saving fails and the single message names it.
    const QString noFolder = dir.filePath(QStringLiteral("missing/out.xls"));
    EXPECT_FALSE(exportGrid(scores(), {{}, noFolder, 3}, prompts).written);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("missing"))) << prompts.messages[0].toStdString();
}

// With no file in the request the save dialog is opened once with kWorkbookFilter, and a chosen
// name without extension gets ".xls".
TEST(GridExport, ChosenFileGetsTheExtensionAndTheNewWorkbook) {
    QTemporaryDir dir;
    Prompts prompts;
    prompts.chosen = dir.filePath(QStringLiteral("scores"));
    // Three title lines of which only the middle one holds text.
    const ExportResult r =
        exportGrid(scores(), {{QString(), QStringLiteral("two"), QString()}, {}, 3}, prompts);
    ASSERT_TRUE(r.written);
    EXPECT_EQ(r.savedName, dir.filePath(QStringLiteral("scores.xls")));
    EXPECT_EQ(prompts.filters, QStringList{kWorkbookFilter});
    const auto book = xls::Workbook::read(sjtest::readFile(r.savedName));
    ASSERT_TRUE(book);
    // Empty title lines are skipped; the list lands on the new workbook's first sheet.
    EXPECT_EQ(book->sheets[0].cell(0, 0).text, QStringLiteral("two"));
    EXPECT_EQ(book->sheets[0].cell(2, 0).text, QStringLiteral("序号"));
}

// One row more than a sheet holds makes the export ask first; a no stops before any file exists.
TEST(GridExport, MoreRowsThanASheetHoldsAskFirstAndStopAtItsLastRow) {
    QTemporaryDir dir;
    GridData big;
    big.open = true;
    big.columns = {{QStringLiteral("序号"), 40, true}, {QStringLiteral("v"), 70, true}};
    for (int i = 0; i < xls::kMaxRows + 1; ++i)
        big.rows.append({QVariant(0), QVariant(i)});
    const QString path = dir.filePath(QStringLiteral("big.xls"));

    Prompts no;
    no.answer = false;
    // The question is recorded as title:text, so this also checks which title and text were used.
    EXPECT_FALSE(exportGrid(big, {{QStringLiteral("t")}, path, 3}, no).written);
    EXPECT_EQ(no.questions, QStringList{kAskTitle + u':' + kAskTooManyRows});
    EXPECT_FALSE(QFileInfo::exists(path));

    Prompts yes;
    Progress progress;
    ASSERT_TRUE(exportGrid(big, {{QStringLiteral("t")}, path, 3}, yes, &progress).written);
    // After a yes only kMaxExportRows data rows are written and counted, so the rows after the
    // title, blank and heading rows fill the sheet to its last row.
    EXPECT_EQ(progress.maximum, kMaxExportRows);
    EXPECT_EQ(progress.steps, kMaxExportRows);
    const auto book = xls::Workbook::read(sjtest::readFile(path));
    ASSERT_TRUE(book);
    const xls::Sheet& s = book->sheets[0];
    EXPECT_EQ(s.rowCount(), xls::kMaxRows);
    // The last row holds the running number kMaxExportRows and the value kMaxExportRows-1, since
    // the values count from 0.
    EXPECT_EQ(s.cell(xls::kMaxRows - 1, 0).text, QString::number(kMaxExportRows));
    EXPECT_EQ(s.cell(xls::kMaxRows - 1, 1).text, QString::number(kMaxExportRows - 1));
}

// scoreCurve orders points by exam time and leaves out rows whose time does not parse.
TEST(ScoreList, CurvePointsFollowTheTimesAsShares) {
    GridData g = scores(3);
    g.rows[0][8] = QStringLiteral("2026-12-12 09:00:00"); // later than the second
    g.rows[2][8] = QStringLiteral("not a time");          // left out
    g.rows[1][4] = 0;                                     // no answers graded: the score stands
    g.rows[1][5] = QVariant();
    const QList<ScorePoint> points = scoreCurve(g);
    // Row 1 (day 11) comes before row 0 (day 12); row 1 has no counted answers so its score 67.7
    // stands, and row 0 has 2 right of 3, that is 200/3.
    ASSERT_EQ(points.size(), 2);
    EXPECT_EQ(points[0].paper, QStringLiteral("试卷1"));
    EXPECT_DOUBLE_EQ(points[0].percent, 67.7);
    EXPECT_EQ(points[1].paper, QStringLiteral("试卷0"));
    EXPECT_NEAR(points[1].percent, 200.0 / 3, 1e-9);
}

// The grid's "正确率" and the curve are one measure: right answers of the counted ones, the score when
// none were counted; shown with one decimal and without a trailing ".0".
TEST(ScoreList, RightShareIsTheCurvesMeasure) {
    // 9 right of 13 counted is 69.23..., shown as "69.2%"; 100 is shown without ".0"; with no
    // counted answers, or null counts, the score is used.
    struct Case {
        QVariant score, right, wrong;
        double share;
        const char* text;
    };
    const Case cases[] = {
        {16, 9, 4, 900.0 / 13, "69.2%"},
        {100, 3, 0, 100, "100%"},
        {0, 0, 5, 0, "0%"},
        {88.5, 0, 0, 88.5, "88.5%"},
        {7, QVariant(), QVariant(), 7, "7%"},
    };
    // The single-row curve must give the same value as rightShare.
    for (const Case& c : cases) {
        GridData g = scores(1);
        g.rows[0][2] = c.score;
        g.rows[0][4] = c.right;
        g.rows[0][5] = c.wrong;
        EXPECT_NEAR(rightShare(g.rows[0]), c.share, 1e-9) << c.text;
        EXPECT_EQ(rightShareText(rightShare(g.rows[0])), QString::fromUtf8(c.text));
        ASSERT_EQ(scoreCurve(g).size(), 1);
        EXPECT_NEAR(scoreCurve(g)[0].percent, c.share, 1e-9);
    }
}

// The export folder of the bank is never reached through a link: the export is refused with its message
// and nothing is written behind the link.
TEST(ScoreList, ExportFolderThatIsALinkIsRefused) {
    QTemporaryDir dir;
    const QString bank = dir.filePath(QStringLiteral("bank"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(bank);
    QDir().mkpath(outside);
    // The export folder inside the bank is made a link to another folder before exporting.
    ASSERT_TRUE(QFile::link(outside, bank + u'/' + kExportFolder));
    Prompts prompts;
    const ExportResult r = exportScoreList(scores(), bank, QStringLiteral("试卷"), QDate(2026, 12, 13),
                                           prompts, nullptr, nullptr);
    EXPECT_FALSE(r.written);
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].startsWith(QStringLiteral("无法建立文件夹")));
    // The folder behind the link must stay empty.
    EXPECT_TRUE(QDir(outside).isEmpty());

    // Without the link the folder is made and the day's file written in it.
    QFile::remove(bank + u'/' + kExportFolder);
    Prompts again;
    const ExportResult ok =
        exportScoreList(scores(), bank, QStringLiteral("试卷"), QDate(2026, 12, 13), again, nullptr, nullptr);
    EXPECT_TRUE(ok.written);
    EXPECT_EQ(ok.path, bank + u'/' + kExportFolder + QStringLiteral("/20261213.xls"));
}
