// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/readerrun.h"

#include "app/endsignals.h"
#include "app/ui/mainwindow.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSessionManager>
#include <QString>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace sj {

namespace {

// The end the system asks for (a signal, the desktop session's end) takes the road of closing the window:
// the draft, the day's backup, the clearing of answers the bank asks for at close, the run folder removed.
// Only a modal dialog runs a loop of its own (the page is never waited for); one still open (a question
// under a grading) is answered "no" first, so that the operation it belongs to finishes before the window
// closes, and the close follows once its loop has returned. A dialog that does not go within a second (or
// an operation that opens one after another) does not hold the end: the window closes under it.
class OrderlyEnd {
public:
    static constexpr int kRetryMs = 20;
    static constexpr int kMaxRetries = 50;

    explicit OrderlyEnd(MainWindow& window) : window_(&window) {}

    void request() {
        if (!window_ || done_) return;
        if (retries_ < kMaxRetries && QThread::currentThread()->loopLevel() > 1) {
            ++retries_;
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
            QTimer::singleShot(kRetryMs, window_, [this] { request(); });
            return;
        }
        done_ = true;
        window_->closeMainWindow();
    }

private:
    QPointer<MainWindow> window_;
    bool done_ = false;
    int retries_ = 0;
};

} // namespace

int refuseStart(const QString& cause) {
    std::fprintf(stderr, "shijuan: %s\n", qPrintable(cause));
    QMessageBox::warning(nullptr, QStringLiteral("提示"), QStringLiteral("软件无法启动：") + cause);
    return 1;
}

int runMainWindow(MainWindow& window) {
    int exitCode = 0;
    bool finished = false;
    bool looping = false;
    const QMetaObject::Connection done = QObject::connect(&window, &MainWindow::finished, [&](int code) {
        exitCode = code;
        finished = true;
        // Asked of the main loop only once it runs; the close handler finishes first.
        if (looping) QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); });
    });
    // Ended by the system: the same road as closing the window.
    OrderlyEnd orderlyEnd(window);
    EndSignals endSignals;
    QObject::connect(&endSignals, &EndSignals::endRequested, &window, [&] { orderlyEnd.request(); });
    const QMetaObject::Connection sessionEnds = QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, &window, [&](QSessionManager&) { orderlyEnd.request(); });
    // The loop ends some other way (the session's quit): nothing can wait any more, the window closes now.
    const QMetaObject::Connection quitting =
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, &window, [&] {
            if (!finished) window.closeMainWindow();
        });
    int loopCode = 0;
    if (!window.start()) {
        exitCode = 1;
    } else if (!finished) {
        looping = true;
        loopCode = QCoreApplication::exec();
        looping = false;
    }
    QObject::disconnect(done);
    QObject::disconnect(sessionEnds);
    QObject::disconnect(quitting);
    return exitCode != 0 ? exitCode : loopCode;
}

} // namespace sj
