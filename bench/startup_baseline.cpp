// The baseline of the start-up figure: an empty Qt WebEngine window, from process start until it is shown
// (then it exits), with the same application set-up as the reader.
#include <QApplication>
#include <QTimer>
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
    view.showMaximized();
    // The same signal the reader gives with --exit-when-shown.
    QTimer::singleShot(0, &app, [&] {
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
        app.exit(0);
    });
    return app.exec();
}
