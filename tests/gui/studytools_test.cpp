// SPDX-License-Identifier: GPL-3.0-or-later
// Find and favourites through the real main window and paper view: "查找" lists questions by text or
// initials and turns the list into a paper; "收藏本题" in the page adds favourites, the favourites window
// lists, edits, pages and deletes them; both windows wait behind the take-questions password and open once it
// is accepted.
#include "answering/favourites.h"
#include "answering/ui/favouritepanel.h"
#include "answering/ui/favouriteswindow.h"
#include "app/ui/maintoolbar.h"
#include "app/ui/papercontroller.h"
#include "app/ui/studytools.h"
#include "assembly/ui/passworddialog.h"
#include "base/ui/webview.h"
#include "browse/find.h"
#include "browse/ui/findwindow.h"
#include "guitest.h"
#include "guitest_classes.h"
#include "store/sqlengine.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace sj;

namespace {

// Two chapters; the first (opened at start) holds three questions, two of them starting with 中国人民.
QString bankYaml(const QString& bankExtra = {}, const QString& flags = {}) {
    return QStringLiteral(R"(bank:
  id: STUDY01
%1tree:
  - text: 政治
    key: zz
    %2children:
      - {text: 第一节, key: zz1}
      - {text: 第二节, key: zz2}
questions:
  - {chapter: zz, kind: 单选, question: "中国人民银行是中央银行 A. 对 B. 错", answer: A}
  - {chapter: zz, kind: 判断, question: 中国人民解放军成立于1927年, answer: 对}
  - {chapter: zz, kind: 判断, question: "It's a fine day", answer: 对}
  - {chapter: zz1, kind: 判断, question: 中国人民代表大会, answer: 对}
)")
        .arg(bankExtra, flags);
}

struct Started {
    QTemporaryDir dir;
    std::unique_ptr<guitest::Reader> reader;

    bool start(const QString& yaml) {
        if (!guitest::buildBank(yaml, dir.path())) return false;
        reader = std::make_unique<guitest::Reader>(dir.path() + QStringLiteral("/"));
        return reader->start() && reader->waitSettled();
    }
    MainWindow& window() { return *reader->window; }
    PaperController& paper() { return *window().paperController(); }
    QStringList& messages() { return reader->prompter.messages; }
    void clickTool(ToolButton id) { QTest::mouseClick(window().toolBar()->button(id), Qt::LeftButton); }
    template <class T> T* child(const QString& name) { return window().findChild<T*>(name); }
    // Waits until the paper of `count` questions is in the view.
    bool paperShown(int count) {
        for (int i = 0; i < 1000; ++i) {
            if (paper().questions().size() == count && window().paperView()->hasDocument() &&
                !window().paperView()->isLoading() && !paper().isBusy())
                return true;
            QTest::qWait(20);
        }
        return false;
    }
    QStringList gridColumn(QTableWidget* grid, int column) {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << (grid->item(r, column) ? grid->item(r, column)->text() : QString());
        return out;
    }
    // Clicks the n-th "收藏本题" link of the page.
    void clickFavouriteLink(int n) {
        guitest::evaluate(
            window().paperView(),
            QStringLiteral("document.querySelectorAll('a[href^=\"sjfav:\"]')[%1].click();").arg(n));
    }
};

} // namespace

class FindAndFavourites : public QObject {
    Q_OBJECT
private slots:
    void findListsAndMakesAPaper();
    void favouritesAddListEditAndPage();
    void favouritesBeforeAnyPaper();
    void gateOpensTheWindowThatAsked();
};

