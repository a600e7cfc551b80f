#include "app/ui/readerrun.h"

#include "app/ui/mainwindow.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <cstdio>

namespace sj {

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
    int loopCode = 0;
    if (!window.start()) {
        exitCode = 1;
    } else if (!finished) {
        looping = true;
        loopCode = QCoreApplication::exec();
        looping = false;
    }
    QObject::disconnect(done);
    return exitCode != 0 ? exitCode : loopCode;
}

} // namespace sj
