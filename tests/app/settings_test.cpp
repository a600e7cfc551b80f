// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/banksettings.h"
#include "app/toolbarmodel.h"
#include "base/gbk.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

namespace {

// This fixture lays out a bank folder inside a temporary directory; writeIni stores text as GBK
// bytes under data/.
class ToolbarTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder() const { return dir.path() + "/"; }
    void writeIni(const QString& name, const QString& text) {
        sjtest::writeFile(folder() + "data/" + name, gbk::encode(text));
    }
    // Lists the keys of the buttons packed onto the bar, in packing order; hidden buttons are left
    // out.
    static QStringList visibleKeys(const ToolbarModel& m) {
        QStringList keys;
        for (const auto& b : m.packed())
            keys << b.key;
        return keys;
    }
};

} // namespace

TEST_F(ToolbarTest, DefaultsWithoutSettingsOrPictures) {
    const ToolbarModel m = ToolbarModel::load(folder());
    // Ten buttons exist, but only nine are packed, because Help stays hidden without a help file.
    ASSERT_EQ(m.buttons().size(), 10);
    EXPECT_EQ(m.button(ToolButton::Statistics).caption, QString("统计"));
    EXPECT_EQ(m.button(ToolButton::Bank).caption, QString("题库"));
    EXPECT_EQ(m.button(ToolButton::Bank).objectName, "SpeedButton6");
    EXPECT_FALSE(m.button(ToolButton::Help).visible); // no help file
    EXPECT_TRUE(m.button(ToolButton::Bank).picturePath.isEmpty());
    // Packing order: favourites comes before assemble; 8 px start, 8 px gaps, 65 px buttons.
    EXPECT_EQ(visibleKeys(m),
              QStringList({"SB6", "SB7", "SB16", "SB8", "SB15", "SB17", "SB19", "SB20", "SB21"}));
    const auto packed = m.packed();
    // Buttons are 65 px wide with 8 px gaps, so each step is 73 px; the third button sits at 8 + 2
    // × 73 = 154.
    for (int i = 0; i < packed.size(); ++i)
        EXPECT_EQ(packed[i].x, 8 + i * 73) << i;
}

TEST_F(ToolbarTest, VisibilityCaptionsAndHelpFile) {
    struct Case {
        const char* name;
        QString pzini2;
        bool helpInData;
        bool tkdgml;
        QStringList visible;
    } cases[] = {
        {"SB6 hides bank and outline",
         "[Visible]\r\nSB6=0\r\nSB7=1\r\n",
         false,
         false,
         {"SB16", "SB8", "SB15", "SB17", "SB19", "SB20", "SB21"}},
        {"only 0 hides",
         "[Visible]\r\nSB8=no\r\nSB15=0\r\nSB21=0\r\n",
         true,
         false,
         {"SB6", "SB7", "SB16", "SB8", "SB17", "SB19", "SB20", "SB23"}},
        {"tkdgml hides both", "", false, true, {"SB16", "SB8", "SB15", "SB17", "SB19", "SB20", "SB21"}},
    };
    // Each row uses its own temporary folder instead of the fixture's, so a help file written for
    // one row cannot show Help in the next.
    for (const Case& c : cases) {
        QTemporaryDir d;
        const QString f = d.path() + "/";
        sjtest::writeFile(f + "data/pzini2.ini", gbk::encode(c.pzini2));
        // In the second row the help file sits under data/, and SB23 is then packed last.
        if (c.helpInData) sjtest::writeFile(f + "data/testhelp.chm", "x");
        const ToolbarModel m = ToolbarModel::load(f, c.tkdgml);
        EXPECT_EQ(visibleKeys(m), c.visible) << c.name;
        // Hidden leading buttons close up the gap, so the first visible button still starts at 8.
        EXPECT_EQ(m.packed().first().x, 8) << c.name;
    }
}

