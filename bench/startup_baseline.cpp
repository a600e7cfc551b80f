// SPDX-License-Identifier: GPL-3.0-or-later
// The baseline of the start-up figures: a Qt WebEngine window with the reader's application set-up that
// shows one page, from process start until the page has finished loading in the shown window (then it
// exits). The page is the file given as the argument (the reader's first page, or the memory figure's plain
// page); without one a blank page. A page that fails to load ends the program with 1 and no "shown".
#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The web engine shares its OpenGL contexts with the window layer.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QWebEngineView view;
    // The same signal the reader gives with --exit-when-shown: the page is in the shown view.
    QObject::connect(&view, &QWebEngineView::loadFinished, &app, [&](bool ok) {
        if (!ok) {
            std::fputs("the page did not load\n", stderr);
            QTimer::singleShot(0, &app, [&] { app.exit(1); });
            return;
        }
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
        QTimer::singleShot(0, &app, [&] { app.exit(0); });
    });
    view.showMaximized();
    const QStringList args = QApplication::arguments();
    if (args.size() > 1)
        view.load(QUrl::fromLocalFile(args.at(1)));
    else
        view.setHtml(QStringLiteral("<html><body></body></html>"));
    return app.exec();
}
