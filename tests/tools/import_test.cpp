// SPDX-License-Identifier: GPL-3.0-or-later
// The importers on fixture files written independently of them (tests/tools/importfixtures: a text file
// and a GIFT file by hand, a Word document and a spreadsheet by make_fixtures.py with Python's zipfile):
// questions, kinds, chapters, answers and looks; errors that name their place; no bank on error.
#include "bank/bankinspect.h"
#include "bank/import/giftimport.h"
#include "bank/import/importer.h"
#include "bank/import/sheetimport.h"
#include "bank/import/templateimport.h"
#include "base/gbk.h"
#include "stats/workbook.h"
#include "store/datamodule.h"
#include "store/secrets.h"
#include "store/sqlengine.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <quazip.h>
#include <quazipfile.h>

namespace {

using namespace sj::authoring;
using sjtest::readFile;
using sjtest::writeFile;

QString fixture(const char* name) {
    // SOURCE_DIR is compiled in, so fixtures are read from the source tree whatever the working
    // folder; the name is taken as UTF-8.
    return QStringLiteral(SOURCE_DIR "/tests/tools/importfixtures/") + QString::fromUtf8(name);
}

// One question as the bank holds it.
struct Row {
    // kind, type, chapterPath and gjz come from the txmark, tx, treedata and gjz columns; danum
    // and stps come from the columns of the same names.
    QString kind, type, chapterPath, answer, gjz;
    int danum = 0;
    int stps = 0;
};

// The main questions of a built bank in id order, with the plain answer used for grading.
QList<Row> bankRows(const QString& bank) {
    QTemporaryDir work;
    sj::Tdm1 dm(work.path());
    EXPECT_EQ(dm.connectda1(bank, sj::Secrets::get().bank, 1), sj::Tdm1::Connection::Connected);
    QList<Row> rows;
    // Only rows with glid=0 are read, and in id order so that they line up with the expected
    // lists.
    const sj::ResultSet r = dm.bank().query(
        QStringLiteral("select id,txmark,tx,treedata,gjz,danum,stps from tk where glid=0 order by id"));
    for (int i = 0; i < r.rowCount(); ++i) {
        Row row;
        row.kind = r.valueAt(i, 1).toString();
        row.type = r.valueAt(i, 2).toString();
        row.chapterPath = r.valueAt(i, 3).toString();
        row.gjz = r.valueAt(i, 4).toString();
        row.danum = r.valueAt(i, 5).toInt();
        row.stps = r.valueAt(i, 6).toInt();
        // datx is stored as a packed field of GBK bytes: DBToBytes unpacks it through a scratch
        // file "d" in the work folder, and decoding gives text such as "B" or "对".
        row.answer = sj::gbk::decode(dm.DBToBytes(QStringLiteral("select datx from tk where id=?"),
                                                  QStringLiteral("datx"),
                                                  dm.workFolder() + QStringLiteral("d"), {r.valueAt(i, 0)}));
        rows.append(row);
    }
    return rows;
}

// Imports the files into a bank in a fresh folder; the bank passes the reader's checks.
QString importedBank(const QTemporaryDir& dir, const QStringList& files, ImportOptions options = {}) {
    const QString bank = dir.filePath(QStringLiteral("data/kydata.gdb"));
    // An exception from importToPath is turned into a recorded failure and an empty path, which
    // each caller stops on with ASSERT_FALSE(bank.isEmpty()).
    try {
        importToPath(files, options, bank);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return {};
    }
    // Every imported bank must also pass checkBank, so each import test covers the reader's checks
    // as well.
    EXPECT_TRUE(checkBank(bank).ok());
    return bank;
}

TEST(ImportText, TemplateFileBecomesABank) {
    QTemporaryDir dir;
    const QString bank = importedBank(dir, {fixture("template.txt")});
    ASSERT_FALSE(bank.isEmpty());
    // Chapter paths are stored with "->" after each level, the last one included.
    const QString c1 = QStringLiteral("第一章 计算机概述->"), c2 = QStringLiteral("第二章 数据表示->");
    // The expected gjz values show the stem and options joined by spaces and cut to 30 characters:
    // "世界上第一台电子计算机诞生于哪一年？" is 18 characters and " A. 1936年 B." adds 12. Shorter stems are kept
    // whole. danum is 4, 2 and 0 for choice, judgement and fill-in questions, and stps is 1 to 4
    // by type.
    const QList<Row> expected = {
        {"单选", "单项选择题", c1, "B", "世界上第一台电子计算机诞生于哪一年？ A. 1936年 B.", 4, 1},
        {"单选", "单项选择题", c1, "C", "下列设备中属于输出设备的是（ ）。 A. 键盘 B. 鼠标 ", 4, 1},
        {"多选", "多项选择题", c1, "ABD", "下列属于计算机硬件的有（ ）。 A. CPU B. 内存 C", 4, 2},
        {"判断", "判断题", c2, "对", "二进制数 101 等于十进制数 5。", 2, 3},
        {"判断", "判断题", c2, "错", "1 KB 等于 1000 字节。", 2, 3},
        {"填空", "填空题", c2, "位", "计算机中最小的数据单位是____。", 0, 4},
        {"填空", "填空题", c2, "内存条", "下图所示的部件是____。", 0, 4},
    };
    const QList<Row> rows = bankRows(bank);
    ASSERT_EQ(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(rows[i].kind, expected[i].kind);
        EXPECT_EQ(rows[i].type, expected[i].type);
        EXPECT_EQ(rows[i].chapterPath, expected[i].chapterPath);
        EXPECT_EQ(rows[i].answer, expected[i].answer);
        EXPECT_EQ(rows[i].gjz.toStdString(), expected[i].gjz.toStdString());
        EXPECT_EQ(rows[i].danum, expected[i].danum);
        EXPECT_EQ(rows[i].stps, expected[i].stps);
    }

    // Explanation, difficulty and score of the first question; the picture goes into the page's folder.
    ImportLog log;
    // The file is read again without building a bank to see fields that the tk rows above do not
    // show.
    const QList<ImportedQuestion> qs = importTextFile(fixture("template.txt"), log);
    ASSERT_TRUE(log.ok()) << log.problems().value(0).text().toStdString();
    ASSERT_EQ(qs.size(), 7);
    EXPECT_EQ(qs[0].explanation.text, QStringLiteral("ENIAC 于1946年在美国诞生。"));
    // checkQuestion gives a result that tests false when the question is rejected; difficulty,
    // score and coefficient are only available through it.
    const auto first = checkQuestion(qs[0], log);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->difficulty, QStringLiteral("易"));
    EXPECT_DOUBLE_EQ(first->score, 2);
    const auto third = checkQuestion(qs[2], log);
    ASSERT_TRUE(third);
    EXPECT_DOUBLE_EQ(third->coefficient, 0.6);
    // The seventh question holds the one picture, and its stem HTML refers to it by bare file
    // name.
    EXPECT_EQ(qs[6].pictures.size(), 1);
    EXPECT_TRUE(qs[6].stem.html.contains(QStringLiteral("<img src=\"chip.png\">")));
}

