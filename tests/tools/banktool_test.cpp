// SPDX-License-Identifier: GPL-3.0-or-later
// The shijuan-bank command line, run as a process, and the shipped sample bank.
#include "store/datamodule.h"
#include "store/secrets.h"
#include "store/sqlengine.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using sjtest::readFile;
using sjtest::writeFile;

struct ToolRun {
    // Stays -1 when the process did not finish or did not exit normally, so that checks on 0, 1 or
    // 2 fail instead of passing by chance.
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun runTool(const QStringList& args) {
    QProcess p;
    // BANK_TOOL is the built executable's path, supplied at compile time.
    p.start(QStringLiteral(BANK_TOOL), args);
    ToolRun r;
    // The tool gets 60000 ms; on timeout the failure is recorded and r is returned with empty
    // output.
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "shijuan-bank did not finish";
        return r;
    }
    // A crash is mapped to -1 so it cannot be confused with the tool's own exit codes 0, 1 and 2.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Both streams are decoded as UTF-8 because the tests compare Chinese text in them.
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A copy of the sample bank that a test may change.
QString sampleCopy(const QTemporaryDir& dir) {
    const QString copy = dir.path() + "/kydata.gdb";
    // QFile::copy does not overwrite, so each test passes its own fresh temporary folder.
    EXPECT_TRUE(QFile::copy(QStringLiteral(SAMPLE_BANK), copy));
    return copy;
}

TEST(BankTool, CheckPassesOnSampleAndFailsAfterOneChangedByte) {
    QTemporaryDir dir;
    const QString bank = sampleCopy(dir);
    ToolRun r = runTool({"check", bank});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // A sound bank gives exactly three lines, one per check, all ending in "ok".
    EXPECT_EQ(r.out, "checksum ok\nconsistency record ok\nbank id ok\n");

    // A byte inside the checksummed blocks, past the header.
    QFile f(bank);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(5000));
    char c = 0;
    ASSERT_TRUE(f.getChar(&c));
    // getChar moved the position on by one byte, so the file is seeked back to write over the same
    // byte.
    ASSERT_TRUE(f.seek(5000));
    // XOR with a nonzero mask always yields a different byte, so the checksum must change.
    ASSERT_TRUE(f.putChar(char(c ^ 0x5A)));
    f.close();
    r = runTool({"check", bank});
    EXPECT_EQ(r.exitCode, 1);
    // Only the first line is checked; what follows after a failed checksum is not asserted.
    EXPECT_TRUE(r.out.startsWith("checksum FAILED\n")) << r.out.toStdString();
}

TEST(BankTool, SampleRefusesAWrongPassword) {
    QTemporaryDir dir;
    const QString bank = sampleCopy(dir);
    const QByteArray before = readFile(bank);
    sj::Database db;
    sj::OpenOptions options;
    options.bankFile = true;
    // readOnly is set so that the attempt itself cannot write to the file.
    options.readOnly = true;
    EXPECT_FALSE(db.open(bank, "not-the-password", options));
    EXPECT_FALSE(db.isOpen());
    QTemporaryDir work;
    sj::Tdm1 dm(work.path());
    // connectda1 reports a refused password as 0, against 1 for a connection.
    EXPECT_EQ(dm.connectda1(bank, "not-the-password", 1), 0);
    // Neither failed open may change a single byte of the bank.
    EXPECT_EQ(readFile(bank), before);
}

// A file that cannot be read is a different failure from a bank that fails its checks (exit status 1,
// tested above): one line on standard error, nothing on standard output, exit status 2.
TEST(BankTool, CheckOfAFileThatCannotBeReadIsOneLineOnStderr) {
    QTemporaryDir dir;
    const QString unreadable = dir.path() + "/unreadable.gdb";
    writeFile(unreadable, "x");
    // Only the owner's write bit is left, so reading fails for an ordinary user.
    ASSERT_TRUE(QFile::setPermissions(unreadable, QFileDevice::WriteOwner));
    struct Case {
        QString path;
        QString cause;
    };
    const Case cases[] = {
        {"/nonexistent/kydata.gdb", "no such file"},
        {dir.path(), "not a file"},
        {unreadable, "Permission denied"},
    };
    for (const Case& c : cases) {
        // root reads a file whatever its permissions.
        if (c.path == unreadable && QFile(unreadable).open(QIODevice::ReadOnly)) continue;
        const ToolRun r = runTool({"check", c.path});
        EXPECT_EQ(r.exitCode, 2) << c.path.toStdString();
        EXPECT_EQ(r.out, QString());
        // The format is fixed: "shijuan-bank: cannot read PATH: CAUSE" followed by one newline,
        // and nothing more.
        EXPECT_EQ(r.err, QStringLiteral("shijuan-bank: cannot read %1: %2\n").arg(c.path, c.cause));
    }
}

