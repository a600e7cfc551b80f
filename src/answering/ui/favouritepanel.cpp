// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/ui/favouritepanel.h"

#include "answering/favourites.h"
#include "base/errorlog.h"
#include "base/prompter.h"
#include "base/ui/controls.h"
#include "store/answerdbs.h"
#include "store/datamodule.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace sj {

namespace {

// Hidden labels hold the question id and row between openFor and the button actions.
QLabel* hiddenLabel(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAccessibleName(name);
    l->hide();
    return l;
}

} // namespace

FavouritePanel::FavouritePanel(Tdm1& dm, Prompter& prompter, const PaperQuestions& questions,
                               std::function<QString()> answerDbPath, std::function<QString()> nodeKey,
                               QWidget* parent)
    : QWidget(parent), dm_(dm), prompter_(prompter), questions_(questions),
      answerDbPath_(std::move(answerDbPath)), nodeKey_(std::move(nodeKey)) {
    setObjectName(QStringLiteral("Panel76"));
    setAutoFillBackground(true);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(4, 2, 4, 2);

    auto* caption = new QLabel(QStringLiteral("分类"), this);
    caption->setObjectName(QStringLiteral("Label76"));
    category_ = new QComboBox(this);
    category_->setObjectName(QStringLiteral("ComboBox11"));
    category_->setAccessibleName(QStringLiteral("分类"));
    // The category box is editable, so a new category can be typed as well as picked from the
    // proposed ones.
    category_->setEditable(true);
    category_->addItems(proposedCategories());
    category_->setCurrentText(proposedCategories().first());
    caption->setBuddy(category_);
    id_ = hiddenLabel(QStringLiteral("Label78"), this);
    row_ = hiddenLabel(QStringLiteral("Label79"), this);
    auto* add = namedButton(QStringLiteral("Button95"), QStringLiteral("添加"), this);
    auto* remove = namedButton(QStringLiteral("Button100"), QStringLiteral("删除"), this);
    auto* cancel = namedButton(QStringLiteral("Button97"), QStringLiteral("取消"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{caption, category_, id_, row_, add, remove, cancel})
        h->addWidget(w);
    h->addStretch(1);
    hide();

    connect(add, &QPushButton::clicked, this, &FavouritePanel::add);
    connect(remove, &QPushButton::clicked, this, &FavouritePanel::remove);
    // 取消 only hides the panel; the id and row stay in the hidden labels until the next openFor.
    connect(cancel, &QPushButton::clicked, this, &QWidget::hide);
}

void FavouritePanel::openFor(const QString& questionId, int rowNumber) {
    id_->setText(questionId);
    row_->setText(QString::number(rowNumber));
    show();
    raise();
}

bool FavouritePanel::openDatabase(bool create) {
    // The path is asked for at each call, and is empty when no path function was given.
    const QString path = answerDbPath_ ? answerDbPath_() : QString();
    if (openFavouritesDatabase(dm_, path)) return true;
    // createansit reports its own failure.
    return create && createansit(dm_, path, QString());
}

bool FavouritePanel::add() {
    const QString id = id_->text();
    const int row = row_->text().toInt();
    // The row of the link, or the question's own row when the table changed since the page was written.
    const PaperQuestion* q = nullptr;
    // Tries the link's row first, e.g. row 3 is questions_[2] if its id matches; otherwise it
    // looks for the id anywhere in the table.
    if (row >= 1 && row <= questions_.size() && questions_[row - 1].id == id) q = &questions_[row - 1];
    for (int i = 0; !q && i < questions_.size(); ++i)
        if (questions_[i].id == id) q = &questions_[i];
    bool numeric = false;
    const qlonglong questionId = id.toLongLong(&numeric);
    // A question missing from the paper, or a non-numeric id, is refused before the database is
    // touched.
    if (!q || !numeric) {
        prompter_.message(kMsgFavouriteNotInPaper);
        return false;
    }
    if (!openDatabase(true)) return false;
    const QString refused = Favourites(dm_.answers())
                                .add({questionId, nodeKey_ ? nodeKey_() : QString(), q->summary, q->txmark,
                                      category_->currentText()});
    // Favourites::add returns an empty text on success; a refusal is shown, and it is also logged
    // when it starts with the failure message.
    if (!refused.isEmpty()) {
        if (refused.startsWith(kMsgFavouriteFailed)) saveerror(refused);
        prompter_.message(refused);
        return false;
    }
    hide();
    emit added(id, category_->currentText());
    return true;
}

// The panel stays open afterwards and emits nothing; a missing database or a non-numeric id does
// nothing without a message.
void FavouritePanel::remove() {
    bool numeric = false;
    const qlonglong questionId = id_->text().toLongLong(&numeric);
    if (!numeric || !openDatabase(false)) return;
    try {
        Favourites(dm_.answers()).remove(questionId);
    } catch (const SqlError& e) {
        saveerror(QStringLiteral("favourite delete: ") + e.message());
        prompter_.message(kMsgSaveFailed + e.message());
    }
}

} // namespace sj
