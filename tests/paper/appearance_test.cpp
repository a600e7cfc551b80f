// SPDX-License-Identifier: GPL-3.0-or-later
// The appearance rewrites of the style sheet's .TestBody rule, on the shipped sheet and on the edge cases of
// hand-made sheets, and the [Window] keys that remember the choices.
#include "base/inifile.h"
#include "paper/appearance.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace sj;

namespace {

QStringList sheet(std::initializer_list<const char*> lines) {
    QStringList out;
    for (const char* l : lines)
        out << QString::fromUtf8(l);
    return out;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Index layout matters to every test below: .Other is 0–3, .TestBody is 4–11 with its background
// at 6, colour at 7, size at 8, family at 9 and line-height at 10, and .TestCaption is 12–16. The
// other two rules also hold color and font-family lines, so a rewrite that ignored the selector
// would visibly change them.
const QStringList kRule =
    sheet({".Other", "{", " color:#111111;", "}", ".TestBody", "{", " background-color:#EFF8FF;",
           " color:#000000;", " font-size:14px;", " font-family:宋体,serif;", " line-height: 1.8;", "}",
           ".TestCaption", "{", " color:#222222;", " font-family:黑体;", "}"});

} // namespace

// Each case edits a copy of its input and compares it with the input plus only the listed lines.
// It then repeats the edit on a variant where the brace sits on the selector line, where the edit
// must report false and touch nothing.
TEST(Appearance, RewritesChangeOnlyTheTestBodyLines) {
    struct Case {
        const char* name;
        QStringList input;
        std::function<bool(QStringList&)> edit;
        // Indices refer to the case's input list; every line not listed must come out unchanged.
        QList<QPair<int, QString>> expected; // changed lines by index
    };
    // The colour is passed as red 0x12, green 0x34, blue 0xAB and is expected back as "#1234AB".
    const ColorRef navy = colorRef(0x12, 0x34, 0xAB);
    QStringList chosen = kRule;
    chosen[6] = QStringLiteral(" background-color:#123456;");
    chosen[7] = QStringLiteral("  color:#FF0000;");
    chosen[8] = QStringLiteral(" font-size:20px;");
    chosen[9] = QStringLiteral(" font-family:楷体;");
    const QList<Case> cases = {
        {"font, 12 points written as px",
         kRule,
         [&](QStringList& l) {
             // The point size 12 is written unchanged as "12px". The colour line comes out with
             // two leading blanks, unlike the shipped single blank.
             return stylesheet::rewriteFont(l, QStringLiteral("Noto Sans CJK SC"), 12, navy);
         },
         {{7, "  color:#1234AB;"}, {8, " font-size:12px;"}, {9, " font-family:Noto Sans CJK SC;"}}},
        {"background",
         kRule,
         [&](QStringList& l) { return stylesheet::rewriteBackground(l, colorRef(255, 255, 0)); },
         {{6, " background-color:#FFFF00;"}}},
        {"defaults",
         chosen,
         [](QStringList& l) { return stylesheet::rewriteDefaults(l); },
         {{6, " background-color:#EFF8FF;"},
          {7, " color:#000000;"},
          {8, " font-size:14px;"},
          {9, " font-family:宋体,serif;"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines = c.input;
        EXPECT_TRUE(c.edit(lines));
        QStringList expected = c.input;
        for (const auto& [i, text] : c.expected)
            expected[i] = text;
        EXPECT_EQ(lines, expected); // the other rules, before and after .TestBody, keep their lines

        // With the opening brace on the .TestBody line no line is exactly ".TestBody": nothing changes.
        QStringList braced = c.input;
        // Merges the "{" line into the selector line and removes it, so every later index shifts
        // down by one and no line equals ".TestBody" any more.
        braced[4] = QStringLiteral(".TestBody {");
        braced.removeAt(5);
        const QStringList before = braced;
        EXPECT_FALSE(c.edit(braced));
        EXPECT_EQ(braced, before);
    }
}

// Rewrites must recognise the lines earlier rewrites produced, including the two-blank colour
// line. Otherwise a second change would find nothing to replace.
TEST(Appearance, RewrittenLinesAreFoundAgain) {
    QStringList lines = kRule;
    // A colour line written by a font change (two leading blanks) still holds " color:".
    ASSERT_TRUE(stylesheet::rewriteFont(lines, QStringLiteral("A"), 12, colorRef(1, 2, 3)));
    ASSERT_TRUE(stylesheet::rewriteFont(lines, QStringLiteral("B"), 16, colorRef(4, 5, 6)));
    // The second font call (4, 5, 6) replaced the first one's "#010203" on the same index rather
    // than adding a line.
    EXPECT_EQ(lines[7], QStringLiteral("  color:#040506;"));
    EXPECT_EQ(lines[8], QStringLiteral(" font-size:16px;"));
    EXPECT_EQ(lines[9], QStringLiteral(" font-family:B;"));
    // After the defaults, a background change replaces the default line again.
    ASSERT_TRUE(stylesheet::rewriteDefaults(lines));
    ASSERT_TRUE(stylesheet::rewriteBackground(lines, colorRef(0xCC, 0xEE, 0xCC)));
    EXPECT_EQ(lines[6], QStringLiteral(" background-color:#CCEECC;"));
    EXPECT_EQ(lines[7], QStringLiteral(" color:#000000;"));
}

TEST(Appearance, ShippedSheetCarriesTheDefaultsAndTakesEveryRewrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lzmain.css"));
    // Works on a copy so the shipped sheet under SOURCE_DIR is never modified. Its original bytes
    // are kept for the round trip at the end.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SOURCE_DIR "/data/HTMLPZ/lzmain.css"), path));
    const QByteArray shipped = readAll(path);

    // The shipped values are the defaults: restoring them changes nothing.
    StyleSheetFile file(path);
    // Unchanged here means the shipped .TestBody values already equal what rewriteDefaults writes.
    EXPECT_EQ(file.applyDefaults(), StyleSheetFile::Outcome::Unchanged);
    for (const char* rule :
         {"TestBody", "TestCaption", "TestStyleExplain", "TestMainTitle", "TestContent", "ShowAnswer"})
        EXPECT_TRUE(shipped.contains(QByteArray(".") + rule)) << rule;

    ASSERT_EQ(file.applyFont(QStringLiteral("楷体"), 12, colorRef(0x20, 0x30, 0x40)),
              StyleSheetFile::Outcome::Written);
    ASSERT_EQ(file.applyBackground(colorRef(0xFF, 0xF8, 0xE7)), StyleSheetFile::Outcome::Written);
    const QString text = QString::fromUtf8(readAll(path));
    // The shipped sheet uses LF line ends here, and the rewritten colour line carries two leading
    // blanks.
    EXPECT_TRUE(text.contains(QStringLiteral("\n.TestBody\n{\n background-color:#FFF8E7;\n  color:#203040;\n"
                                             " font-size:12px;\n font-family:楷体;\n")))
        << text.toStdString();
    EXPECT_EQ(file.applyDefaults(), StyleSheetFile::Outcome::Written);
    // Restoring the defaults after two rewrites must give back the shipped file byte for byte.
    EXPECT_EQ(readAll(path), shipped);
}

TEST(Appearance, SheetThatCannotBeRewrittenStaysWhole) {
    QTemporaryDir dir;
    // Missing: nothing is created.
    StyleSheetFile missing(dir.filePath(QStringLiteral("none.css")));
    // A missing sheet reports Missing without creating the file. It still has a user-facing
    // message for that outcome.
    EXPECT_EQ(missing.applyDefaults(), StyleSheetFile::Outcome::Missing);
    EXPECT_FALSE(QFile::exists(missing.path()));
    EXPECT_FALSE(missing.message(StyleSheetFile::Outcome::Missing).isEmpty());

    // A sheet reached through a link is never written through; the real file keeps its bytes.
    const QString real = dir.filePath(QStringLiteral("real.css"));
    const QByteArray gbkSheet = ".TestBody\r\n{\r\n background-color:#EFF8FF;\r\n}\r\n";
    QFile f(real);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(gbkSheet);
    f.close();
    const QString link = dir.filePath(QStringLiteral("link.css"));
    // On a symbolic link the write is refused with Failed, and the target's bytes stay exactly as
    // written.
    ASSERT_TRUE(QFile::link(real, link));
    StyleSheetFile linked(link);
    EXPECT_EQ(linked.applyBackground(colorRef(1, 1, 1)), StyleSheetFile::Outcome::Failed);
    EXPECT_EQ(readAll(real), gbkSheet);

    // The real file, written with CRLF, keeps its line ends.
    StyleSheetFile plain(real);
    EXPECT_EQ(plain.applyBackground(colorRef(1, 1, 1)), StyleSheetFile::Outcome::Written);
    // Only the background value changes; the CRLF line ends of the original are kept.
    EXPECT_EQ(readAll(real), QByteArray(".TestBody\r\n{\r\n background-color:#010101;\r\n}\r\n"));
}

TEST(Appearance, WindowKeysRememberTheChoices) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("data/pzini.ini"));
    // Reading from an ini that does not exist yet gives empty font name, size 11 and both colours
    // 0.
    const WindowLook fresh = WindowLook::read(ini);
    EXPECT_TRUE(fresh.fontName.isEmpty());
    EXPECT_EQ(fresh.fontSize, 11);
    EXPECT_EQ(fresh.fontColor, 0u);
    EXPECT_EQ(fresh.backgroundColor, 0u);

    ASSERT_TRUE(WindowLook::writeFont(ini, QStringLiteral("宋体"), 15, colorRef(255, 0, 0)));
    ASSERT_TRUE(WindowLook::writeBackground(ini, colorRef(0, 0, 255)));
    // colorRef(255,0,0) is stored as 255 and colorRef(0,0,255) as 16711680 (255 << 16). This shows
    // red sits in the low byte and blue in the third byte of the stored number.
    EXPECT_EQ(readinifile(ini, QStringLiteral("Window"), {}, QStringLiteral("Fontcolor")),
              QStringLiteral("255"));
    EXPECT_EQ(readinifile(ini, QStringLiteral("Window"), {}, QStringLiteral("bkcolor")),
              QStringLiteral("16711680"));
    const WindowLook w = WindowLook::read(ini);
    EXPECT_EQ(w.fontName, QStringLiteral("宋体"));
    EXPECT_EQ(w.fontSize, 15);
    // cssColor turns the stored number back into #RRGGBB, so the round trip through the ini gives
    // red and blue back.
    EXPECT_EQ(cssColor(w.fontColor), QStringLiteral("#FF0000"));
    EXPECT_EQ(cssColor(w.backgroundColor), QStringLiteral("#0000FF"));
    EXPECT_EQ(fontDescription(w.fontName, w.fontSize), QStringLiteral("宋体 大小：15 颜色..."));
}
