// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reader's keys: Ctrl+F "查找", Ctrl+P "打印", Ctrl+Enter "批改试卷" on the main window, Esc closes
// the open panel of the main window or the secondary window in front, and the page's own keys (a stop per
// question, options by number or letter) on every paper shown. The shortcuts are named in the tooltips
// and in a help line under the paper.
#include <QObject>

class QLabel;
class QWidget;

namespace sj {

class PaperController;
class StudyTools;
class WebView;

class ReaderKeys : public QObject {
    Q_OBJECT
public:
    ReaderKeys(QWidget& window, PaperController& paper, StudyTools& tools, WebView& paperView);
    ~ReaderKeys() override;

    QLabel* helpLine() const { return help_; } // objectName "keyboardHelp"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Esc in `active` (the window of the key).
    bool escape(QWidget* active);

    QWidget& window_;
    PaperController& paper_;
    StudyTools& tools_;
    WebView& view_;
    QLabel* help_ = nullptr;
};

} // namespace sj
