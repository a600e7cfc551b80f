// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The favourites add panel (Panel76) over the paper: opened by a question's "收藏本题" link with the
// question's id and row, it adds the question under a category ("添加"), deletes its favourite ("删除", the
// panel stays) or closes ("取消").
#include "base/paperquestions.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;

namespace sj {

class Prompter;
class Tdm1;

class FavouritePanel : public QWidget {
    Q_OBJECT
public:
    // `questions` is the shown paper's question table; answerDbPath and nodeKey are asked at each action.
    FavouritePanel(Tdm1& dm, Prompter& prompter, const PaperQuestions& questions,
                   std::function<QString()> answerDbPath, std::function<QString()> nodeKey,
                   QWidget* parent = nullptr);

    // The link's question id (Label78) and row number in the question table (Label79); shows the panel.
    void openFor(const QString& questionId, int rowNumber);
    bool add();    // Button95 "添加": true when stored (the panel hides)
    void remove(); // Button100 "删除"

signals:
    // A question was added under `category` (its link then says so).
    void added(const QString& questionId, const QString& category);

private:
    bool openDatabase(bool create);

    Tdm1& dm_;
    Prompter& prompter_;
    const PaperQuestions& questions_;
    std::function<QString()> answerDbPath_;
    std::function<QString()> nodeKey_;
    QComboBox* category_ = nullptr;
    QLabel* id_ = nullptr;
    QLabel* row_ = nullptr;
};

} // namespace sj