// The same text in each encoding the template comes in gives the same questions.
TEST(ImportText, EncodingsAreDetected) {
    const QString text =
        QStringLiteral("一、判断题\n1．地球绕太阳转。\n答案：对\n2、月亮会发光。\n答案：×\n");
    // The inputs are UTF-8, UTF-8 with a byte-order mark, GBK, and GBK with CRLF line ends; all
    // four must give the same two questions.
    const QList<QByteArray> encodings = {text.toUtf8(), "\xEF\xBB\xBF" + text.toUtf8(), sj::gbk::encode(text),
                                         sj::gbk::encode(text).replace("\n", "\r\n")};
    for (const QByteArray& bytes : encodings) {
        ImportLog log;
        const QList<ImportedQuestion> qs =
            importTextBytes(bytes, QStringLiteral("t.txt"), QDir::tempPath(), log);
        ASSERT_TRUE(log.ok());
        ASSERT_EQ(qs.size(), 2);
        EXPECT_EQ(qs[0].stem.text, QStringLiteral("地球绕太阳转。"));
        // "×" is turned into the answer "错" by checkQuestion.
        EXPECT_EQ(checkQuestion(qs[1], log)->answer, QStringLiteral("错"));
    }
}

// Every rejected question names its file, its place and the reason.
TEST(ImportText, ProblemsNameThePlace) {
    struct Case {
        const char* text;
        const char* problem;
    };
    const Case cases[] = {
        {"1. 题目一\nA. 甲\nB. 乙\n答案：A\n\n12. 没有答案的题\nA. 甲\nB. 乙\n",
         "t.txt 第6行（第12题）：缺少答案"},
        {"3. 题\nA. a\nB. b\nC. c\nD. d\n答案：E\n", "t.txt 第6行（第3题）：答案 E 不在选项 A–D 中"},
        {"一、单项选择题\n1. 题\nA. a\nB. b\n答案：AB\n", "t.txt 第5行（第1题）：单选题只能有一个答案"},
        {"判断题\n1. 题\n答案：也许\n", "t.txt 第3行（第1题）：判断题的答案应为对或错"},
        {"1. 题\nA. a\n答案：A\n", "t.txt 第1行（第1题）：选择题至少要有两个选项"},
        {"1. 题\n答案：文字\n难度：非常\n",
         "t.txt 第1行（第1题）：难度应为易、中、难、很难或 0.1 到 0.9 的系数"},
        {"1. 看图\n[图片:nowhere.png]\n答案：文字\n", "t.txt 第2行：找不到图片 nowhere.png"},
        {"答案：A\n", "t.txt 第1行：“答案：A”不属于任何试题"},
        {"1.\n答案：A\n", "t.txt 第1行（第1题）：缺少题干"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ImportLog log;
        for (const ImportedQuestion& q :
             importTextBytes(QByteArray(c.text), QStringLiteral("t.txt"), QDir::tempPath(), log))
            checkQuestion(q, log);
        ASSERT_EQ(log.problems().size(), 1);
        EXPECT_EQ(log.problems()[0].text(), QString::fromUtf8(c.problem));
    }
}

// A file with a question that lacks its answer is refused whole: no bank, no source, no scrap beside it.
TEST(ImportText, RefusedImportWritesNothingUnlessSkipBad) {
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in/题库.txt"));
    writeFile(source, QStringLiteral("1. 好题\n答案：对\n\n2. 坏题\nA. 甲\nB. 乙\n").toUtf8());
    // Both a bank target and a source target are tried, and each must be refused the same way.
    for (const char* out : {"out/kydata.gdb", "out/bank.yaml"}) {
        SCOPED_TRACE(out);
        try {
            importToPath({source}, {}, dir.filePath(QString::fromUtf8(out)));
            ADD_FAILURE() << "the import was not refused";
        } catch (const SourceError& e) {
            const QString message = QString::fromUtf8(e.what());
            // The message only has to start with the first problem and its newline; further text
            // after it is allowed.
            EXPECT_TRUE(message.startsWith(QStringLiteral("题库.txt 第4行（第2题）：缺少答案\n")))
                << e.what();
        }
        // Hidden entries are included, so not even a temporary or lock file may remain in the
        // output folder.
        EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("out")))
                        .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
    ImportOptions skip;
    skip.skipBad = true;
    // With skipBad set, the good question is built and the bad one is still reported in r.problems
    // rather than thrown.
    const ImportResult r = importToPath({source}, skip, dir.filePath(QStringLiteral("out/kydata.gdb")));
    EXPECT_EQ(r.questionCount, 1);
    ASSERT_EQ(r.problems.size(), 1);
    EXPECT_EQ(r.problems[0].text(), QStringLiteral("题库.txt 第4行（第2题）：缺少答案"));
    EXPECT_EQ(bankRows(dir.filePath(QStringLiteral("out/kydata.gdb"))).size(), 1);
}

