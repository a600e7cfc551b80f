// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The find window ("试题查找"): scope, type, difficulty, keyword and coefficient range; "查询" lists the
// found main questions, "显示当前列表" hands them to the shell as a paper and closes the window. Created on
// first use and kept: its result stays until the next search.
#include "browse/find.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace sj {

class Database;
class Prompter;

class FindWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTypeColumnWidth = 106;
    static constexpr int kTextColumnWidth = 260;

    // `bank` is the bank's connection; `scope` fills the current chapter's key and subject of a request.
    FindWindow(Database& bank, Prompter& prompter, std::function<void(FindRequest&)> scope,
               QWidget* parent = nullptr);

    // Fills the type box from the bank (once) and shows the window in front.
    void open();
    // "查询" with the window's fields; false when refused or failed.
    bool runQuery();
    // "显示当前列表": with a result, emits showList and closes; else nothing.
    void showCurrentList();

    const FindOutcome& result() const { return result_; }

signals:
    // The found questions in list order, and the paper's caption ("查询" + keyword + "试题").
    void showList(const QVector<qlonglong>& ids, const QString& caption);

private:
    FindRequest request() const;
    void fillGrid();
    // After a message: this window in front again, the keyword box focused.
    void backInFront();

    Database& bank_;
    Prompter& prompter_;
    std::function<void(FindRequest&)> scope_;
    bool typesFilled_ = false;
    FindOutcome result_;
    QString resultKeyword_;

    QRadioButton* chapter_ = nullptr;
    QRadioButton* subject_ = nullptr;
    QRadioButton* all_ = nullptr;
    QComboBox* type_ = nullptr;
    QComboBox* difficulty_ = nullptr;
    QLineEdit* keyword_ = nullptr;
    QLineEdit* low_ = nullptr;
    QLineEdit* high_ = nullptr;
    QTableWidget* grid_ = nullptr;
};

} // namespace sj
