// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The breadcrumb bar above the content area: "当前位置：", the labels bt1..bt5 and the separators jg1..jg4,
// placed from left to right with 3 pixels between them. bt1..bt4 stand for ancestors and can be clicked.
#include "browse/chaptertree.h"

#include <QWidget>
#include <array>

class QLabel;

namespace sj {

class BreadcrumbBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 26;
    static constexpr int kSpacing = 3;

    explicit BreadcrumbBar(QWidget* parent = nullptr);

    // Shows the entries of gettreeml (all nine labels are hidden first).
    void setEntries(const std::array<BreadcrumbEntry, 5>& entries);
    QLabel* label(int i) const { return labels_[i]; }         // 0..4 = bt1..bt5
    QLabel* separator(int i) const { return separators_[i]; } // 0..3 = jg1..jg4

signals:
    // A click on bt1..bt4: the node the label stands for, in the tree it belongs to.
    void nodeClicked(sj::TreeKind tree, int node);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* caption_;
    std::array<QLabel*, 5> labels_{};
    std::array<QLabel*, 4> separators_{};
    std::array<int, 4> nodes_{-1, -1, -1, -1};
    std::array<TreeKind, 4> trees_{};
};

} // namespace sj
