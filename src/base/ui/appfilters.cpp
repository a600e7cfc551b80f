// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ui/appfilters.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWebEngineView>
#include <QWidget>

namespace sj {

ContentProtectionFilter::ContentProtectionFilter(QObject* parent) : QObject(parent) {}

void ContentProtectionFilter::install() {
    // Installed on the application object, the filter sees every event sent to any object before
    // that object gets it.
    qApp->installEventFilter(this);
}

void ContentProtectionFilter::watchView(QWidget* view) {
    views_.append(view);
}

bool ContentProtectionFilter::belongsToWatchedView(QObject* object) const {
    // Walks up from the receiver through its parents, so a press on a child of a watched view
    // still counts; a destroyed view is null in its QPointer and is never matched.
    for (auto* o = object; o; o = o->parent()) {
        for (const auto& v : views_)
            if (v && v == o) return true;
    }
    return false;
}

// Climbs to the nearest web view ancestor and collapses its page's selection to the start by
// script; nothing happens when no ancestor is a web view.
void ContentProtectionFilter::collapseSelection(QObject* object) {
    for (auto* o = object; o; o = o->parent()) {
        if (auto* web = qobject_cast<QWebEngineView*>(o)) {
            web->page()->runJavaScript(QStringLiteral(
                "(function(){var s=window.getSelection();if(s&&s.rangeCount)s.collapseToStart();})()"));
            return;
        }
    }
}

bool ContentProtectionFilter::eventFilter(QObject* watched, QEvent* event) {
    // With protection off, every event passes untouched.
    if (!protected_) return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    // ShortcutOverride is caught as well, so Ctrl shortcuts are stopped before the shortcut system
    // acts on them; returning true consumes the key for every receiver, not only the watched
    // views.
    case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // Mouse events are never consumed: the press still reaches the view, and only its
        // selection is collapsed.
        if (belongsToWatchedView(watched)) collapseSelection(watched);
        break;
    default:
        break;
    }
    return false;
}

ActivationRestorer::ActivationRestorer(QWidget* window) : QObject(window), window_(window) {
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && window_ && window_->isMinimized()) restore(window_);
    });
}

void ActivationRestorer::restore(QWidget* window) {
    if (!window) return;
    // Clears only the minimised bit, so a maximised state is kept; a hidden window is then left
    // hidden instead of being shown.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (window->isHidden()) return;
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace sj