TEST(ImportDocx, ParagraphsWithLooksAndPictures) {
    QTemporaryDir dir;
    const QString bank = importedBank(dir, {fixture("template.docx")});
    ASSERT_FALSE(bank.isEmpty());
    const QList<Row> rows = bankRows(bank);
    ASSERT_EQ(rows.size(), 4);
    const QStringList kinds = {"单选", "多选", "判断", "填空"}, answers = {"B", "AC", "对", "蓝色"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i].kind, kinds[i]);
        EXPECT_EQ(rows[i].answer, answers[i]);
    }
    EXPECT_EQ(rows[0].chapterPath, QStringLiteral("第一章 化学基础->"));
    EXPECT_EQ(rows[3].chapterPath, QStringLiteral("第二章 数学->"));

    // Looks and the picture reach the bank's HTML contents.
    QTemporaryDir work;
    sj::Tdm1 dm(work.path());
    ASSERT_EQ(dm.connectda1(bank, sj::Secrets::get().bank, 1), sj::Tdm1::Connection::Connected);
    // Each field is unpacked into its own folder, for example "tm1/x", and the path DBToDisk
    // returns is kept for finding companion files.
    auto page = [&](int id, const char* field, QString* path = nullptr) {
        const QString p =
            dm.DBToDisk(QStringLiteral("select %1 from tk where id=?").arg(QString::fromLatin1(field)),
                        QString::fromLatin1(field),
                        work.filePath(QStringLiteral("%1%2/x").arg(field).arg(id)), {id})
                .path;
        if (path) *path = p;
        return QString::fromUtf8(readFile(p));
    };
    const QString q1 = page(1, "tm");
    EXPECT_TRUE(q1.contains(QStringLiteral("H<sub>2</sub>O，其中<b>氢</b>元素"))) << q1.toStdString();
    EXPECT_TRUE(page(1, "zs").contains(QStringLiteral("<u>氢原子</u>")));
    EXPECT_TRUE(page(3, "tm").contains(QStringLiteral("10<sup>2</sup> 等于 100。")));
    QString q4Path;
    const QString q4 = page(4, "tm", &q4Path);
    // The picture is expected in a q00004.files folder beside the unpacked page of question 4,
    // with bytes equal to the chip.png fixture.
    EXPECT_TRUE(q4.contains(QStringLiteral("<img src=\"q00004.files/image1.png\">"))) << q4.toStdString();
    EXPECT_EQ(readFile(QFileInfo(q4Path).absolutePath() + QStringLiteral("/q00004.files/image1.png")),
              readFile(fixture("chip.png")));
}