void FindAndFavourites::findListsAndMakesAPaper() {
    Started s;
    QVERIFY(s.start(bankYaml()));
    QVERIFY(s.paperShown(3));
    s.clickTool(ToolButton::Find);
    auto* find = s.child<FindWindow>(QStringLiteral("TForm10"));
    QVERIFY(find && find->isVisible());
    QCOMPARE(find->windowTitle(), QStringLiteral("试题查找"));
    auto* keyword = find->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* grid = find->findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
    auto* query = find->findChild<QPushButton*>(QStringLiteral("Button1"));
    QVERIFY(keyword && grid && query);
    QCOMPARE(find->findChild<QLineEdit*>(QStringLiteral("Edit2"))->text(), QStringLiteral("0.1"));
    QCOMPARE(find->findChild<QLineEdit*>(QStringLiteral("Edit3"))->text(), QStringLiteral("0.9"));
    QVERIFY(find->findChild<QRadioButton*>(QStringLiteral("RadioButton1"))->isChecked());
    QCOMPARE(grid->columnWidth(1), 106);
    QCOMPARE(grid->columnWidth(2), 260);

    // Initials typed in lower case, Enter in the box: the two questions of the current chapter.
    keyword->setText(QStringLiteral("zgrm"));
    QTest::keyClick(keyword, Qt::Key_Return);
    QCOMPARE(s.gridColumn(grid, 0), QStringList({"1", "2"}));
    QCOMPARE(s.gridColumn(grid, 2),
             QStringList({"中国人民解放军成立于1927年", "中国人民银行是中央银行 A. 对 B. 错"}));
    QVERIFY(s.messages().isEmpty());

    // The whole bank finds the third one in the other chapter.
    QTest::mouseClick(find->findChild<QRadioButton*>(QStringLiteral("RadioButton3")), Qt::LeftButton);
    keyword->setText(QStringLiteral("中国人民"));
    QTest::mouseClick(query, Qt::LeftButton);
    QCOMPARE(grid->rowCount(), 3);

    // One character, a quote, a coefficient that is no number.
    keyword->setText(QStringLiteral("中"));
    QTest::mouseClick(query, Qt::LeftButton);
    QCOMPARE(s.messages(), QStringList({kMsgKeywordTooShort}));
    QCOMPARE(grid->rowCount(), 3);
    keyword->setText(QStringLiteral("It's"));
    QTest::mouseClick(query, Qt::LeftButton);
    QCOMPARE(grid->rowCount(), 0);
    QCOMPARE(s.messages().size(), 1);
    // Nothing found: "显示当前列表" does nothing.
    QTest::mouseClick(find->findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
    QVERIFY(find->isVisible());
    find->findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("abc"));
    keyword->setText(QStringLiteral("中国人民"));
    QTest::mouseClick(query, Qt::LeftButton);
    QCOMPARE(s.messages().value(1), kMsgCoefficientNotNumber);
    find->findChild<QLineEdit*>(QStringLiteral("Edit2"))->clear();
    QTest::mouseClick(query, Qt::LeftButton);
    QCOMPARE(grid->rowCount(), 3);

    // The list becomes the paper, titled by the keyword; the window closes.
    QTest::mouseClick(find->findChild<QPushButton*>(QStringLiteral("Button2")), Qt::LeftButton);
    QVERIFY(s.paperShown(3));
    QVERIFY(!find->isVisible());
    QCOMPARE(s.paper().assembler().state.paperTitle, QStringLiteral("查询中国人民试题"));
    QVERIFY(guitest::bodyText(s.window().paperView()).contains(QStringLiteral("中国人民代表大会")));

    // Kept: opened again it shows the last result.
    s.clickTool(ToolButton::Find);
    QCOMPARE(s.child<FindWindow>(QStringLiteral("TForm10")), find);
    QCOMPARE(grid->rowCount(), 3);
}