TEST(BankTool, InfoListsBlockTreeAndTables) {
    QTemporaryDir dir;
    // 丙 has no key and 乙 only inherits no_copy through its parent's apply_to_children. The
    // expected lines show the unnamed node reported as n3 and 乙 carrying no_copy but not
    // expand_on_load.
    const QString bank = sjtest::buildFixtureBank(
        "bank: {id: INFO1, title: 信息}\n"
        "tree:\n  - text: 甲\n    key: a\n    flags: [expand_on_load]\n    apply_to_children: [no_copy]\n"
        "    children: [{text: 乙, key: b, kind: data}]\n  - text: 丙\n"
        "questions:\n  - {chapter: a, kind: 单选, question: 题, answer: A}\n",
        dir.path());
    ASSERT_FALSE(bank.isEmpty());
    const ToolRun r = runTool({"info", bank});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Each line is matched as a substring, so the order of the lines and any extra output are not
    // checked.
    for (const char* line : {"bank id: INFO1\n", "title: 信息\n", "mode: paper (1)\n", "tree (3 nodes):\n",
                             "  甲  [question a; no_copy, expand_on_load]\n", "    乙  [data b; no_copy]\n",
                             "  丙  [question n3]\n", "  tk: 1\n", "  init: 2\n", "  nldata: 0\n"})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(line))) << line << "\n" << r.out.toStdString();

    EXPECT_TRUE(r.out.contains(QString::fromUtf8("  1 单项选择题 (单选): order 1, questions: 1\n")))
        << r.out.toStdString();
    // The source declares no types, yet info lists type 6, so the types shown come from the
    // builder rather than from the source; a type without questions prints "no questions".
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("  6 问答题 (其它): no questions\n")))
        << r.out.toStdString();

    const ToolRun sample = runTool({"info", QStringLiteral(SAMPLE_BANK)});
    EXPECT_EQ(sample.exitCode, 0);
    // The sample is only checked for running cleanly and printing a tree header.
    EXPECT_TRUE(sample.out.contains("tree (")) << sample.out.toStdString();
}

// The sample bank lists its questions type by type: the main questions' ordering keys of one type form a
// range of their own, and the ranges follow the type list.
TEST(BankTool, SampleOrdersItsQuestionsByTheTypeList) {
    QTemporaryDir work;
    sj::Tdm1 dm(work.path());
    ASSERT_EQ(dm.connectda1(QStringLiteral(SAMPLE_BANK), sj::Secrets::get().bank, 1), 1);
    // selectSql returns the row count; the sample is expected to hold exactly seven types, read in
    // ps order.
    ASSERT_EQ(dm.selectSql("select tx from tx order by ps"), 7);
    QStringList types;
    for (dm.selectSql1.first(); !dm.selectSql1.eof(); dm.selectSql1.next())
        types << dm.selectSql1.asString("tx");
    // Starting at -1 lets the first type's lowest stps be 0 or more.
    qlonglong previousHigh = -1;
    for (const QString& type : types) {
        const sj::ResultSet keys = dm.ADOConnection1.query(
            "select count(*),min(stps),max(stps) from tk where glid=0 and tx=?", {type});
        ASSERT_GT(keys.valueAt(0, 0).toInt(), 0) << type.toStdString();
        // The comparison is strict, so the ranges cannot touch. If the first type spans stps 1 to
        // 10, the next must start at 11 or higher.
        EXPECT_GT(keys.valueAt(0, 1).toLongLong(), previousHigh) << type.toStdString();
        previousHigh = keys.valueAt(0, 2).toLongLong();
    }
}

TEST(BankTool, BuildReportsSourceErrorsOnStderr) {
    QTemporaryDir dir;
    // "sideways" is the bad value on the second line of the file, and the message names that line
    // as bad.yaml:2.
    writeFile(dir.path() + "/bad.yaml", "bank: {id: X}\ntree: [{text: A, kind: sideways}]\n");
    const ToolRun r = runTool({"build", dir.path() + "/bad.yaml", "-o", dir.path() + "/kydata.gdb"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("bad.yaml:2: tree[0].kind: must be question or data")) << r.err.toStdString();
    // A failed build must not leave a partial bank at the output path.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/kydata.gdb"));
}

TEST(BankTool, PackAndUnpackKeepTheCompanionFolder) {
    QTemporaryDir dir;
    writeFile(dir.path() + "/src/page.htm", "<html><img src=\"page.files/p.gif\"></html>");
    writeFile(dir.path() + "/src/page.files/p.gif", "GIF89a");
    // A nested folder inside the companion checks that unpacking rebuilds the subfolders, not just
    // the top level.
    writeFile(dir.path() + "/src/page.files/sub/q.gif", "GIF89b");
    ToolRun r = runTool({"pack", dir.path() + "/src/page.htm", "-o", dir.path() + "/page.pak"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = runTool({"unpack", dir.path() + "/page.pak", "-d", dir.path() + "/out"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Unpack prints the main file's path on standard output; trimmed removes its newline.
    const QString main = r.out.trimmed();
    // Both sides go through absoluteFilePath so that a relative or differently spelled path still
    // compares equal.
    EXPECT_EQ(QFileInfo(main).absoluteFilePath(), QFileInfo(dir.path() + "/out/page.htm").absoluteFilePath());
    EXPECT_EQ(readFile(main), readFile(dir.path() + "/src/page.htm"));
    EXPECT_EQ(readFile(dir.path() + "/out/page.files/p.gif"), "GIF89a");
    EXPECT_EQ(readFile(dir.path() + "/out/page.files/sub/q.gif"), "GIF89b");
}

TEST(BankTool, PinyinAndUsage) {
    ToolRun r = runTool({"pinyin", "中国人民"});
    EXPECT_EQ(r.exitCode, 0);
    // One capital initial per Chinese character: 中国人民 gives ZGRM.
    EXPECT_EQ(r.out, "ZGRM\n");
    r = runTool({"pinyin", "中1a"});
    // Characters that are not Chinese pass through unchanged, so "中1a" becomes "Z1a".
    EXPECT_EQ(r.out, "Z1a\n");

    const QStringList bad[] = {
        {}, {"frobnicate"}, {"build", "x.yaml"}, {"check"}, {"unpack", "f", "-o", "d"}};
    for (const QStringList& args : bad) {
        r = runTool(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("usage:"));
    }
    r = runTool({"info", "/nonexistent/kydata.gdb"});
    // For info a missing file exits with 1, whereas check uses 2 for the same cause.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("no such file"));
}

} // namespace
