// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/draftstore.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

namespace {

// Each test gets a fresh temporary folder holding one draft file, whose path pathFor derives from
// that folder and "1234". Every log line the store writes is collected in logged, so a test can
// check that success logs nothing and that each damaged file logs exactly one line.
class DraftStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QStringList logged;
    // Members are initialised in declaration order, so dir already exists when store's initializer
    // asks for dir.path(); moving store above dir would build the path from an uninitialised
    // QTemporaryDir.
    DraftStore store{DraftStore::pathFor(dir.path(), QStringLiteral("1234"))};

    void SetUp() override {
        store.log = [this](const QString& line) { logged << line; };
    }

    // Builds a draft with two questions and three inputs, with a fixed chapter and save time; only
    // title, answer and elapsed vary.
    static Draft draft(const QString& title, const QString& answer, int elapsed = 42) {
        Draft d;
        d.title = title;
        d.chapterNode = 3;
        d.questions = {QStringLiteral("11"), QStringLiteral("12")};
        // The key is derived from title and question list, so drafts with different titles are
        // separate entries and a copy with the same title replaces the original.
        d.key = draftKey(d.title, d.questions);
        d.inputs.insert(QStringLiteral("11_A"), InputState{true, true, {}});
        d.inputs.insert(QStringLiteral("11_B"), InputState{true, false, {}});
        d.inputs.insert(QStringLiteral("12_text"), InputState{true, false, answer});
        d.elapsedSeconds = elapsed;
        d.savedAt = QDateTime(QDate(2026, 12, 14), QTime(17, 30, 5));
        return d;
    }
};

} // namespace

TEST_F(DraftStoreTest, WrittenAndReadBackNewestFirst) {
    EXPECT_FALSE(store.newest());
    const Draft a = draft("第一章", "多行\n答案 \"引号\" </script>");
    const Draft b = draft("第二章", "b");
    ASSERT_TRUE(store.put(a));
    ASSERT_TRUE(store.put(b));
    EXPECT_EQ(store.find(a.key), a);
    EXPECT_EQ(store.newest(), b);
    // Written again, a draft replaces its old version and becomes the newest.
    Draft a2 = a;
    a2.elapsedSeconds = 99;
    ASSERT_TRUE(store.put(a2));
    EXPECT_EQ(store.all().size(), 2);
    EXPECT_EQ(store.newest(), a2);
    // Graded: the draft ends; the last one gone, the file goes.
    ASSERT_TRUE(store.remove(a.key));
    EXPECT_FALSE(store.find(a.key));
    ASSERT_TRUE(store.remove(b.key));
    EXPECT_FALSE(QFile::exists(store.path()));
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_EQ(QFile(DraftStore::pathFor(dir.path(), "1234")).permissions() & QFileDevice::ReadOther, 0);
}

// kMaxDrafts + 3 puts with titles "0" to "kMaxDrafts + 2": the three oldest are dropped, and all()
// lists newest first, so its first title is the last one written.
TEST_F(DraftStoreTest, KeepsTheLastPapersOnly) {
    for (int i = 0; i < DraftStore::kMaxDrafts + 3; ++i)
        ASSERT_TRUE(store.put(draft(QString::number(i), "x")));
    const QVector<Draft> all = store.all();
    ASSERT_EQ(all.size(), DraftStore::kMaxDrafts);
    EXPECT_EQ(all.first().title, QString::number(DraftStore::kMaxDrafts + 2));
}

TEST_F(DraftStoreTest, DamagedFileIgnoredWithALogLine) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut short", R"({"format":1,"drafts":[{"key":"k","title")"},
        {"not JSON", "\x01\xff garbage"},
        {"other format", R"({"format":7,"drafts":[]})"},
        {"wrong field", R"({"format":1,"drafts":[{"key":"k","title":"t","chapter":-1,"questions":[1],)"
                        R"("inputs":{},"elapsed":3}]})"},
        {"negative clock", R"({"format":1,"drafts":[{"key":"k","title":"t","chapter":-1,"questions":[],)"
                           R"("inputs":{},"elapsed":-3}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so that the expected single log line belongs to this damaged file
        // alone.
        logged.clear();
        sjtest::writeFile(store.path(), c.bytes);
        EXPECT_TRUE(store.all().isEmpty());
        EXPECT_EQ(logged.size(), 1);
        // A new draft replaces the damaged file.
        ASSERT_TRUE(store.put(draft("新", "n")));
        EXPECT_EQ(store.all().size(), 1);
    }
}

TEST_F(DraftStoreTest, CrashDuringAWriteLeavesTheLastWholeDraft) {
    const Draft kept = draft("第一章", "kept");
    ASSERT_TRUE(store.put(kept));
    // What a write cut off by a crash leaves: the start of the new file under a temporary name beside it.
    const QByteArray whole = sjtest::readFile(store.path());
    // Half of a valid file under a ".tmp-crashed" name beside the real path; newest() must still
    // read the real file and ignore this sibling.
    sjtest::writeFile(store.path() + ".tmp-crashed", whole.left(whole.size() / 2));
    EXPECT_EQ(store.newest(), kept);
    // A write that cannot finish (the target is a folder now) leaves nothing half written either.
    DraftStore blocked(dir.path() + "/blocked.json");
    blocked.log = store.log;
    // With a folder at the target path the write cannot complete: put returns false and logs, and
    // the separate store file still yields kept.
    QDir(dir.path()).mkdir("blocked.json");
    EXPECT_FALSE(blocked.put(kept));
    EXPECT_FALSE(logged.isEmpty());
    EXPECT_EQ(store.newest(), kept);
}

// The typed value contains a quote, a closing parenthesis and a comment marker; it must come out
// as a JSON string value under "v". The key check shows that draftKey keeps question boundaries,
// so {"1","2"} and {"12"} give different keys.
TEST(DraftScript, PutsValuesBackAsData) {
    QHash<QString, InputState> inputs;
    inputs.insert("7_text", InputState{true, false, "a\");alert(1);//"});
    const QString script = restoreInputsScript(inputs);
    EXPECT_TRUE(script.contains(R"("7_text":{"c":false,"v":"a\");alert(1);//"})")) << script.toStdString();
    EXPECT_NE(draftKey("t", {"1", "2"}), draftKey("t", {"12"}));
}