// Numbers, letters and headings written by Word's automatic lists (not typed): the labels are counted as
// Word shows them, across paragraph styles, list instances that start again, and levels that never restart.
TEST(ImportDocx, AutomaticListNumbering) {
    ImportLog log;
    // ImportFormat::Unknown leaves the choice of reader to readQuestionFile.
    const QList<ImportedQuestion> qs = readQuestionFile(fixture("numbered.docx"), ImportFormat::Unknown, log);
    ASSERT_TRUE(log.ok()) << log.problems().value(0).text().toStdString();
    ASSERT_EQ(qs.size(), 4);
    struct Expected {
        const char *chapter, *kind, *stem, *answer;
        QStringList options;
    };
    const Expected expected[] = {
        {"第一章 化学基础", "单选", "水的化学式是（ ）。", "B", {"HO", "H2O", "O2"}},
        {"第一章 化学基础", "单选", "下列气体中最轻的是（ ）。", "A", {"氢气", "氧气"}},
        {"第一章 化学基础", "判断", "水在标准大气压下 100 度沸腾。", "对", {}},
        {"第二章 数学", "填空", "一打是____个。", "12", {}},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The chapter comes from the list heading, as one level only.
        EXPECT_EQ(qs[i].chapter, QStringList{QString::fromUtf8(expected[i].chapter)});
        EXPECT_EQ(qs[i].kind, QString::fromUtf8(expected[i].kind));
        EXPECT_EQ(qs[i].stem.text.trimmed(), QString::fromUtf8(expected[i].stem));
        EXPECT_EQ(qs[i].answer, QString::fromUtf8(expected[i].answer));
        QStringList options;
        for (const ImportedText& o : qs[i].options)
            options << o.text.trimmed();
        EXPECT_EQ(options, expected[i].options);
    }
    // The stems count on across headings: the fourth question is "4." (its place names it).
    EXPECT_TRUE(qs[3].place.contains(QStringLiteral("第4题"))) << qs[3].place.toStdString();

    // A lettered list that a document starts at two thousand million reads as a number, not as a string of
    // that many letters.
    QTemporaryDir dir;
    const QString doc = dir.filePath(QStringLiteral("huge.docx"));
    {
        QuaZip zip(doc);
        ASSERT_TRUE(zip.open(QuaZip::mdCreate));
        // ASSERT_TRUE inside the lambda only returns from the lambda, which is allowed because it
        // returns void.
        const auto put = [&](const char* name, const QByteArray& bytes) {
            QuaZipFile f(&zip);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(name))));
            f.write(bytes);
            f.close();
        };
        const QByteArray w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
        // The second paragraph is a level-0 item of list 1; the first and third paragraphs are
        // typed text holding the stem and the answer.
        put("word/document.xml",
            "<w:document " + w +
                "><w:body><w:p><w:r><w:t>1. 一打是几个？</w:t></w:r></w:p>"
                "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>"
                "<w:r><w:t>十二</w:t></w:r></w:p><w:p><w:r><w:t>答案：A</w:t></w:r></w:p></w:body></"
                "w:document>");
        // List 1 uses abstract definition 1, which starts at 2000000000 with upperLetter numbering
        // and the label text "%1.".
        put("word/numbering.xml",
            "<w:numbering " + w +
                "><w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\">"
                "<w:start w:val=\"2000000000\"/><w:numFmt w:val=\"upperLetter\"/><w:lvlText w:val=\"%1.\"/>"
                "</w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId "
                "w:val=\"1\"/></w:num></w:numbering>");
        zip.close();
        ASSERT_EQ(zip.getZipError(), 0);
    }
    ImportLog hugeLog;
    const QList<ImportedQuestion> huge = readQuestionFile(doc, ImportFormat::Unknown, hugeLog);
    ASSERT_EQ(huge.size(), 1);
    // The size limit of 100 proves the label was not expanded into a long run of letters.
    EXPECT_LT(huge[0].stem.text.size(), 100);
    // The label is expected as the number itself followed by the paragraph text, inside the stem.
    EXPECT_TRUE(huge[0].stem.text.contains(QStringLiteral("2000000000. 十二")))
        << huge[0].stem.text.toStdString();
}

