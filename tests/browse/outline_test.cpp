// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/htmlview.h"
#include "browse/outline.h"
#include "browse/textops.h"
#include "browse/treefile.h"
#include "store/datamodule.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace sj;

namespace {

// Fake view that logs each navigate call with the file's bytes at that moment, so a test can see
// what was on disk when a page loaded even after later steps rewrite or delete it. The test sets
// loading itself to act as an engine still busy. url() reports the last logged path, so pushing or
// popping an entry on navigated changes which page the view appears to be on.
struct FakeView : HtmlView {
    bool document = false;
    bool loading = false;
    int savedBack = 0;
    QStringList navigated;
    QStringList contents; // file content at navigation time
    void navigate(const QString& path) override {
        navigated << path;
        QFile f(path);
        // Latin-1 maps each byte to one character, so toLatin1 later gives the exact bytes back;
        // an unreadable file logs an empty string, which keeps contents in step with navigated.
        contents << (f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString());
        document = true;
    }
    bool hasDocument() const override { return document; }
    bool isLoading() const override { return loading; }
    void setVisible(bool) override {}
    bool isVisible() const override { return true; }
    void refresh() override {}
    void print() override {}
    void saveBack() override { ++savedBack; }
    void runScript(const QString&) override {}
    void readInputs(const QStringList&, InputsDone done) override { done({}); }
    QUrl url() const override { return navigated.isEmpty() ? QUrl() : QUrl::fromLocalFile(navigated.last()); }
    void readBodyText(std::function<void(const QString&)> done) override { done({}); }
};

// A bank whose first chapter d1 has the outline page "page one", then the chapters given; opened read-only.
bool openOutlineBank(const QString& folder, const char* moreChapters, Tdm1& dm) {
    sjtest::writeFile(folder + "/outline/p1.htm", "<html><body>page one</body></html>");
    // moreChapters is appended as it is, so each extra chapter must be an indented list item like
    // the d1 line.
    const QString source = QString("bank:\n  id: OUT01\ntree:\n"
                                   "  - {text: 大纲一, key: d1, kind: data, page: outline/p1.htm}\n") +
                           QString::fromUtf8(moreChapters);
    dm.bankPath = sjtest::buildFixtureBank(source, folder);
    // An empty bankPath means the fixture could not be built, and the && then skips openBank; only
    // a return of 1 counts as opened.
    return !dm.bankPath.isEmpty() && dm.openBank(1) == 1;
}

} // namespace

TEST(OutlinePages, BlankPage) {
    const QByteArray expected =
        "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\n"
        "<meta name=\"GENERATOR\" content=\"Microsoft FrontPage 4.0\">\n"
        "<meta name=\"ProgId\" content=\"FrontPage.Editor.Document\">\n<title>video</title>\n"
        "</head>\r\n<body>\r\n</body>\r\n</html>";
    EXPECT_EQ(blankPageBytes(), expected);
    // Hour, minute and second are appended without zero padding: 9:05:07 gives 957 and 13:45:00
    // gives 13450.
    EXPECT_EQ(blankPagePath("/w/", QTime(9, 5, 7)), "/w/957.htm");
    EXPECT_EQ(blankPagePath("/w/", QTime(13, 45, 0)), "/w/13450.htm");

    QTemporaryDir dir;
    ASSERT_TRUE(createhtml(dir.path() + "/b.htm"));
    EXPECT_EQ(sjtest::readFile(dir.path() + "/b.htm"), expected);
}

