// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The paper bar (Panel74) above the paper view: "组卷", "批改试卷", "显示全部答案"/"隐藏全部答案",
// "重新答题", the clock caption (Panel25), the limit caption (Panel48), "设置" (Panel69) and the answer-time
// setting panel (Panel70) with its edit box and "确定", and the page's look: "界面设置", "放大", "缩小" and
// "打印" (shown when the bank allows printing). The "设置"/"确定" pair works on the answering clock
// directly; the other buttons are signals for the paper controller.
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sj {

class AnswerClock;
class Prompter;

inline const QString kMsgMinutesNotNumber = QStringLiteral("答题时间请输入0到99999之间的整数（分钟）");

class PaperBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLimitMinutes = 99999;
    PaperBar(AnswerClock& clock, Prompter& prompter, QWidget* parent = nullptr);

    void setClockText(const QString& text);      // Panel25
    void setShowAllCaption(const QString& text); // BitBtn2
    // Panel48: the limit caption; shown only when asked (the predefined paper has a limit).
    void setLimitCaption(const QString& text, bool show);
    // BitBtn8: shown only when the bank's settings allow printing.
    void setPrintVisible(bool visible);
    // ClassSync beside the clock: the class's sending ("已同步" / "待同步 n"); made and shown at the first
    // call, so a reader without a class has none.
    void setSyncText(const QString& text);
    QLabel* syncCaption() const { return syncCaption_; }
    // "自评简答、问答" (selfMarking): the reader's setting, shown without telling selfMarkingToggled.
    void setSelfMarking(bool on);

    // Button86Click: Panel70 in front with the limit in minutes.
    void openTimeSetting();
    // Button87Click: Panel70 hidden, then the limit from Edit3, shown in Panel48 when it is not 0. A text
    // that is no whole number (Edit3 takes digits only; it may be empty) changes nothing but shows
    // kMsgMinutesNotNumber.
    void applyTimeSetting();

signals:
    void assembleClicked();   // BitBtn5
    void gradeClicked();      // BitBtn1
    void showAllClicked();    // BitBtn2
    void redoClicked();       // BitBtn3
    void appearanceClicked(); // BitBtn4
    void zoomInClicked();     // BitBtn6
    void zoomOutClicked();    // BitBtn7
    void printClicked();      // BitBtn8
    void selfMarkingToggled(bool on);

private:
    AnswerClock& clock_;
    Prompter& prompter_;
    QLabel* clockCaption_ = nullptr; // Panel25
    QLabel* limitCaption_ = nullptr; // Panel48
    QLabel* syncCaption_ = nullptr;  // ClassSync
    QPushButton* showAll_ = nullptr; // BitBtn2
    QPushButton* print_ = nullptr;   // BitBtn8
    QCheckBox* selfMarking_ = nullptr;
    QWidget* times_ = nullptr;     // the clock, the limit, "设置" and Panel70
    QWidget* setting_ = nullptr;   // Panel70
    QLineEdit* minutes_ = nullptr; // Edit3
};

} // namespace sj