// The spreadsheet: .xlsx from the fixture, .xls written with the project's workbook writer from the same
// table; both give the same questions.
TEST(ImportSheet, HeaderRowNamesTheColumns) {
    ImportLog log;
    QList<ImportedQuestion> fromXlsx =
        readQuestionFile(fixture("questions.xlsx"), ImportFormat::Unknown, log);
    ASSERT_TRUE(log.ok()) << log.problems().value(0).text().toStdString();
    ASSERT_EQ(fromXlsx.size(), 5);

    // The same table as a binary workbook, cells written as the common programs do (numbers as numbers).
    const QList<QStringList> table = {
        {"题型", "题干", "选项A", "选项B", "选项C", "选项D", "答案", "解析", "难度", "分值", "章节"},
        {"单选", "我国的首都是", "上海", "北京", "广州", "深圳", "B", "北京是首都。", "易", "2",
         "第一章 地理/第一节 城市"},
        {"多选", "下列属于长江流经的省份有", "四川", "湖北", "山东", "江苏", "ABD", "", "中", "3",
         "第一章 地理/第一节 城市"},
        {"判断", "黄河是中国最长的河流。", "", "", "", "", "错", "长江最长。", "", "1",
         "第一章 地理/第二节 河流"},
        {"填空", "珠穆朗玛峰位于____山脉。", "", "", "", "", "喜马拉雅", "", "难", "2",
         "第一章 地理/第二节 河流"},
        {"简答", "简述季风的成因。", "", "", "", "", "海陆热力性质差异。", "", "", "5", "第二章 气候"}};
    sj::xls::Workbook book;
    book.sheets.append(sj::xls::Sheet(QStringLiteral("题库")));
    for (int r = 0; r < table.size(); ++r)
        for (int c = 0; c < table[r].size(); ++c) {
            // A cell that parses as a number is written as a number (score "2" becomes 2.0), other
            // non-empty text is written as text, and empty cells are left unset, as the comment
            // above describes.
            bool number = false;
            const double v = table[r][c].toDouble(&number);
            if (number)
                book.sheets[0].setNumber(r, c, v);
            else if (!table[r][c].isEmpty())
                book.sheets[0].setText(r, c, table[r][c]);
        }
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("questions.xls")), book.toFile());
    const QList<ImportedQuestion> fromXls =
        readQuestionFile(dir.filePath(QStringLiteral("questions.xls")), ImportFormat::Unknown, log);
    ASSERT_TRUE(log.ok()) << log.problems().value(0).text().toStdString();
    ASSERT_EQ(fromXls.size(), 5);

    const QStringList kinds = {"单选", "多选", "判断", "填空", "简答"},
                      answers = {"B", "ABD", "错", "喜马拉雅", "海陆热力性质差异。"};
    // The chapter column is split on "/" into one entry per level.
    const QList<QStringList> chapters = {{"第一章 地理", "第一节 城市"},
                                         {"第一章 地理", "第一节 城市"},
                                         {"第一章 地理", "第二节 河流"},
                                         {"第一章 地理", "第二节 河流"},
                                         {"第二章 气候"}};
    for (const QList<ImportedQuestion>* qs :
         std::initializer_list<const QList<ImportedQuestion>*>{&fromXlsx, &fromXls})
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            const auto c = checkQuestion((*qs)[i], log);
            ASSERT_TRUE(c);
            EXPECT_EQ(c->kind, kinds[i]);
            EXPECT_EQ(c->answer, answers[i]);
            EXPECT_EQ((*qs)[i].chapter, chapters[i]);
        }
    // The score of the .xls row was written as the number 5 and must come back as 5.
    EXPECT_DOUBLE_EQ(checkQuestion(fromXls[4], log)->score, 5);
    EXPECT_EQ(fromXlsx[1].stem.text, QStringLiteral("下列属于长江流经的省份有"));
    EXPECT_EQ(fromXlsx[0].options.size(), 4);

    // A row in a bad shape names sheet and row.
    ImportLog bad;
    // English headers are accepted. importSheets logs nothing for this row even though "D" has no
    // option column; checkQuestion is not called on it here.
    importSheets(
        {{QStringLiteral("Sheet1"), {{"Question", "A", "B", "C", "Answer"}, {"题", "甲", "乙", "丙", "D"}}}},
        QStringLiteral("x.xlsx"), bad);
    EXPECT_TRUE(bad.ok());
    ImportLog noStem;
    // A header row without a 题干 column gives one problem, naming sheet Sheet1 and row 1.
    importSheets({{QStringLiteral("Sheet1"), {{"选项A", "答案"}}}}, QStringLiteral("x.xlsx"), noStem);
    ASSERT_EQ(noStem.problems().size(), 1);
    EXPECT_EQ(noStem.problems()[0].text(), QStringLiteral("x.xlsx 工作表 Sheet1 第1行：表头缺少“题干”列"));
}

