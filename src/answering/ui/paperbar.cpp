// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/ui/paperbar.h"

#include "answering/answerclock.h"
#include "answering/grading.h"
#include "answering/selfmarking.h"
#include "base/prompter.h"
#include "base/ui/controls.h"
#include "base/ui/wraplayout.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace sj {

namespace {
// The minimum width is the larger of 90 and the advance of the longest expected text plus 12. It
// is measured in the label's font at creation, so a later font change does not update it.
QLabel* captionPanel(const QString& name, const QString& caption, QWidget* parent) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setFrameShape(QFrame::StyledPanel);
    l->setAlignment(Qt::AlignCenter);
    // Room for the longest text it shows ("剩余 0:59:59", "答题时间:99999分钟") in the font of the moment.
    l->setMinimumWidth(
        qMax(90, l->fontMetrics().horizontalAdvance(QStringLiteral("答题时间:99999分钟")) + 12));
    return l;
}
} // namespace

// clock_ and prompter_ are held by reference, so both must outlive the bar.
PaperBar::PaperBar(AnswerClock& clock, Prompter& prompter, QWidget* parent)
    : QWidget(parent), clock_(clock), prompter_(prompter) {
    setObjectName(QStringLiteral("Panel74"));
    // The groups (the actions, the self-marking setting, the time): side by side, or the later ones below
    // when the text is large or the window narrow; nothing is clipped.
    auto* bar = new WrapLayout(this);
    bar->setContentsMargins(4, 2, 4, 2);
    auto* actions = new QWidget(this);
    auto* h = new QHBoxLayout(actions);
    h->setContentsMargins(0, 0, 0, 0);
    // times_ holds the clock caption, the limit caption, the "设置" panel and Panel70, and later the
    // sync caption as well.
    times_ = new QWidget(this);
    auto* t = new QHBoxLayout(times_);
    t->setContentsMargins(0, 0, 0, 0);
    // The self-marking setting is a group of its own, so that it wraps apart from the buttons.
    selfMarking_ = new QCheckBox(kSelfMarkingCaption, this);
    selfMarking_->setObjectName(QStringLiteral("selfMarking"));
    selfMarking_->setAccessibleName(kSelfMarkingCaption);
    selfMarking_->setToolTip(QStringLiteral("批改后对照正确答案，自己判定简答题和问答题的对错"));
    bar->addWidget(actions);
    bar->addWidget(selfMarking_);
    bar->addWidget(times_);
    bar->setAlignment(times_, Qt::AlignRight);

    auto* assemble = namedButton(QStringLiteral("BitBtn5"), QStringLiteral("组卷"), actions);
    auto* grade = namedButton(QStringLiteral("BitBtn1"), QStringLiteral("批改试卷"), actions);
    showAll_ = namedButton(QStringLiteral("BitBtn2"), kShowAllAnswers, actions);
    auto* redo = namedButton(QStringLiteral("BitBtn3"), QStringLiteral("重新答题"), actions);
    auto* appearance = namedButton(QStringLiteral("BitBtn4"), QStringLiteral("界面设置"), actions);
    auto* zoomIn = namedButton(QStringLiteral("BitBtn6"), QStringLiteral("放大"), actions);
    auto* zoomOut = namedButton(QStringLiteral("BitBtn7"), QStringLiteral("缩小"), actions);
    print_ = namedButton(QStringLiteral("BitBtn8"), QStringLiteral("打印"), actions);
    print_->hide();
    for (QPushButton* b : {assemble, grade, showAll_, redo, appearance, zoomIn, zoomOut, print_})
        h->addWidget(b);

    clockCaption_ = captionPanel(QStringLiteral("Panel25"), QStringLiteral("答题时间"), times_);
    limitCaption_ = captionPanel(QStringLiteral("Panel48"), QStringLiteral("时间"), times_);
    // Stays hidden until setLimitCaption is asked to show it or applyTimeSetting sets a limit
    // above 0.
    limitCaption_->hide();
    t->addWidget(clockCaption_);
    t->addWidget(limitCaption_);

    auto* settingButtonPanel = new QWidget(times_);
    settingButtonPanel->setObjectName(QStringLiteral("Panel69"));
    auto* sh = new QHBoxLayout(settingButtonPanel);
    sh->setContentsMargins(0, 0, 0, 0);
    auto* set = namedButton(QStringLiteral("Button86"), QStringLiteral("设置"), settingButtonPanel);
    sh->addWidget(set);
    t->addWidget(settingButtonPanel);

    // Panel70 stays hidden until openTimeSetting; applyTimeSetting hides it again.
    setting_ = new QWidget(times_);
    setting_->setObjectName(QStringLiteral("Panel70"));
    auto* th = new QHBoxLayout(setting_);
    th->setContentsMargins(0, 0, 0, 0);
    th->addWidget(new QLabel(QStringLiteral("答题时间："), setting_));
    minutes_ = new QLineEdit(setting_);
    minutes_->setObjectName(QStringLiteral("Edit3"));
    // Five digits at any text scale.
    minutes_->setMinimumWidth(minutes_->fontMetrics().horizontalAdvance(QStringLiteral("999999")) + 12);
    minutes_->setMaximumWidth(minutes_->minimumWidth());
    // Whole minutes only, checked as they are typed.
    minutes_->setValidator(new QIntValidator(0, kMaxLimitMinutes, minutes_));
    th->addWidget(minutes_);
    th->addWidget(new QLabel(QStringLiteral("分钟"), setting_));
    auto* ok = namedButton(QStringLiteral("Button87"), QStringLiteral("确定"), setting_);
    th->addWidget(ok);
    // Its captions and button keep the width of their text: the bar's stretch gives way first.
    for (QWidget* w : setting_->findChildren<QWidget*>()) {
        if (w != minutes_) w->setMinimumWidth(w->sizeHint().width());
        w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    setting_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setting_->hide();
    t->addWidget(setting_);

    // The eight action buttons and the check box are passed straight on as signals; only "设置" and
    // "确定" are handled here.
    connect(assemble, &QPushButton::clicked, this, &PaperBar::assembleClicked);
    connect(grade, &QPushButton::clicked, this, &PaperBar::gradeClicked);
    connect(showAll_, &QPushButton::clicked, this, &PaperBar::showAllClicked);
    connect(redo, &QPushButton::clicked, this, &PaperBar::redoClicked);
    connect(appearance, &QPushButton::clicked, this, &PaperBar::appearanceClicked);
    connect(zoomIn, &QPushButton::clicked, this, &PaperBar::zoomInClicked);
    connect(zoomOut, &QPushButton::clicked, this, &PaperBar::zoomOutClicked);
    connect(print_, &QPushButton::clicked, this, &PaperBar::printClicked);
    connect(selfMarking_, &QCheckBox::toggled, this, &PaperBar::selfMarkingToggled);
    connect(set, &QPushButton::clicked, this, &PaperBar::openTimeSetting);
    connect(ok, &QPushButton::clicked, this, &PaperBar::applyTimeSetting);
}

void PaperBar::setSelfMarking(bool on) {
    // The blocker stops toggled for as long as it lives, so setting the box from code never emits
    // selfMarkingToggled; signals resume when it leaves scope.
    const QSignalBlocker quiet(selfMarking_);
    selfMarking_->setChecked(on);
}

void PaperBar::setClockText(const QString& text) {
    clockCaption_->setText(text);
}

void PaperBar::setSyncText(const QString& text) {
    // The caption is made on the first call and inserted right after the clock caption. The cast
    // relies on times_ keeping the QHBoxLayout made in the constructor.
    if (!syncCaption_) {
        syncCaption_ = captionPanel(QStringLiteral("ClassSync"), text, times_);
        syncCaption_->setAccessibleName(QStringLiteral("班级同步"));
        auto* t = static_cast<QHBoxLayout*>(times_->layout());
        t->insertWidget(t->indexOf(clockCaption_) + 1, syncCaption_);
    }
    syncCaption_->setText(text);
    syncCaption_->setAccessibleDescription(text);
}

void PaperBar::setShowAllCaption(const QString& text) {
    showAll_->setText(text);
}

// A false show does not hide a caption that is already shown; it only sets the text.
void PaperBar::setLimitCaption(const QString& text, bool show) {
    limitCaption_->setText(text);
    if (show) limitCaption_->show();
}

void PaperBar::setPrintVisible(bool visible) {
    print_->setVisible(visible);
}

void PaperBar::openTimeSetting() {
    setting_->show();
    setting_->raise();
    // Each opening refills the box with the clock's current limit, discarding whatever was typed
    // but not applied before.
    minutes_->setText(clock_.limitEditText());
}

void PaperBar::applyTimeSetting() {
    // The panel closes before the text is checked, so a rejected entry also closes it; on failure
    // the limit caption keeps its old text and visibility.
    setting_->hide();
    QString caption;
    if (!clock_.applyLimitText(minutes_->text(), &caption)) {
        prompter_.message(kMsgMinutesNotNumber);
        return;
    }
    // The limit just set is shown; without one the caption goes.
    limitCaption_->setText(caption);
    // Entering 0 hides the caption; entering 30 shows whatever caption the clock produced for that
    // limit.
    limitCaption_->setVisible(clock_.limitSeconds() > 0);
}

} // namespace sj