TEST_F(ToolbarTest, CaptionsAndPictures) {
    writeIni("pzini2.ini", "[Caption]\r\nSB8=练习\r\nSB17=温习\r\n");
    sjtest::writeFile(folder() + "testhelp.chm", "x");
    // The Assemble button finds its picture as 组卷.bmp, even though its caption is now 练习.
    sjtest::writeFile(folder() + "data/lztb/组卷.bmp", "BM");
    sjtest::writeFile(folder() + "data/lztb/温习.bmp", "BM");
    ToolbarModel m = ToolbarModel::load(folder());
    EXPECT_EQ(m.button(ToolButton::Assemble).caption, QString("练习"));
    EXPECT_EQ(m.button(ToolButton::Assemble).picturePath, folder() + "data/lztb/组卷.bmp");
    EXPECT_EQ(m.button(ToolButton::Statistics).caption, QString("温习"));
    // Without "统计.bmp" the designed picture stays; with it, it replaces the designed one.
    EXPECT_EQ(m.button(ToolButton::Statistics).picturePath, folder() + "data/lztb/温习.bmp");
    sjtest::writeFile(folder() + "data/lztb/统计.bmp", "BM");
    // Loading again picks up the newly written file: once 统计.bmp exists, it wins over 温习.bmp.
    m = ToolbarModel::load(folder());
    EXPECT_EQ(m.button(ToolButton::Statistics).picturePath, folder() + "data/lztb/统计.bmp");
    // A testhelp.chm in the bank folder itself shows Help, just as one under data/ did in the
    // other test.
    EXPECT_TRUE(m.button(ToolButton::Help).visible);
}

TEST(BankSettings, DefaultsAndValues) {
    QTemporaryDir dir;
    const QString ini = dir.path() + "/softpz.ini";
    // With no settings file, every value is a default.
    BankSettings s = BankSettings::read(ini, "B1");
    EXPECT_FALSE(s.printButton);
    EXPECT_FALSE(s.hideBankAndOutline);
    EXPECT_FALSE(s.hideAnswerLinks);
    EXPECT_EQ(s.contacts.tel, "88888888");
    EXPECT_EQ(s.contacts.qq, "88888888");
    EXPECT_EQ(s.contacts.email, "");
    EXPECT_EQ(s.contacts.mainWeb, maker::kSite);
    EXPECT_TRUE(s.announcementUrl.isEmpty());

    sjtest::writeFile(
        ini, gbk::encode(
                 "[softinfo]\r\nprint=2\r\ntkdgml=1\r\nshowda=x\r\nshowhao=1\r\n"
                 "qq=123\r\nemail=a@b\r\nmainweb=https://bank.example/\r\n[softpz]\r\ngeterror=http://e/\r\n"
                 "[mainweb]\r\nB1=http://news/\r\n"));
    s = BankSettings::read(ini, "B1");
    EXPECT_FALSE(s.printButton); // only "1" shows it
    EXPECT_TRUE(s.hideBankAndOutline);
    // showda=x is not a number, yet it still hides the answer links.
    EXPECT_TRUE(s.hideAnswerLinks);
    EXPECT_TRUE(s.numberQuestions);
    EXPECT_EQ(s.contacts.qq, "123");
    EXPECT_EQ(s.contacts.email, "a@b");
    EXPECT_EQ(s.contacts.mainWeb, "https://bank.example/");
    // tel is absent from the file, so its default stays.
    EXPECT_EQ(s.contacts.tel, "88888888");
    EXPECT_EQ(s.errorReportUrl, "http://e/");
    // The announcement URL is read from [mainweb] under the bank id "B1".
    EXPECT_EQ(s.announcementUrl, "http://news/");

    // pzini.ini was never written, so both values are defaults.
    const LayoutSettings l = LayoutSettings::read(dir.path() + "/pzini.ini");
    EXPECT_EQ(l.fontSize, "11");
    EXPECT_EQ(l.backgroundColor, "0");
}