TEST(ImportGift, KindsCategoriesAndFeedback) {
    QTemporaryDir dir;
    const QString bank = importedBank(dir, {fixture("questions.gift")});
    ASSERT_FALSE(bank.isEmpty());
    const QList<Row> rows = bankRows(bank);
    ASSERT_EQ(rows.size(), 6);
    const QStringList kinds = {"单选", "多选", "判断", "填空", "填空", "简答"};
    // The two fill-in answers are years, and the last question (简答) has an empty answer.
    const QStringList answers = {"A", "AB", "对", "1911", "1949", ""};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].kind, kinds[i]);
        EXPECT_EQ(rows[i].answer, answers[i]);
    }
    EXPECT_EQ(rows[0].chapterPath, QStringLiteral("历史->古代史->"));
    EXPECT_EQ(rows[2].chapterPath, QStringLiteral("历史->近代史->"));
    EXPECT_EQ(rows[3].gjz, QStringLiteral("辛亥革命发生在（ ）年。"));

    ImportLog log;
    const QList<ImportedQuestion> qs =
        importGiftText(QStringLiteral("::a:: 一 {=x ~y ####因为如此}\n\n::b:: 连线 {=甲 -> 1 =乙 -> 2}\n"),
                       QStringLiteral("g.gift"), log);
    ASSERT_EQ(qs.size(), 1);
    EXPECT_EQ(qs[0].explanation.text, QStringLiteral("因为如此"));
    ASSERT_EQ(log.problems().size(), 1);
    EXPECT_EQ(log.problems()[0].text(), QStringLiteral("g.gift 第3行：不支持的题型：匹配题"));
}

