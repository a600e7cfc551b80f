// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window an installed reader shows when it is started without a bank: open a bank folder, reopen a
// recently opened bank (a bank that has since disappeared is marked and can be removed), or open the sample.
#include "app/bankfolders.h"

#include <QDialog>
#include <functional>

class QListWidget;
class QPushButton;

namespace sj {

class Prompter;

class BankChooser : public QDialog {
    Q_OBJECT
public:
    // recent: the user's list (kept up to date by the window); sampleFolder: the shipped sample, empty
    // when there is none; userDataFolder: where an installed sample is copied to before it is opened.
    BankChooser(RecentBanks& recent, QString sampleFolder, QString userDataFolder, Prompter& prompter,
                QWidget* parent = nullptr);

    // The folder to open once the window was accepted.
    const QString& chosenFolder() const { return chosen_; }

    // The folder dialog; tests replace it.
    std::function<QString()> pickFolder;

    void openFolderDialog(); // "打开题库…"
    void openSample();       // "打开示例题库"
    void openSelected();     // "打开" and a double click
    void removeSelected();   // "从列表中移除"

private:
    void fillList();
    void choose(const QString& folder);

    RecentBanks& recent_;
    QString sampleFolder_;
    QString userDataFolder_;
    Prompter& prompter_;
    QListWidget* list_;
    QPushButton* openButton_;
    QPushButton* removeButton_;
    QString chosen_;
};

} // namespace sj
