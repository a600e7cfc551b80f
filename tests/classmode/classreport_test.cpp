// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's reports with the teacher's bank: chapters shown by the names of the bank's tree (a chapter
// the bank does not know under "?"), the most missed question with its text.
#include "classmode/classreport.h"
#include "sendingfixture.h"
#include "store/secrets.h"
#include "store/sqlengine.h"
#include "testsupport.h"

#include <QUuid>

using namespace sj;

namespace {

const char* const kBank = R"(bank:
  id: REPORT01
  data_version: "1.0"
tree:
  - text: 练习题
    key: lx
    children:
      - text: 选择题
        key: lx1
      - text: 判断题
        key: lx2
questions:
  - chapter: lx1
    kind: 单选
    question: "1+1=? A. 1 B. 2"
    answer: B
  - chapter: lx2
    kind: 判断
    question: 地球是圆的
    answer: 对
)";

class ClassReport : public sjtest::SendingFixture {};

TEST_F(ClassReport, ChaptersByTheTreesNamesAndQuestionsWithTheirText) {
    const QString bankPath = sjtest::buildFixtureBank(QString::fromUtf8(kBank), scratch.filePath("bank"));
    ASSERT_FALSE(bankPath.isEmpty());
    Database bank;
    OpenOptions options;
    options.bankFile = true;
    options.readOnly = true;
    ASSERT_TRUE(bank.open(bankPath, Secrets::get().bank, options)) << bank.lastError().toStdString();

    const QHash<QString, QString> names = chapterNames(bank);
    EXPECT_EQ(names.value("lx"), "练习题");
    EXPECT_EQ(names.value("lx1"), "练习题 / 选择题");
    EXPECT_EQ(names.value("lx2"), "练习题 / 判断题");

    const ResultSet ids = bank.query("select id, jddata from tk order by id");
    ASSERT_EQ(ids.rowCount(), 2);
    const QString choice = ids.valueAt(0, 0).toString(), judge = ids.valueAt(1, 0).toString();

    // One grading: the choice question wrong, the judgement right, and a question the bank does not have.
    outbox::Grading g = sjtest::sampleGrading(0);
    g.answers = {{choice, "A", false, 1}, {judge, "对", true, 1}, {"999999", "A", true, 1}};
    g.paperKey = outbox::paperKey(g.answers);
    PgConnection student;
    student.open(this->student(1));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    classserver::send(student, {{1, id, outbox::payload(g, id)}});

    PgConnection t;
    t.open(teacher());
    const QHash<QString, QuestionInfo> info = bankQuestions(bank, report::answeredQuestions(t), names);
    EXPECT_EQ(info.value(choice).chapterName, "练习题 / 选择题");
    EXPECT_FALSE(info.contains("999999"));

    const ReportTable chapters = report::byChapter(t, info);
    QStringList shown;
    for (const QStringList& row : chapters.rows)
        shown << row.value(0) + ":" + row.value(3);
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"?:100.0", "练习题 / 判断题:100.0", "练习题 / 选择题:0.0"}));

    const ReportTable questions = report::byQuestion(t, info);
    ASSERT_FALSE(questions.rows.isEmpty());
    EXPECT_EQ(questions.rows[0].value(0), choice); // most missed first
    EXPECT_TRUE(questions.rows[0].value(5).contains("1+1")) << questions.rows[0].value(5).toStdString();

    // Without a readable tree the keys stand in.
    EXPECT_EQ(bankQuestions(bank, {judge}).value(judge).chapterName, "lx2");
}

} // namespace
