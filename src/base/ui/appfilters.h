// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Application-wide hooks: the key filter and selection collapse while content protection is on, and the
// restoring of a minimised main window when the application is activated.
#include <QObject>
#include <QPointer>
#include <QSet>

class QWidget;

namespace sj {

// While protection is on, no key pressed with Ctrl reaches any control (no copy, paste or select-all by
// keyboard), and a mouse press or release on a watched view collapses its selection.
class ContentProtectionFilter : public QObject {
    Q_OBJECT
public:
    explicit ContentProtectionFilter(QObject* parent = nullptr);
    // Installs the filter on the application.
    void install();

    void setProtected(bool on) { protected_ = on; }
    bool isProtected() const { return protected_; }
    // A question, sub-question, answer or explanation view whose selection is collapsed on mouse-down.
    void watchView(QWidget* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool belongsToWatchedView(QObject* object) const;
    void collapseSelection(QObject* object);

    bool protected_ = false;
    QList<QPointer<QWidget>> views_;
};

// Brings the window back from minimised when the application becomes active.
class ActivationRestorer : public QObject {
    Q_OBJECT
public:
    explicit ActivationRestorer(QWidget* window);
    // What the handler does; public so that the single-instance server can use it.
    static void restore(QWidget* window);

private:
    QPointer<QWidget> window_;
};

} // namespace sj