void FindAndFavourites::favouritesAddListEditAndPage() {
    Started s;
    QVERIFY(s.start(bankYaml()));
    QVERIFY(s.paperShown(3));
    auto* panel = s.child<FavouritePanel>(QStringLiteral("Panel76"));
    QVERIFY(panel && !panel->isVisible());
    auto* category = panel->findChild<QComboBox*>(QStringLiteral("ComboBox11"));
    QCOMPARE(category->currentText(), QStringLiteral("精华试题"));

    // "收藏本题" under the first question opens the panel with its id and row.
    s.clickFavouriteLink(0);
    QTRY_VERIFY(panel->isVisible());
    const QString firstId = s.paper().questions()[0].id;
    QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("Label78"))->text(), firstId);
    QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("Label79"))->text(), QStringLiteral("1"));
    category->setCurrentText(QStringLiteral("易错试题"));
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("Button95")), Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    // The link answers: it says "已收藏" with the category, and so does the status line.
    const QString linkText =
        QStringLiteral("(function(){var a=document.querySelectorAll('a[href*=\"opermark=collection\"]');"
                       "for(var i=0;i<a.length;i++)if(a[i].getAttribute('href').indexOf('&tmid=%1&end')>=0)"
                       "return a[i].textContent.trim();return '';})()");
    QTRY_COMPARE(guitest::evaluate(s.window().paperView(), linkText.arg(firstId)).toString(),
                 favouriteDoneCaption(QStringLiteral("易错试题")));
    QCOMPARE(s.window().statusBar()->currentMessage(), favouriteDoneCaption(QStringLiteral("易错试题")));

    // Again with another category: one row, the second category.
    s.clickFavouriteLink(0);
    QTRY_VERIFY(panel->isVisible());
    category->setCurrentText(QStringLiteral("难点试题"));
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("Button95")), Qt::LeftButton);
    // A category longer than its column is refused and the favourite stays.
    s.clickFavouriteLink(0);
    QTRY_VERIFY(panel->isVisible());
    category->setCurrentText(QStringLiteral("一二三四五六七八九十一"));
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("Button95")), Qt::LeftButton);
    QCOMPARE(s.messages(), QStringList({"分类最多10个字"}));
    QVERIFY(panel->isVisible());
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("Button97")), Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    // The third question under "精华试题".
    s.clickFavouriteLink(2);
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(panel->findChild<QLabel*>(QStringLiteral("Label79"))->text(), QStringLiteral("3"));
    category->setCurrentText(QStringLiteral("精华试题"));
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("Button95")), Qt::LeftButton);

    s.clickTool(ToolButton::Favourites);
    auto* window = s.child<FavouritesWindow>(QStringLiteral("TForm9"));
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("收藏"));
    auto* grid = window->findChild<QTableWidget*>(QStringLiteral("DBGrid1"));
    auto* filter = window->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    QCOMPARE(grid->columnWidth(0), 68);
    QCOMPARE(grid->columnWidth(3), 405);
    // Ordered by category: 精华试题 before 难点试题.
    QCOMPARE(s.gridColumn(grid, 0), QStringList({"1", "2"}));
    QCOMPARE(s.gridColumn(grid, 1), QStringList({"精华试题", "难点试题"}));
    QCOMPARE(s.gridColumn(grid, 2), QStringList({"判断", "单选"}));
    QVERIFY(s.gridColumn(grid, 3)[1].startsWith(QStringLiteral("中国人民银行")));
    QCOMPARE(filter->count(), 2);

    // An edit in place is saved; one too long is refused and the cell shows the stored text again.
    grid->item(0, 3)->setText(QStringLiteral("天气题"));
    grid->item(1, 1)->setText(QStringLiteral("一二三四五六七八九十一"));
    QCOMPARE(s.messages().value(1), QStringLiteral("分类最多10个字"));
    QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("难点试题"));
    window->runQuery();
    QCOMPARE(s.gridColumn(grid, 3)[0], QStringLiteral("天气题"));
    QCOMPARE(s.gridColumn(grid, 1), QStringList({"精华试题", "难点试题"}));

    // A filter matching nothing: "显示当前列表" says so.
    filter->setCurrentText(QStringLiteral("没有"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    QCOMPARE(grid->rowCount(), 0);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Button3")), Qt::LeftButton);
    QCOMPARE(s.messages().last(), kMsgQueryFavouritesFirst);

    // Without a filter the list becomes a paper titled "收藏试题", in list order.
    filter->setCurrentText(QString());
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Button3")), Qt::LeftButton);
    QVERIFY(s.paperShown(2));
    QVERIFY(!window->isVisible());
    QCOMPARE(s.paper().assembler().state.paperTitle, kFavouritesPaperTitle);
    QCOMPARE(s.paper().questions()[1].id, firstId);

    // "取消全部收藏" asks; on yes every favourite goes, whatever the filter.
    s.clickTool(ToolButton::Favourites);
    QVERIFY(window->isVisible());
    filter->setCurrentText(QStringLiteral("难点试题"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    QCOMPARE(grid->rowCount(), 1);
    s.reader->prompter.answers = {false, true};
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Button4")), Qt::LeftButton);
    QCOMPARE(s.reader->prompter.questions, QStringList({kAskRemoveAllFavourites}));
    QCOMPARE(grid->rowCount(), 1);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Button4")), Qt::LeftButton);
    QCOMPARE(grid->rowCount(), 0);
    filter->setCurrentText(QString());
    window->runQuery();
    QCOMPARE(grid->rowCount(), 0);
}

void FindAndFavourites::favouritesBeforeAnyPaper() {
    // The answer database is made by the first paper of a bank: without it there is nothing to list.
    Started s;
    QVERIFY(s.start(bankYaml()));
    QVERIFY(s.paperShown(3));
    s.reader->dm->closeAnswers();
    const QString answers = s.reader->paths.answerDbPath;
    QVERIFY(QFile::remove(answers) || QFile::remove(answers + QLatin1Char('1')));
    s.clickTool(ToolButton::Favourites);
    QCOMPARE(s.messages(), QStringList({kMsgNoFavourites}));
    QVERIFY(!s.child<FavouritesWindow>(QStringLiteral("TForm9")));
}

void FindAndFavourites::gateOpensTheWindowThatAsked() {
    Started s;
    QVERIFY(s.start(bankYaml(QStringLiteral("  passwords: {take: \"1234\"}\n"),
                             QStringLiteral("flags: [take_password]\n    "))));
    PasswordDialog* dialog = s.paper().passwordDialog();
    // The start-up's practice paper asked first; closed unanswered.
    dialog->hide();
    s.clickTool(ToolButton::Find);
    QVERIFY(dialog->isVisible());
    QVERIFY(!s.child<FindWindow>(QStringLiteral("TForm10")));
    dialog->findChild<QLineEdit*>(QStringLiteral("PasswordEdit"))->setText(QStringLiteral("1234"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ConfirmButton")), Qt::LeftButton);
    auto* find = s.child<FindWindow>(QStringLiteral("TForm10"));
    QVERIFY(find && find->isVisible());
    QVERIFY(!dialog->isVisible());
}

GUITEST_CLASS(FindAndFavourites)
#include "studytools_test.moc"
