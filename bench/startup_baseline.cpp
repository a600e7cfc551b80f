// The baseline of the start-up figures: an empty Qt WebEngine window, from process start until it is shown
// and has finished loading a blank page (then it exits), with the same application set-up as the reader.
// With a file argument it loads that page instead (the memory figure).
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
    view.showMaximized();
    // The same signal the reader gives with --exit-when-shown: the page is in the view.
    QObject::connect(&view, &QWebEngineView::loadFinished, &app, [&](bool) {
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
        QTimer::singleShot(0, &app, [&] { app.exit(0); });
    });
    const QStringList args = QApplication::arguments();
    if (args.size() > 1)
        view.load(QUrl::fromLocalFile(args.at(1)));
    else
        view.setHtml(QStringLiteral("<html><body></body></html>"));
    return app.exec();
}
