// SPDX-License-Identifier: GPL-3.0-or-later
// The answer sheet read once per draw answers every range exactly as the per-question statements do.
#include "assembly/answersheet.h"
#include "assembly/assembler.h"
#include "store/schema.h"
#include "store/sqlengine.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

namespace {

// The eligibility test as one or two statements per question.
bool eligibleBySql(Database& db, Range range, qlonglong id, int xtnum) {
    if (range == Range::All) return true;
    if (range == Range::NotDone && db.query("select * from  sjda where tmid=?", {id}).isEmpty()) return true;
    QVariantList params{id};
    const QString sql = eligibilitySql(range, xtnum, &params);
    return !db.query(sql, params).isEmpty();
}

// Ids close to the row count are looked up by position, others by hash: both ways give the same answers.
TEST(AnswerSheetIndex, AgreesWithThePerQuestionStatements) {
    for (const QVariant& farId : {QVariant(), QVariant(qlonglong(1) << 40), QVariant(-5)}) {
        SCOPED_TRACE(farId.isNull() ? std::string("ids near the row count") : farId.toString().toStdString());
        QTemporaryDir tmp;
        Database db;
        OpenOptions o;
        o.create = true;
        ASSERT_TRUE(db.open(tmp.filePath("a.db"), "", o));
        db.execScript(schema::ddlOf(schema::answerTables()).join(";\n"));
        struct Row {
            QVariant tmid, tmid1, userans1, anspg, ttbz;
        };
        const QVariant null;
        QList<Row> rows = {
            {1, 0, "A", "对", "1"},           // answered right
            {2, 0, "B", "错", "2"},           // answered wrong
            {3, 0, "", "", "0"},              // placed in a paper, not answered
            {4, 0, null, null, null},         // all null
            {5, 0, "", "", "3"},              // compound: its sub-questions carry the answers
            {51, 5, "A", "对", "3"},          //
            {52, 5, null, "错", "3"},         //
            {61, 6, "A", "对", "1"},          // sub-questions of a main question without its own row
            {7, 0, "A", "错", "0"},           // two rows of one question
            {7, 0, "", "对", "1"},            //
            {"9", 0, "C", "对", "3"},         // the id written as text
            {10, 0, "A", "对", "4"},          // not in the last paper
            {11, 0, " ", "对 ", "1"},         // a blank answer and a padded mark
            {"x", "y", "A", "对", "1"},       // ids no question has
            {" 12", 12.5, "A", "对", "1"},    // nor these
            {13, 0, QByteArray(), "对", "1"}, // an empty blob for an answer
        };
        if (!farId.isNull()) rows << Row{farId, 0, "A", "对", "1"} << Row{14, farId, "B", "错", "1"};
        for (const Row& r : rows)
            db.exec("insert into sjda(tmid,tmid1,userans1,anspg,ttbz) values(?,?,?,?,?)",
                    {r.tmid, r.tmid1, r.userans1, r.anspg, r.ttbz});

        AnswerSheetIndex sheet;
        sheet.load(db);
        QList<qlonglong> ids = {1, 2, 3, 4, 5, 51, 52, 6, 61, 7, 8, 9, 10, 11, 12, 13, 14, 99, -1};
        if (!farId.isNull()) ids << farId.toLongLong() << farId.toLongLong() + 1;
        for (Range range :
             {Range::All, Range::NotDone, Range::Done, Range::Right, Range::Wrong, Range::LastPaper})
            for (qlonglong id : ids)
                for (int xtnum : {0, 1, 2, 3})
                    EXPECT_EQ(sheet.eligible(range, id, xtnum), eligibleBySql(db, range, id, xtnum))
                        << rangeText(range).toStdString() << " id " << id << " xtnum " << xtnum;
    }
}

} // namespace
