// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/bankchooser.h"

#include "base/errorlog.h"
#include "base/prompter.h"
#include "base/ui/controls.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace sj {

namespace {

// Appended after the path of a recent folder that no longer holds a bank.
const QString kMissingMark = QStringLiteral("（已不存在）");

} // namespace

BankChooser::BankChooser(RecentBanks& recent, QString sampleFolder, QString userDataFolder,
                         Prompter& prompter, QWidget* parent)
    : QDialog(parent), recent_(recent), sampleFolder_(std::move(sampleFolder)),
      userDataFolder_(std::move(userDataFolder)), prompter_(prompter) {
    setObjectName(QStringLiteral("BankChooser"));
    setWindowTitle(QStringLiteral("选择题库"));
    setAccessibleName(windowTitle());
    // The default picker opens at the home folder. A cancelled dialog returns an empty string,
    // which openFolderDialog ignores. Tests may replace pickFolder after construction.
    pickFolder = [this] {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("打开题库"), QDir::homePath());
    };

    auto* intro = new QLabel(QStringLiteral("请选择要打开的题库文件夹（其中含有 data/kydata.gdb）。"), this);
    intro->setWordWrap(true);
    auto* recentLabel = new QLabel(QStringLiteral("最近打开的题库："), this);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("recentBanks"));
    list_->setAccessibleName(QStringLiteral("最近打开的题库"));
    recentLabel->setBuddy(list_);

    auto* openFolder = namedButton(QStringLiteral("openBankFolder"), QStringLiteral("打开题库…"), this);
    auto* sample = namedButton(QStringLiteral("openSampleBank"), QStringLiteral("打开示例题库"), this);
    // With no sample the button is disabled; openSample() checks the folder again anyway.
    sample->setEnabled(!sampleFolder_.isEmpty());
    openButton_ = namedButton(QStringLiteral("openRecentBank"), QStringLiteral("打开"), this);
    removeButton_ = namedButton(QStringLiteral("removeRecentBank"), QStringLiteral("从列表中移除"), this);
    auto* quit = namedButton(QStringLiteral("quitChooser"), QStringLiteral("退出"), this);
    // No button answers Return only because it had the focus last ("从列表中移除" would by accident).
    for (QPushButton* b : {openFolder, sample, openButton_, removeButton_, quit})
        b->setAutoDefault(false);

    auto* side = new QVBoxLayout;
    side->addWidget(openFolder);
    side->addWidget(sample);
    side->addSpacing(12);
    side->addWidget(openButton_);
    side->addWidget(removeButton_);
    side->addStretch();
    side->addWidget(quit);
    auto* body = new QHBoxLayout;
    body->addWidget(list_, 1);
    body->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(recentLabel);
    layout->addLayout(body);
    resize(560, 320);

    connect(openFolder, &QPushButton::clicked, this, &BankChooser::openFolderDialog);
    connect(sample, &QPushButton::clicked, this, &BankChooser::openSample);
    connect(openButton_, &QPushButton::clicked, this, &BankChooser::openSelected);
    connect(removeButton_, &QPushButton::clicked, this, &BankChooser::removeSelected);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QListWidget::itemActivated, this, &BankChooser::openSelected);
    // Open is enabled only for a row whose folder still holds a bank. Remove is enabled for any
    // row, so entries for vanished banks can be cleared. The row is -1 when the list is emptied.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        openButton_->setEnabled(row >= 0 && holdsBank(list_->item(row)->data(Qt::UserRole).toString()));
        removeButton_->setEnabled(row >= 0);
    });
    // Runs last because it sets the enabled state of the open and remove buttons, which must exist
    // by then.
    fillList();
}

// Rebuilds the list from recent_.folders(). The shown text uses native separators, while
// Qt::UserRole keeps the folder exactly as stored, so open and remove pass recent_ the string it
// knows.
void BankChooser::fillList() {
    list_->clear();
    for (const QString& folder : recent_.folders()) {
        const bool present = holdsBank(folder);
        auto* item = new QListWidgetItem(present ? QDir::toNativeSeparators(folder)
                                                 : QDir::toNativeSeparators(folder) + u' ' + kMissingMark,
                                         list_);
        item->setData(Qt::UserRole, folder);
        // A vanished bank is greyed with the disabled text colour but stays selectable, so it can
        // be removed.
        if (!present) item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    }
    if (list_->count() > 0) list_->setCurrentRow(0);
    // The list row indexes recent_.folders() directly, because the items were added in that same
    // order.
    openButton_->setEnabled(list_->currentRow() >= 0 &&
                            holdsBank(recent_.folders().value(list_->currentRow())));
    removeButton_->setEnabled(list_->currentRow() >= 0);
}

// A folder without a bank is refused with a message and the window stays open. A failure to save
// the recent list is only logged; opening still goes ahead. chosen_ is absolute and cleaned, so a
// relative "a/../bank" becomes the absolute path of "bank".
void BankChooser::choose(const QString& folder) {
    if (!holdsBank(folder)) {
        prompter_.message(QStringLiteral("所选文件夹中没有题库（data/kydata.gdb）。"));
        return;
    }
    QString error;
    if (!recent_.add(folder, &error)) saveerror(QStringLiteral("最近打开的题库未能保存：") + error);
    chosen_ = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    accept();
}

void BankChooser::openFolderDialog() {
    const QString folder = pickFolder ? pickFolder() : QString();
    if (!folder.isEmpty()) choose(folder);
}

void BankChooser::openSample() {
    if (sampleFolder_.isEmpty()) return;
    QString error;
    // Per the header, an installed sample is first copied into the user data folder. An empty
    // result means failure, with the reason in error, which is both logged and shown.
    const QString folder = openableSampleFolder(sampleFolder_, userDataFolder_, &error);
    if (folder.isEmpty()) {
        saveerror(QStringLiteral("示例题库未能复制：") + error);
        prompter_.message(QStringLiteral("示例题库无法打开：") + error);
        return;
    }
    choose(folder);
}

void BankChooser::openSelected() {
    const int row = list_->currentRow();
    if (row < 0) return;
    const QString folder = list_->item(row)->data(Qt::UserRole).toString();
    // Checked again because the folder may have vanished after the list was filled. The list is
    // left unchanged.
    if (!holdsBank(folder)) {
        prompter_.message(QStringLiteral("题库已不存在：") + QDir::toNativeSeparators(folder));
        return;
    }
    choose(folder);
}

void BankChooser::removeSelected() {
    const int row = list_->currentRow();
    if (row < 0) return;
    QString error;
    if (!recent_.remove(list_->item(row)->data(Qt::UserRole).toString(), &error))
        saveerror(QStringLiteral("最近打开的题库未能保存：") + error);
    // The list is refilled whether or not saving worked, so the selection returns to the first
    // row.
    fillList();
}

} // namespace sj
