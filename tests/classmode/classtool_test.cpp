// SPDX-License-Identifier: GPL-3.0-or-later
// The teacher's tool as a teacher runs it: a class made, students added, the class file written, and the
// report of a grading, in the terminal and as a workbook.
#include "classmode/classfile.h"
#include "classmode/classserver.h"
#include "classmode/outbox.h"
#include "pgserver.h"
#include "sendingfixture.h"
#include "stats/workbook.h"
#include "testsupport.h"

#include <QProcess>
#include <QUuid>

using namespace sj;

namespace {

struct ToolRun {
    // -1 also stands for a run that did not end with a normal exit.
    int code = -1;
    QString out, err;
};

ToolRun tool(const QStringList& args) {
    QProcess p;
    p.start(CLASS_TOOL, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

TEST(ClassToolTest, HelpAnswersAndAWrongCallShowsTheUsage) {
    const ToolRun help = tool({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* command : {"init", "add-students", "class-file", "report"})
        EXPECT_TRUE(help.out.contains(command)) << command;
    const ToolRun wrong = tool({"report", "--by", "colour"});
    // A usage error exits with 2; the chapter report without a bank below exits with 1.
    EXPECT_EQ(wrong.code, 2);
    EXPECT_TRUE(wrong.err.contains("usage"));
}

class ClassTool : public sjtest::SendingFixture {};

TEST_F(ClassTool, AClassFromInitToReport) {
    // A class of its own database: the fixture's class holds the other one.
    const QString classDb = server->createDatabase();
    const QString conninfo = server->adminConninfo(classDb);
    const QString newCode = code + "t";
    const ToolRun init = tool({"init", "--class", newCode, "--server", conninfo});
    ASSERT_EQ(init.code, 0) << init.err.toStdString();
    // The teacher's password is what follows "password: " on standard output, 12 characters long.
    const QString teacherPassword = init.out.section("password: ", 1).trimmed();
    EXPECT_EQ(teacherPassword.size(), 12);

    // Two students, a header line, a bad line and a student given twice.
    const QString csv = scratch.filePath("students.csv");
    sjtest::writeFile(csv, "学号,姓名\n301,王一\n302,王二\nbad line\n301,王一\n");
    const ToolRun add = tool({"add-students", csv, "--class", newCode, "--server", conninfo});
    ASSERT_EQ(add.code, 0) << add.err.toStdString();
    const QStringList lines = add.out.split('\n', Qt::SkipEmptyParts);
    // One header line and one line per added student; the duplicate and the bad line only go to
    // standard error.
    ASSERT_EQ(lines.size(), 3) << add.out.toStdString();
    EXPECT_TRUE(lines[1].startsWith("301,王一," + studentRole(newCode, "301") + ","));
    // The bad line is reported by file and line number.
    EXPECT_TRUE(add.err.contains("students.csv:4"));
    EXPECT_TRUE(add.err.contains("already"));
    // The fourth comma-separated field onward of 301's line is the password the student uses
    // first.
    const QString password301 = lines[1].section(',', 3);

    const QString ini = scratch.filePath("class.ini");
    const ToolRun made =
        tool({"class-file", "-o", ini, "--class", newCode, "--host", "localhost", "--port",
              QString::number(server->port()), "--database", classDb, "--ca", server->caFile()});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const auto classFile = ClassFile::read(ini);
    ASSERT_TRUE(classFile);

    // The student's grading, through the class file and the first password.
    PgConnection student;
    student.open(classConnection(*classFile, server->caFile(), studentRole(newCode, "301"), password301));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // sampleGrading(3) with salt 0: question 1000 is wrong (0 % 3 == 0), 1001 and 1002 are right,
    // so the score is 2 of 3.
    classserver::send(student, {{1, id, outbox::payload(sjtest::sampleGrading(3), id)}});

    // The teacher connects with full certificate checking against the class authority.
    const QString teacherInfo =
        QString("host=localhost port=%1 dbname=%2 user=%3 password=%4 sslmode=verify-full "
                "sslrootcert=%5")
            .arg(server->port())
            .arg(classDb, teacherRole(newCode), teacherPassword, server->caFile());
    const QString xls = scratch.filePath("report.xls");
    const ToolRun byStudent = tool({"report", "--server", teacherInfo, "--xls", xls});
    ASSERT_EQ(byStudent.code, 0) << byStudent.err.toStdString();
    // 301 sent one grading and reads 1 and 2 in the third and fourth columns; 302 sent nothing and
    // reads 0 and 0.
    EXPECT_TRUE(byStudent.out.contains("301\t王一\t1\t2\t")) << byStudent.out.toStdString();
    EXPECT_TRUE(byStudent.out.contains("302\t王二\t0\t0\t")) << byStudent.out.toStdString();
    const auto book = xls::Workbook::read(sjtest::readFile(xls));
    ASSERT_TRUE(book);
    // Row 1 is the first row after the header row.
    EXPECT_EQ(book->sheets[0].cell(1, 1).text, "王一");
    EXPECT_EQ(book->sheets[0].cell(1, 2).number, 1);

    const ToolRun byQuestion = tool({"report", "--by", "question", "--server", teacherInfo});
    ASSERT_EQ(byQuestion.code, 0) << byQuestion.err.toStdString();
    EXPECT_TRUE(byQuestion.out.split('\n').value(1).startsWith("1000\t1\t1\t1\t0.0"))
        << byQuestion.out.toStdString();
    const ToolRun chapterNeedsBank = tool({"report", "--by", "chapter", "--server", teacherInfo});
    EXPECT_EQ(chapterNeedsBank.code, 1);
    EXPECT_TRUE(chapterNeedsBank.err.contains("--bank"));
}

} // namespace
