// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/readerkeys.h"

#include "answering/pagekeys.h"
#include "answering/ui/favouritepanel.h"
#include "app/ui/papercontroller.h"
#include "app/ui/studytools.h"
#include "assembly/ui/assemblypanel.h"
#include "base/ui/webview.h"
#include "paper/ui/appearancepanel.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace sj {

namespace {

// Null widgets are skipped. The shortcut is appended to the tooltip or, if there is none, to the
// widget's "text" property: a button with no tooltip and text "打印" becomes "打印（Ctrl+P）".
void addToTooltip(QWidget* w, const QString& keys) {
    if (!w) return;
    const QString base = w->toolTip().isEmpty() ? w->property("text").toString() : w->toolTip();
    w->setToolTip(base + QStringLiteral("（") + keys + QStringLiteral("）"));
}

} // namespace

// Parented to the window, so the filter object goes when the window does.
ReaderKeys::ReaderKeys(QWidget& window, PaperController& paper, StudyTools& tools, WebView& paperView)
    : QObject(&window), window_(window), paper_(paper), tools_(tools), view_(paperView) {
    addToTooltip(window_.findChild<QWidget*>(QStringLiteral("BitBtn1")), QStringLiteral("Ctrl+Enter"));
    addToTooltip(window_.findChild<QWidget*>(QStringLiteral("BitBtn8")), QStringLiteral("Ctrl+P"));
    addToTooltip(window_.findChild<QWidget*>(QStringLiteral("SpeedButton15")), QStringLiteral("Ctrl+F"));
    addToTooltip(paper_.assemblyPanel(), QStringLiteral("Esc 关闭"));

    help_ = new QLabel(kKeyboardHelp, &window_);
    help_->setObjectName(QStringLiteral("keyboardHelp"));
    help_->setAccessibleName(QStringLiteral("键盘帮助"));
    help_->setWordWrap(true);

    // Every paper shown gets the page's keys.
    connect(&paper_.session(), &PaperSession::paperShown, this,
            [this] { view_.runScript(pageKeysScript()); });
    // An application-wide filter sees each key press before the object it is sent to, including
    // the page's inner widgets; the destructor removes it.
    qApp->installEventFilter(this);
}

ReaderKeys::~ReaderKeys() {
    qApp->removeEventFilter(this);
}

bool ReaderKeys::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses are handled; every other event takes the base class's path unchanged.
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* target = qobject_cast<QWidget*>(watched);
    // The window's keys, taken before the focused widget (the page) sees them.
    if (key->modifiers() == Qt::ControlModifier && target && target->window() == window_.window() &&
        !QApplication::activeModalWidget()) {
        // The modifiers must be exactly Ctrl, so Ctrl+Shift combinations pass through. Returning
        // true consumes the key, so the page never sees it.
        switch (key->key()) {
        case Qt::Key_F:
            tools_.openFind();
            return true;
        case Qt::Key_P:
            paper_.printByKey();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            paper_.grade();
            return true;
        default:
            break;
        }
    }
    // Every key other than a bare Esc goes on to its target.
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
    // A key nobody took travels up to the parents: each step asks again, and the first that closes ends it.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    // Esc acts on the top-level window holding the widget that received the key.
    return escape(widget->window());
}

bool ReaderKeys::escape(QWidget* active) {
    // While a modal widget is up, Esc is left to it.
    if (!active || QApplication::activeModalWidget()) return false;
    if (active != window_.window()) {
        // A secondary window (find, favourites, statistics): closed. Dialogs handle Esc themselves.
        if (qobject_cast<QDialog*>(active)) return false;
        active->close();
        return true;
    }
    // In the main window, each Esc closes a single panel: the assembly panel first, then the
    // appearance panel, then the favourites panel.
    if (paper_.assemblyPanel()->isVisible()) {
        paper_.assemblyPanel()->closePanel();
        return true;
    }
    // The casts give the initializer list a single element type; a null favourites panel is
    // skipped.
    for (QWidget* panel :
         {static_cast<QWidget*>(paper_.appearancePanel()), static_cast<QWidget*>(tools_.favouritePanel())}) {
        if (panel && panel->isVisible()) {
            panel->hide();
            return true;
        }
    }
    // With nothing open, Esc is not consumed and reaches the page.
    return false;
}

} // namespace sj
