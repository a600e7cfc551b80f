// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small bank with two top-level chapters, an answer sheet, and fakes for the window side.
#include "assembly/assembler.h"
#include "recordingprompter.h"
#include "store/answerdbs.h"
#include "store/datamodule.h"
#include "store/secrets.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sjtest {

class RecordingHost : public sj::AssemblyHost {
public:
    bool buildPaper(const sj::WorkingSet& set) override {
        built << set;
        return true;
    }
    void setBusy(bool busy) override { busyCalls << busy; }
    void showWholePaperLayout() override { ++wholeLayouts; }
    QList<sj::WorkingSet> built;
    QList<bool> busyCalls;
    int wholeLayouts = 0;
};

// Always the same draw: 1 (takes the first questions of each stratum) or, with 0, the largest value.
class FixedRandom : public sj::RandomSource {
public:
    explicit FixedRandom(int value) : value_(value) {}
    void seed(quint64) override { ++seeds; }
    int uniform(int m) override { return value_ == 0 ? m : qMin(value_, m); }
    int seeds = 0;

private:
    int value_;
};

// Chapters: 第一章 (c1) -> 第一节 (c11), 第二节 (c12); 公共基础知识 (gg) -> 法律 (gg1).
// Main questions 00001..00006; 00005 is compound, 00006 is not completely stored. The bank sets its own
// ordering key, the same for every question, so that its order is the numbers' order.
inline const char* kAssemblyBank = R"(
bank:
  id: ASMTEST
tree:
  - text: 第一章
    key: c1
    kind: data
    children:
      - {text: 第一节, key: c11}
      - {text: 第二节, key: c12}
  - text: 公共基础知识
    key: gg
    kind: data
    children:
      - {text: 法律, key: gg1}
questions:
  - {chapter: c11, kind: 单选, number: "00001", order: 0, difficulty: 易, question: "题一'带引号", answer: A}
  - {chapter: c11, kind: 判断, number: "00002", order: 0, difficulty: 难, question: 题二, answer: 对}
  - {chapter: c12, kind: 单选, number: "00003", order: 0, difficulty: 易, question: 题三, answer: B}
  - {chapter: c12, kind: 填空, number: "00004", order: 0, question: 题四, answer: 答案}
  - chapter: gg1
    kind: 其它
    number: "00005"
    order: 0
    question: 阅读材料
    answer: 略
    subquestions:
      - {kind: 单选, question: 小题一, answer: A}
      - {kind: 单选, question: 小题二, answer: B}
  - {chapter: gg1, kind: 单选, number: "00006", order: 0, question: 题六, answer: A, stored: false}
)";

class AssemblyFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        const QString bankPath = buildFixtureBank(kAssemblyBank, tmp.path());
        ASSERT_FALSE(bankPath.isEmpty());
        work = tmp.filePath("work/");
        QDir().mkpath(work);
        dm.setWorkFolder(work);
        dm.bankPath = bankPath;
        ASSERT_EQ(dm.openBank(0), 1);
        root = tmp.filePath("temp/");
        QDir().mkpath(sj::userdb::answerFolder(root));
        dm.answerPath = sj::userdb::answerPath(root, "ASMTEST");
        assembler.setRandomSource(&random);
        selectChapter("c11", "第一节", "第一章");
    }

    void selectChapter(const QString& key, const QString& text, const QString& rootName) {
        assembler.selection = sj::ChapterSelection{key, text, rootName, false, true};
    }

    qlonglong idOf(const QString& number, qlonglong parent = 0) {
        sj::ResultSet rs =
            dm.ADOConnection1.query(parent == 0 ? "select id from tk where username=? and glid=0"
                                                : "select id from tk where username=? and glid=?",
                                    parent == 0 ? QVariantList{number} : QVariantList{number, parent});
        EXPECT_EQ(rs.rowCount(), 1) << number.toStdString();
        return rs.asInt("id");
    }
    QVector<qlonglong> ids(const QStringList& numbers) {
        QVector<qlonglong> out;
        for (const QString& n : numbers)
            out << idOf(n);
        return out;
    }

    // Answer sheet rows: (tmid, tmid1, userans1 or null, anspg, ttbz).
    struct SheetRow {
        qlonglong tmid, tmid1;
        QVariant userans1;
        QString anspg, ttbz;
    };
    void writeAnswerSheet(const QList<SheetRow>& rows) {
        ASSERT_TRUE(sj::createansit(dm, dm.answerPath, sj::Secrets::get().answersDerived("ASMTEST")));
        for (const SheetRow& r : rows)
            dm.exeSql2("insert into sjda(tmid,tmid1,treeid,userans1,anspg,ttbz) values(?,?,?,?,?,?)",
                       {r.tmid, r.tmid1, QString("t"), r.userans1, r.anspg, r.ttbz});
        dm.closeConnection2();
    }

    // zjt as the last draw left it, in paper order.
    sj::ResultSet workingPaper() {
        sj::Database db;
        EXPECT_TRUE(db.open(assembler.workingPaperPath(), QString()));
        return db.query("select * from zjt order by stps,username,id");
    }

    QTemporaryDir tmp;
    QString work, root;
    sj::Tdm1 dm;
    RecordingPrompter prompter{true}; // questions answered yes
    RecordingHost host;
    FixedRandom random{1};
    sj::Assembler assembler{dm, prompter, host};
};

} // namespace sjtest
