// SPDX-License-Identifier: GPL-3.0-or-later
// The paper page's markup pieces, checked on the generated text.
#include "base/gbk.h"
#include "paper/paperpage.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

using namespace sj;

// Opening tag that txttohtml puts before each paragraph; the expected strings are built from it,
// so its exact spacing and order of properties matter for every case.
const QString P =
    QStringLiteral("<p style=\"line-height: 100%;margin-top: 20; margin-bottom: 20; text-indent: 20; \">");

// Each paragraph of the text is wrapped in P and a closing </p>, and &, <, > and " are escaped;
// "\r\n" and "\r\n\r\n" both end one paragraph, so "one\r\ntwo" and "one\r\n\r\ntwo" give the same
// markup.
TEST(PaperPage, TextToHtml) {
    struct Case {
        QString text;
        QString html;
    };
    const Case cases[] = {
        {"", ""},
        {"a<b & \"c\">", P + "a&lt;b &amp; &quot;c&quot;&gt;</p>"},
        // A double line break is one paragraph break.
        {"one\r\n\r\ntwo", P + "one</p>" + P + "two</p>"},
        {"one\r\ntwo", P + "one</p>" + P + "two</p>"},
        // An empty last paragraph is dropped (with the closing mark before it)...
        {"one\r\n", P + "one"},
        // ... and a leading empty one keeps a full-width blank.
        {"\r\none", P + "\u3000</p>" + P + "one</p>"},
    };
    // The input is printed on failure because two cases expect identical output and could not be
    // told apart by the expected text alone.
    for (const Case& c : cases)
        EXPECT_EQ(txttohtml(c.text), c.html) << c.text.toStdString();
}

