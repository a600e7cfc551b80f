// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The assembly panel (Panel4): range list, type and difficulty boxes, wanted count, the condition grid with
// "添加条件"/"删除条件", the scope buttons, "组卷" and "关闭". The conditions themselves live in the
// Assembler; the panel edits them and shows the counts a draw wrote back.
#include <QString>
#include <QWidget>
#include <functional>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace sj {

class Assembler;
class Tdm1;

inline const QString kAssemblyPanelTitle = QStringLiteral("组卷条件");

class AssemblyPanel : public QWidget {
    Q_OBJECT
public:
    AssemblyPanel(Assembler& assembler, Tdm1& dm, QWidget* parent = nullptr);

    // SpeedButton8 / BitBtn5: shows and raises the panel, refreshes the type list; with a tree of exactly
    // one chapter the scope buttons are hidden.
    void openPanel(bool singleChapter);
    // Button85 "获取题型": the bank's distinct types replace the type list (when there are any).
    void refreshTypes();
    // A question chapter was opened: the hidden type box holds "全部题型" and the kinds of its questions
    // (left as it is when the chapter has none).
    void refillChapterTypes(const QString& nodeKey);
    QComboBox* chapterTypes() const { return chapterTypes_; }
    // The predefined paper's iswj: the range list keeps "全部试题", "未做试题", "已做试题" only.
    void setHideGradedRanges(bool hide);
    // Shows range, scope and grid as the Assembler holds them (after they were loaded from the settings).
    void showConditions();
    // Writes the range and the scope chosen on screen into the Assembler's conditions.
    void takeConditions();
    // Shows the "实际取题数" cell of one grid row (1-based) as the Assembler's grid holds it.
    void showActualCount(int gridRow);
    // Whole-paper layout: "全部目录试题" chosen, scope buttons hidden.
    void chooseAllChaptersHidden();

    // Called by "组卷" after the range and scope were taken, before the Assembler runs (selection refresh).
    std::function<void()> beforeAssemble;

    // Button5, Button6, Button54.
    void addCondition();
    void deleteCondition();
    void assemble();
    // "模拟考试": one row per question type of the bank over all chapters (the student may change them).
    void fillMockExam();
    // "关闭" and Esc.
    void closePanel();

    // Where the condition rows are kept for the bank after every change; empty: not kept.
    QString keptConditionsFile;

signals:
    void closed();

private:
    // The parts of the panel, top to bottom; each makes its controls and connects them.
    QGridLayout* makeConditionFields();
    QHBoxLayout* makeGridButtons();
    QTableWidget* makeGrid();
    QWidget* makeScopePanel();
    QHBoxLayout* makeActions();
    void showGrid();
    void keepConditions();

    Assembler& assembler_;
    Tdm1& dm_;
    QComboBox* range_ = nullptr; // ComboBox4
    QComboBox* type_ = nullptr;  // ComboBox9
    QComboBox* chapterTypes_ = nullptr;
    QComboBox* difficulty_ = nullptr; // ComboBox8
    QLineEdit* count_ = nullptr;      // Edit2
    QTableWidget* grid_ = nullptr;    // StringGrid4
    QWidget* scopePanel_ = nullptr;   // Panel6
    QRadioButton* current_ = nullptr; // RadioButton20
    QRadioButton* branch_ = nullptr;  // RadioButton21
    QRadioButton* all_ = nullptr;     // RadioButton18
};

} // namespace sj