TEST(ImportMoodleXml, KindsAndRefusedKinds) {
    ImportLog log;
    const QList<ImportedQuestion> qs = readQuestionFile(fixture("questions.xml"), ImportFormat::Unknown, log);
    ASSERT_EQ(qs.size(), 3);
    ASSERT_EQ(log.problems().size(), 1);
    EXPECT_EQ(log.problems()[0].text().toStdString(), "questions.xml 第27行：不支持的题型：matching");
    const QStringList kinds = {"单选", "判断", "填空"}, answers = {"B", "错", "牛顿"};
    for (int i = 0; i < 3; ++i) {
        const auto c = checkQuestion(qs[i], log);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->kind, kinds[i]);
        EXPECT_EQ(c->answer, answers[i]);
        // All three questions fall in the single category 物理.
        EXPECT_EQ(qs[i].chapter, QStringList{QStringLiteral("物理")});
    }
    EXPECT_EQ(qs[0].explanation.text, QStringLiteral("约三十万千米每秒。"));
    EXPECT_EQ(qs[0].stem.text, QStringLiteral("光在真空中的速度约为"));
}

// Several files make one bank; types keep the order in which the files name them, and so the papers.
TEST(ImportFiles, SeveralFilesMakeOneBank) {
    QTemporaryDir dir;
    ImportOptions options;
    options.title = QStringLiteral("综合练习");
    options.id = QStringLiteral("MIXED01");
    const QString bank = importedBank(dir, {fixture("questions.gift"), fixture("template.txt")}, options);
    ASSERT_FALSE(bank.isEmpty());
    // 13 is the 6 questions from the GIFT file plus the 7 from the template.
    EXPECT_EQ(bankRows(bank).size(), 13);
    const QString info = bankInfo(bank);
    EXPECT_TRUE(info.contains(QStringLiteral("bank id: MIXED01\n")));
    EXPECT_TRUE(info.contains(QStringLiteral("title: 综合练习\n")));
    // Type 1 counts 3 questions: 1 from the GIFT file and 2 from the template. Because the GIFT
    // file comes first, its types take the first orders.
    EXPECT_TRUE(info.contains(QStringLiteral("  1 单项选择题 (单选): order 1, questions: 3\n")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("  5 简答题 (简答): order 5, questions: 1\n")))
        << info.toStdString();

    // An id that could not name the reader's files is refused before anything is written.
    options.id = QStringLiteral("../x");
    // importToPath throws SourceError for the id "../x", and the check below shows that no bank
    // file was created.
    EXPECT_THROW(
        importToPath({fixture("questions.gift")}, options, dir.filePath(QStringLiteral("b/kydata.gdb"))),
        SourceError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("b/kydata.gdb"))));
}

} // namespace
