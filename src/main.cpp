// The reader: one running instance per installed copy, the main window started on the bank's folder.
//
//   shijuan [BANK-FOLDER] [param:TEXT] [--exit-when-shown]
//
// BANK-FOLDER is the folder a bank was delivered in (it holds data/kydata.gdb); without it the executable's
// folder is used. --exit-when-shown prints "shown" and ends the program as soon as the main window is shown
// (start-up timing).
#include "app/runpaths.h"
#include "app/singleinstancename.h"
#include "app/ui/mainwindow.h"
#include "base/ui/messageboxprompter.h"
#include "app/ui/singleinstance.h"
#include "base/ui/webview.h"
#include "store/datamodule.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

// The skin of the delivered bank: a Qt style sheet in data/HTMLPZ/Skin, applied when present.
void applySkin(QApplication& app, const QString& skinFile) {
    QFile f(skinFile);
    if (f.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(f.readAll()));
}

} // namespace

int main(int argc, char** argv) {
    // Chromium refuses to run as root with its sandbox on.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    sj::registerWebSchemes();
    // The web engine shares its OpenGL contexts with the window layer.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // No organisation: the authoring tool uses the same name for its settings override.
    QApplication::setApplicationName(QStringLiteral("shijuan"));
    QApplication::setApplicationDisplayName(QStringLiteral("电子试卷"));
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList args = QApplication::arguments();
    const bool exitWhenShown = args.removeAll(QStringLiteral("--exit-when-shown")) > 0;
    const QString executable = QApplication::applicationFilePath();

    sj::SingleInstance instance(sj::singleInstanceServerName(executable));
    if (instance.askRunningInstance()) return 0;

    const sj::StartArguments start = sj::parseStartArguments(args, QApplication::applicationDirPath());
    sj::RunPaths paths = sj::RunPaths::forSystem(start.programFolder);
    sj::Tdm1 dm(paths.workFolder);
    // The bank opens in the background while the window is made; the start-up takes that connection.
    dm.bankPath = paths.bankPath();
    dm.prepareBank();
    sj::MessageBoxPrompter prompter;
    sj::MainWindow window(dm, paths, prompter, start.startParameter);
    prompter.setParent(&window);
    instance.setWindow(&window);
    instance.listen();

    int exitCode = 0;
    QObject::connect(&window, &sj::MainWindow::finished, &app, [&](int code) {
        exitCode = code;
        QTimer::singleShot(0, &app, [&] { app.exit(exitCode); });
    });
    if (exitWhenShown) {
        QObject::connect(&window, &sj::MainWindow::shownByStartup, &app, [&] {
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, &app, [&] { app.exit(0); });
        });
    }
    applySkin(app, paths.skinFile);
    if (!window.start()) return 1;
    const int loopCode = app.exec();
    return exitCode != 0 ? exitCode : loopCode;
}