// htmlBody returns what lies between the body tags, found without regard to case and with
// attributes on the opening tag skipped; a page missing either tag gives an empty string rather
// than the rest of the page.
TEST(PaperPage, HtmlBody) {
    struct Case {
        QString page;
        QString body;
    };
    const Case cases[] = {
        {"<html><BODY class=x><p>hi</p></Body></html>", "<p>hi</p>"},
        {"<html><p>no body</p></html>", ""},
        {"<html><body><p>unclosed", ""},
        // Cells without a table of their own get one.
        {"<body><td>x</td></body>", "<TABLE><td>x</td></TABLE>"},
        {"<body><table><tr><td>x</td></tr></table></body>", "<table><tr><td>x</td></tr></table>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(htmlBody(c.page), c.body) << c.page.toStdString();
}

// sectionNumber writes the number in Chinese numerals followed by the enumeration comma "、", as
// used in the section headings.
TEST(PaperPage, SectionNumbers) {
    EXPECT_EQ(sectionNumber(1), "一、");
    EXPECT_EQ(sectionNumber(11), "十一、");
    EXPECT_EQ(sectionNumber(14), "十四、");
    EXPECT_EQ(sectionNumber(15), "十四、"); // later sections keep the fourteenth number
    // The heading cell holds the numeral for 2 straight before the title, in the TestStyleExplain
    // cell, so heading and number agree.
    EXPECT_TRUE(sectionHeading(2, "判断题").contains("<TD class=\"TestStyleExplain\">二、判断题</TD>"));
}

// pageHead builds all markup before the questions: the GB2312 charset, the escaped title, the
// style sheet as a file URL made from its absolute path, the script functions that the question
// blocks call, the zoom cookie helpers, and the opening of the form and the zoom div; pageEnd
// closes form, body and html.
TEST(PaperPage, HeadHasScriptsTitleAndStyleSheet) {
    // The title holds '<' and '>' so the test sees it escaped both in <title> and in the caption
    // div.
    const QString head = pageHead("期中<测验>", "/opt/bank/data/HTMLPZ/lzmain.css");
    for (const char* piece :
         {"charset=gb2312", "<title>期中&lt;测验&gt;</title>", "file:///opt/bank/data/HTMLPZ/lzmain.css",
          "<body class=\"TestBody\">", "function display(y,m,n)", "function displayall(y,m,n)",
          "function displayNone(y,m,n)", "function displaypg(m,n)", "function displaypgnone(m,n)",
          "function $(s)", "function zoomInOut(contentid,how)", "function initZoom(contentid)",
          "function showCurrZoom(contentid)", "function GetCookie(name)", "function SetCookie(name,value)",
          "'zoomVal'", "<form name=\"form1\" method=\"post\"", "<div id=\"zoom\">",
          "<div id=\"lztesttitle\" class=\"TestCaption\">期中&lt;测验&gt;</div>"})
        EXPECT_TRUE(head.contains(QString::fromUtf8(piece))) << piece;
    // The closing tags are matched exactly, mixed case and newlines included.
    EXPECT_TRUE(pageEnd().contains("</Form>\n</Body>\n</HTML>"));
}

// The bank's default look of question content, before the style sheet so that the sheet overrides it.
TEST(PaperPage, ContentLookFromTheStartupBlock) {
    // Fields in order are background colour, font name, size, text colour and style flags; colours
    // are read low byte first, so 0x00336699 is written #996633 and 0x000000FF is #FF0000, and
    // flags 1|2|4|8 together give bold, italic and both decorations. With an empty font name the
    // size, colour and flags are all left out.
    const struct {
        ContentLook look;
        const char* rule;
    } cases[] = {
        {{}, "body{background-color:#FFFFFF;}"},
        {{0x00336699, "", 12, 0xff, 3}, "body{background-color:#996633;}"}, // no name: the font stays
        {{0x00FFF8EF, "楷体", 14, 0x000000FF, 1 | 2 | 4 | 8},
         "body{background-color:#EFF8FF;font-family:\"楷体\";font-size:14pt;color:#FF0000;font-weight:bold;"
         "font-style:italic;text-decoration:underline line-through;}"},
        {{0, "a\";}<x>", 0, 0, 0}, "body{background-color:#FFFFFF;font-family:\"ax\";color:#000000;}"},
    };
    // The last case shows a zero background still giving white, a zero size dropping font-size, a
    // zero colour written as #000000, and quotes, semicolons, braces and angle brackets removed
    // from the font name so it cannot end the rule.
    for (const auto& c : cases)
        EXPECT_EQ(contentLookStyle(c.look),
                  "<style type=\"text/css\">" + QString::fromUtf8(c.rule) + "</style>\n")
            << c.rule;
    // The optional third argument of pageHead places this style element in the head.
    const QString head = pageHead("T", "/b/lzmain.css", contentLookStyle({}));
    EXPECT_LT(head.indexOf("<style"), head.indexOf("lzmain.css"));
}

// Builds a question with fixed id 42 and row number 7 and short placeholder contents, so expected
// strings can name ids such as 42_A and the link marks tmbh=7&tmid=42.
QuestionMarkup markup(const QString& txmark, int danum = 0) {
    QuestionMarkup q;
    q.id = "42";
    q.rowNumber = 7;
    q.txmark = txmark;
    q.danum = danum;
    q.questionHtml = "Q";
    q.answerHtml = "ANS";
    q.explanationHtml = "WHY";
    return q;
}

// questionBlock chooses inputs by the type mark: radios for 单选 and 判断, checkboxes for 多选, a
// one-line text box for 填空, and a textarea for every other mark. Choice inputs share the name
// id_name, take ids id_A, id_B and so on, and use the letter as value.
TEST(PaperPage, InputsByKind) {
    struct Case {
        QString txmark;
        int danum;
        QStringList present;
        QStringList absent;
    };
    // With danum 0 a single choice still gets four options A to D, while danum 6 gives A to F;
    // options after the first are joined with " | ".
    const Case cases[] = {
        {"单选",
         0,
         {"type=\"radio\" id=\"42_A\" name=\"42_name\" value=\"A\"", "id=\"42_D\"",
          "<label for=\"42_D\"> D</label>"},
         {"id=\"42_E\"", "checkbox", "42_text"}},
        {"单选", 6, {"id=\"42_F\""}, {"id=\"42_G\""}},
        {"多选",
         4,
         {"type=\"checkbox\" id=\"42_B\"", " | <input type=\"checkbox\" id=\"42_C\""},
         {"radio", "id=\"42_E\""}},
        // A judgement always has exactly 对 and 错, whatever danum holds.
        {"判断",
         5,
         {"type=\"radio\" id=\"42_A\"", "> 对 | </label>", "type=\"radio\" id=\"42_B\"", "> 错 </label>"},
         {"id=\"42_C\"", "42_text"}},
        {"填空",
         4,
         {"输入答案：<input type=\"text\" size=\"80\" id=\"42_text\" name=\"42_name\">"},
         {"42_A", "textarea"}},
        // Written answers get several lines that grow with the text; the id and name stay.
        {"简答",
         0,
         {"<textarea id=\"42_text\" name=\"42_name\" rows=\"4\"", "oninput=", "</textarea>"},
         {"<input", "radio"}},
        {"其它", 0, {"<textarea id=\"42_text\""}, {"<input", "radio"}},
        {"问答题", 0, {"<textarea id=\"42_text\""}, {"<input"}},
    };
    for (const Case& c : cases) {
        // Empty PageOptions: only the inputs are checked in this test.
        const QString b = questionBlock(markup(c.txmark, c.danum), {});
        for (const QString& s : c.present)
            EXPECT_TRUE(b.contains(s)) << c.txmark.toStdString() << ": " << s.toStdString();
        for (const QString& s : c.absent)
            EXPECT_FALSE(b.contains(s)) << c.txmark.toStdString() << ": " << s.toStdString();
    }
}

TEST(PaperPage, AnswerRowsMarksAndLinks) {
    PageOptions shown; // showda "0"
    QString b = questionBlock(markup("单选"), shown);
    // The question text sits in a span whose id is the question id, inside a paragraph with a 7px
    // top margin.
    EXPECT_TRUE(b.contains("<SPAN id=\"42\">\n<p style=\"margin-top: 7px\">Q</SPAN>"));
    // Answer and explanation share one hidden row, id_RIGHTDA, which the display call toggles
    // together with the span ids id_1 and id_2.
    EXPECT_TRUE(
        b.contains("<tr id=\"42_RIGHTDA\" style=\"display:none\">\n<td bgcolor=\"#CCFFFF\">正确答案:ANS"
                   "<P>解析:WHY</P></td>"));
    EXPECT_TRUE(b.contains("display('42_RIGHTDA','42_1','42_2')"));
    EXPECT_TRUE(b.contains("<span id=\"42_1\" class=\"ShowAnswer\" style=\"display:none\">隐藏答案</span>"));
    EXPECT_TRUE(b.contains("<span id=\"42_2\" class=\"ShowAnswer\">显示答案</span>"));
    // Two more rows named by the id start hidden as well.
    EXPECT_TRUE(b.contains("<tr id=\"42_RIGHT\" style=\"display:none\">"));
    EXPECT_TRUE(b.contains("<tr id=\"42_ERROR\" style=\"display:none\">"));
    // The favourites link carries the row number as tmbh and the id as tmid under the sjfav
    // scheme.
    EXPECT_TRUE(b.contains("<a href=\"sjfav://paper/?opermark=collection&tmbh=7&tmid=42&end\">"));
    EXPECT_TRUE(b.contains("收藏本题"));
    // No error-feedback address in the options means no feedback link at all.
    EXPECT_FALSE(b.contains("错误反馈"));

    // showda other than "0": no visible show-answer link; an error-feedback address gives its link.
    PageOptions hidden;
    // Any showda other than "0" hides the show-answer span as well as the answer row.
    hidden.showda = "1";
    hidden.errorFeedback = "https://example.org/err.asp";
    b = questionBlock(markup("单选"), hidden);
    EXPECT_TRUE(b.contains("<span id=\"42_2\" class=\"ShowAnswer\" style=\"display:none\">显示答案</span>"));
    EXPECT_TRUE(
        b.contains("<a target=\"_blank\" href=\"https://example.org/err.asp?opermark=geterror&tmid=42\">"
                   "<span class=\"ShowAnswer\">错误反馈</span>"));

    // An address that holds a query already gets the marks joined with "&".
    struct Feedback {
        const char* address;
        const char* link;
    };
    // No query gets '?'; an existing query gets '&'; an address ending in '?' gets the marks
    // straight after it.
    for (const Feedback& f : {
             Feedback{"https://example.org/err.asp", "https://example.org/err.asp?opermark=geterror&tmid=42"},
             Feedback{"https://example.org/err.asp?site=3",
                      "https://example.org/err.asp?site=3&opermark=geterror&tmid=42"},
             Feedback{"https://example.org/err.asp?",
                      "https://example.org/err.asp?opermark=geterror&tmid=42"},
             Feedback{"https://example.org/e?a=1&",
                      "https://example.org/e?a=1&amp;opermark=geterror&tmid=42"},
         }) {
        hidden.errorFeedback = f.address;
        EXPECT_TRUE(questionBlock(markup("单选"), hidden).contains(QString("href=\"") + f.link + "\""))
            << f.address;
    }

    // No answer: no links to it and no answer row; a blank explanation: no 解析.
    QuestionMarkup q = markup("填空");
    // With answerHtml empty the answer row and its show/hide spans go, but the id_RIGHT row stays.
    q.answerHtml.clear();
    b = questionBlock(q, shown);
    EXPECT_FALSE(b.contains("42_RIGHTDA"));
    EXPECT_FALSE(b.contains("显示答案"));
    // The closing quote in the search keeps 42_RIGHTDA from matching, so only the plain id_RIGHT
    // row is checked.
    EXPECT_TRUE(b.contains("42_RIGHT\""));
    q = markup("填空");
    // An explanation of only blanks counts as none.
    q.explanationHtml = "  ";
    EXPECT_FALSE(questionBlock(q, shown).contains("解析:"));

    // A compound question: no inputs; a sub-question: no favourites link.
    q = markup("其它");
    // hasInputs false drops the answer inputs; favourite false drops the collection link.
    q.hasInputs = false;
    q.favourite = false;
    b = questionBlock(q, shown);
    EXPECT_FALSE(b.contains("<input"));
    EXPECT_FALSE(b.contains("opermark=collection"));
}

// encodePage writes GBK where a character has a GBK code and a decimal character reference
// otherwise.
TEST(PaperPage, EncodedInGbkWithReferencesForOtherCharacters) {
    const QString text = QStringLiteral("中文 abc 😀 \u20AC");
    const QByteArray bytes = encodePage(text);
    EXPECT_TRUE(bytes.contains(gbk::encode("中文 abc ")));
    EXPECT_TRUE(bytes.contains("&#128512;")); // outside GBK: a reference, never lost
    EXPECT_FALSE(bytes.contains(gbk::encode("😀")));
    // The euro sign comes back as itself, so it was written as GBK bytes; the emoji stays as the
    // reference 128512, its code point.
    EXPECT_EQ(gbk::decode(bytes), QStringLiteral("中文 abc &#128512; \u20AC"));
}

} // namespace
