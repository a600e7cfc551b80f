// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The navigator bar under the paper bar: one small cell per question (未答, 已答, 答对, 答错 by colour
// and accessible name), a click jumps to the question. The caption "已答 x/n" is a label of its own, which
// the window puts beside the clock.
#include "answering/navigator.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace sj {

class NavigatorBar : public QWidget {
    Q_OBJECT
public:
    explicit NavigatorBar(QWidget* parent = nullptr);

    void showCells(const QVector<NavigatorCell>& cells, const QString& caption);
    QLabel* caption() const { return caption_; } // "已答 x/n" (answeredCount)
    QToolButton* cell(int number) const;         // from 1; null when there is none

signals:
    void jump(const QString& id);

private:
    QWidget* strip_ = nullptr;
    QHBoxLayout* cellsLayout_ = nullptr;
    QLabel* caption_ = nullptr;
    QVector<QToolButton*> buttons_;
};

} // namespace sj
