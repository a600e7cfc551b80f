// SPDX-License-Identifier: GPL-3.0-or-later
// Each chapter's progress read from a prepared answer sheet: questions on the sheet, answered, right.
#include "browse/chapterprogress.h"
#include "store/schema.h"
#include "store/sqlengine.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

TEST(ChapterProgress, ReadFromTheAnswerSheet) {
    QTemporaryDir tmp;
    Database db;
    OpenOptions o;
    o.create = true;
    ASSERT_TRUE(db.open(tmp.filePath("a.db"), "", o));
    db.execScript(schema::ddlOf(schema::answerTables()).join(";\n"));
    struct Row {
        QVariant tmid, tmid1, treeid, userans1, anspg;
    };
    const QVariant null;
    const Row rows[] = {
        {1, 0, "c1", "A", "对"},     // answered right
        {2, 0, "c1", "B", "错"},     // answered wrong
        {3, 0, "c1", "", "错"},      // graded without an answer: not answered
        {4, 0, "c1", null, null},    // shown, never graded
        {5, 0, "c1", "", ""},        // cleared
        {6, 0, "c1", "", ""},        // compound: counted through its parts
        {61, 6, "c1", "C", "对"},    //
        {62, 6, "c1", "北京", "错"}, //
        {7, 0, "c2", "A", "对"},     // another chapter, all right
        {8, 0, "c3", null, null},    // a chapter opened, nothing graded
        {9, 0, "", "A", "对"},       // rows without a chapter are nobody's
    };
    for (const Row& r : rows)
        db.exec("insert into sjda(tmid,tmid1,treeid,userans1,anspg,ttbz) values(?,?,?,?,?,'3')",
                {r.tmid, r.tmid1, r.treeid, r.userans1, r.anspg});

    const QHash<QString, ChapterProgress> progress = readChapterProgress(db);
    EXPECT_EQ(progress.size(), 3);
    EXPECT_EQ(progress.value("c1"), (ChapterProgress{7, 4, 2}));
    EXPECT_EQ(progress.value("c2"), (ChapterProgress{1, 1, 1}));
    EXPECT_EQ(progress.value("c3"), (ChapterProgress{1, 0, 0}));
    EXPECT_FALSE(progress.contains("c4"));
}

TEST(ChapterProgress, CaptionAndWords) {
    struct Case {
        ChapterProgress p;
        const char* caption;
        const char* words;
    };
    const Case cases[] = {
        {{30, 12, 10}, "12/30 · 83%", "共 30 题，已答 12 题，答对 10 题，正确率 83%"},
        {{30, 0, 0}, "0/30", "共 30 题，尚未答过"},
        {{3, 3, 0}, "3/3 · 0%", "共 3 题，已答 3 题，答对 0 题，正确率 0%"},
        {{2, 2, 2}, "2/2 · 100%", "共 2 题，已答 2 题，答对 2 题，正确率 100%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.p.caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(c.p.description(), QString::fromUtf8(c.words));
    }
}

TEST(ChapterProgress, AnUnreadableSheetIsAnError) {
    QTemporaryDir tmp;
    Database db;
    OpenOptions o;
    o.create = true;
    ASSERT_TRUE(db.open(tmp.filePath("empty.db"), "", o));
    EXPECT_THROW(readChapterProgress(db), SqlError);
}