TEST(OutlinePages, ShowhtmlAppliesTheNoCopyRuleAndFallsBackToBlank) {
    QTemporaryDir dir;
    Tdm1 dm;
    ASSERT_TRUE(openOutlineBank(dir.path(), "  - {text: 大纲二, key: d2, kind: data}\n", dm));
    const QString work = dir.path() + "/work/";

    struct Case {
        const char* key;
        bool noCopy;
        bool page;
    } cases[] = {{"d1", false, true}, {"d1", true, true}, {"d2", true, false}};
    for (const Case& c : cases) {
        FakeView view;
        OutlinePages pages(dm, view);
        NodeRecord rec;
        rec.key = c.key;
        rec.noCopy = c.noCopy;
        const QString shown = pages.showhtml(work, c.key, &rec, QTime(1, 2, 3));
        ASSERT_EQ(view.navigated, QStringList{shown}) << c.key;
        EXPECT_EQ(pages.pagePath(), shown);
        const QString content = view.contents.first();
        if (c.page) {
            EXPECT_TRUE(content.startsWith("<html><body>page one")) << c.key;
            EXPECT_EQ(content.endsWith(noCopyScript()), c.noCopy) << c.key;
        } else {
            // The d2 case sets noCopy too, yet its content must equal the blank page bytes
            // exactly, so the blank fallback gets no script.
            EXPECT_EQ(shown, work + "123.htm");
            EXPECT_EQ(content.toLatin1(), blankPageBytes());
        }
        // A second page saves the shown one back first.
        pages.showhtml(work, c.key, &rec, QTime(1, 2, 4));
        EXPECT_EQ(view.savedBack, 1);
        // The view is now on the second page, so its completion deletes that page's working file.
        pages.documentComplete();
        EXPECT_FALSE(QFile::exists(pages.pagePath()));
    }
}

// Selecting the node whose page is still loading (the tree and the button both dispatch it) must not
// rewrite the file under the engine nor load it twice.
TEST(OutlinePages, TheNodeStillLoadingIsNotLoadedAgain) {
    QTemporaryDir dir;
    sjtest::writeFile(dir.path() + "/outline/p2.htm", "<html><body>page two</body></html>");
    Tdm1 dm;
    ASSERT_TRUE(
        openOutlineBank(dir.path(), "  - {text: 大纲二, key: d2, kind: data, page: outline/p2.htm}\n", dm));
    const QString work = dir.path() + "/work/";
    FakeView view;
    OutlinePages pages(dm, view);
    NodeRecord rec;

    // While loading stays true, a repeat of the same key must be ignored; the first call still
    // navigates because nothing was pending.
    view.loading = true;
    pages.showhtml(work, "d1", &rec);
    pages.showhtml(work, "d1", &rec);
    EXPECT_EQ(view.navigated.size(), 1);
    pages.showhtml(work, "d2", &rec); // another node replaces the pending load
    EXPECT_EQ(view.navigated.size(), 2);
    view.loading = false;
    pages.showhtml(work, "d2", &rec); // loaded: showing it again reloads it
    EXPECT_EQ(view.navigated.size(), 3);

    // A completion that comes late, for the page before, keeps the file of the page being loaded.
    view.navigated << work + "earlier.htm";
    // The view now reports earlier.htm, which is not pagePath, so this completion must leave the
    // current file in place.
    pages.documentComplete();
    EXPECT_TRUE(QFile::exists(pages.pagePath()));
    // With the extra entry gone, the view is back on pagePath and the next completion deletes the
    // file.
    view.navigated.removeLast();
    pages.documentComplete();
    EXPECT_FALSE(QFile::exists(pages.pagePath()));
}

TEST(OutlinePages, OutlineAndBankButtons) {
    // With arguments true and false every switch is set; true and true keeps all but the
    // first-node selection, and a false first argument drops that selection as well.
    ViewSwitch s = pressOutline(true, false);
    EXPECT_TRUE(s.outlineTreeInFront && s.contentPageInFront && s.selectFirstOutlineNode);
    EXPECT_FALSE(pressOutline(true, true).selectFirstOutlineNode); // the page being shown stays
    EXPECT_FALSE(pressOutline(false, false).selectFirstOutlineNode);
    // pressBank clears all three switches.
    s = pressBank();
    EXPECT_FALSE(s.outlineTreeInFront || s.contentPageInFront || s.selectFirstOutlineNode);
}
