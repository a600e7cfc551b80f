// SPDX-License-Identifier: GPL-3.0-or-later
// Reading answers from the page, the page scripts and their batches.
#include "answering/answerreading.h"
#include "answeringfakes.h"
#include "paper/paperpage.h"
#include "recordingprompter.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace sj;

namespace {

// Builds a stand-alone question (glid "0", xtnum 1, one point); only id, kind, stored answer and
// option count vary between tests, with four options unless danum is given.
PaperQuestion question(const QString& id, const QString& kind, const QString& answer, int danum = 4) {
    PaperQuestion q;
    q.id = id;
    q.glid = "0";
    q.txmark = kind;
    q.answerText = answer;
    q.danum = danum;
    q.xtnum = 1;
    q.fz = 1;
    return q;
}

// Table-driven: each case gets a fresh FakeView with its ticked ids and optional typed text, then
// readAnswer is fed exactly what readNow returned for inputIds of that question, as grading does.
TEST(AnswerReading, AnswersOfEveryKind) {
    struct Case {
        const char* name;
        PaperQuestion q;
        QStringList checked;
        QString typed;
        QString expected;
    };
    // The read follows option order, not tick order: ticking 7_D then 7_B reads "BD". danum 0
    // still offers four options, so 8_C is read as "C". A judgement reads the ticked button letter
    // whatever form the stored answer takes, so 9_B reads "B" whether the question stores "B" or
    // "错".
    const Case cases[] = {
        {"multi ticked D then B", question("7", "多选", "BD"), {"7_D", "7_B"}, {}, "BD"},
        {"multi nothing ticked", question("7", "多选", "BD"), {}, {}, ""},
        {"single danum 0 reads among four", question("8", "单选", "C", 0), {"8_C"}, {}, "C"},
        {"single danum 6", question("8", "单选", "F", 6), {"8_F"}, {}, "F"},
        {"judgement stored as B", question("9", "判断", "B", 0), {"9_B"}, {}, "B"},
        {"judgement stored as 错", question("9", "判断", "错", 2), {"9_B"}, {}, "B"},
        // The ticked choice, whatever the correct answer; nothing ticked reads empty.
        {"judgement 错 ticked on a 对 question", question("9", "判断", "对", 2), {"9_B"}, {}, "B"},
        {"judgement 对 ticked on a 错 question", question("9", "判断", "错", 2), {"9_A"}, {}, "A"},
        {"judgement nothing ticked", question("9", "判断", "对", 2), {}, {}, ""},
        {"text keeps leading space", question("10", "填空", "北京", 0), {}, " 北京", " 北京"},
        // A written answer over several lines is read as typed: its line breaks and blanks stay.
        {"written answer over lines",
         question("11", "简答", "甲", 0),
         {},
         "第一行\n 第二行\n",
         "第一行\n 第二行\n"},
        {"written answer of kind 其它", question("12", "其它", "甲", 0), {}, "a\r\nb", "a\r\nb"},
    };
    for (const Case& c : cases) {
        sjtest::FakeView view;
        for (const QString& id : c.checked)
            view.check(id);
        // Text is typed only when the case has some, so choice cases leave every text box
        // untouched.
        if (!c.typed.isEmpty()) view.type(c.q.id + "_text", c.typed);
        EXPECT_EQ(readAnswer(c.q, view.readNow(inputIds(c.q))), c.expected) << c.name;
    }
}

// The reader asks for exactly the inputs the page draws, also for odd option counts.
TEST(AnswerReading, ReaderAndPageAgreeOnTheOptions) {
    // Captures the id attribute of each input tag the page markup draws, in document order, so the
    // comparison below checks order as well as membership.
    const QRegularExpression inputId(QStringLiteral("<input [^>]*id=\"([^\"]+)\""));
    for (const char* kind : {"单选", "多选", "判断"}) {
        // Counts below one and above the 26 letters are included: whatever count the page draws
        // for them, the reader must ask for the same ids.
        for (int danum : {-1, 0, 2, 26, 30}) {
            const PaperQuestion q = question("5", kind, "A", danum);
            QuestionMarkup m;
            m.id = q.id;
            m.txmark = q.txmark;
            m.danum = q.danum;
            QStringList drawn;
            for (const auto& match : inputId.globalMatch(questionBlock(m, PageOptions{})))
                drawn << match.captured(1);
            EXPECT_EQ(drawn, inputIds(q)) << kind << " " << danum;
        }
    }
}

// Every text kind, one line or several, draws exactly the box the reader reads.
TEST(AnswerReading, ReaderAndPageAgreeOnTheTextBox) {
    // Text kinds may draw an input or a textarea; the id is the second capture group.
    const QRegularExpression boxId(QStringLiteral("<(input|textarea) [^>]*id=\"([^\"]+)\""));
    for (const char* kind : {"填空", "简答", "问答题", "其它"}) {
        const PaperQuestion q = question("5", kind, "x", 0);
        QuestionMarkup m;
        m.id = q.id;
        m.txmark = q.txmark;
        QStringList drawn;
        for (const auto& match : boxId.globalMatch(questionBlock(m, PageOptions{})))
            drawn << match.captured(2);
        EXPECT_EQ(drawn, inputIds(q)) << kind;
    }
}

TEST(AnswerReading, InputIdsOfAPaperAndMissingElements) {
    // Expected ids: the single with danum 0 gets four options, the judgement gets only A and B
    // despite danum 5, the 简答 gets its one text box, and the compound 其它 adds nothing.
    PaperQuestions paper{question("1", "单选", "A", 0), question("2", "判断", "对", 5),
                         question("3", "简答", "x", 0), question("4", "其它", "", 0)};
    paper[3].xtnum = 2; // compound: no inputs of its own
    EXPECT_EQ(inputIds(paper), QStringList({"1_A", "1_B", "1_C", "1_D", "2_A", "2_B", "3_text"}));

    sjtest::FakeView view;
    // With allExist off and only 1_A set, reading either the choice or the text question must
    // throw PageError instead of returning a partial answer.
    view.allExist = false;
    view.check("1_A");
    EXPECT_THROW(readAnswer(paper[0], view.readNow(inputIds(paper[0]))), PageError);
    EXPECT_THROW(readAnswer(paper[2], view.readNow(inputIds(paper[2]))), PageError);
}

TEST(AnswerReading, DocumentCheck) {
    sjtest::FakeView view;
    // The prompter answers yes to every question and records each message shown.
    sjtest::RecordingPrompter prompter{true}; // questions answered yes
    EXPECT_TRUE(documentCheck(view, prompter));
    view.loaded = false;
    // Once the page reports nothing loaded, the check fails and shows exactly one message.
    EXPECT_FALSE(documentCheck(view, prompter));
    EXPECT_EQ(prompter.messages, QStringList{"没有试卷内容！无法操作"});
}

TEST(PageScripts, TextsOfEachScript) {
    // Each script ends in CRLF so several can be joined into one batch call.
    EXPECT_EQ(markRightScript("12"), "displaypg('12_RIGHT','12_ERROR');\r\n");
    EXPECT_EQ(markWrongScript("12"), "displaypg('12_ERROR','12_RIGHT');\r\n");
    EXPECT_EQ(removeMarksScript("12"), "displaypgnone('12_ERROR','12_RIGHT');\r\n");
    // With "0" the answer script also names the id_1 and id_2 elements; with "1" or an empty value
    // those two arguments are empty strings.
    EXPECT_EQ(showAnswerScript("12", "0"), "displayall('12_RIGHTDA','12_1','12_2');\r\n");
    EXPECT_EQ(showAnswerScript("12", "1"), "displayall('12_RIGHTDA','','');\r\n");
    EXPECT_EQ(hideAnswerScript("12", "0"), "displayNone('12_RIGHTDA','12_1','12_2');\r\n");
    EXPECT_EQ(hideAnswerScript("12", ""), "displayNone('12_RIGHTDA','','');\r\n");
    // An id can never leave its string.
    EXPECT_EQ(markRightScript("1');x('"), "displaypg('1\\');x(\\'_RIGHT','1\\');x(\\'_ERROR');\r\n");
}

TEST(PageScripts, ClearScriptNamesEveryInputOnce) {
    // The 多选 with danum 2 gives 1_A and 1_B; the judgement gives only its two buttons although
    // danum defaults to 4; the 填空 gives its text box.
    PaperQuestions paper{question("1", "多选", "AB", 2), question("2", "判断", "对"),
                         question("3", "填空", "x")};
    const QString s = clearInputsScript(paper);
    EXPECT_TRUE(s.contains("var c=['1_A','1_B','2_A','2_B'],t=['3_text']")) << s.toStdString();
    EXPECT_TRUE(s.contains("checked=false")) << s.toStdString();
    EXPECT_TRUE(s.contains("value=''")) << s.toStdString();
}

TEST(PageScripts, BatchesSendManyCallsAtOnce) {
    sjtest::FakeView view;
    {
        // With a batch size of 200, a call is sent each time 200 scripts have gathered: 450 adds
        // send two full calls while the batch lives.
        ScriptBatch batch(view, 200);
        for (int i = 0; i < 450; ++i)
            batch.add(markRightScript(QString::number(i)));
        EXPECT_EQ(view.scripts.size(), 2);
    } // the rest goes when the batch ends
    // Destroying the batch sends the 50 that were still pending as a third call.
    ASSERT_EQ(view.scripts.size(), 3);
    EXPECT_EQ(view.scripts[0].count("displaypg("), 200);
    EXPECT_EQ(view.scripts[2].count("displaypg("), 50);
    // Scripts keep the order they were added in.
    EXPECT_TRUE(view.scripts[0].startsWith(markRightScript("0")));

    view.scripts.clear();
    // The third argument wraps each sent call in try/catch, as the expected text below shows.
    ScriptBatch isolated(view, 10, true);
    isolated.add(markWrongScript("5"));
    isolated.flush();
    isolated.flush(); // nothing pending: no call
    ASSERT_EQ(view.scripts.size(), 1);
    EXPECT_EQ(view.scripts[0], "try{" + markWrongScript("5") + "}catch(e){}\r\n");
}

} // namespace
