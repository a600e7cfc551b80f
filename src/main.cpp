// SPDX-License-Identifier: GPL-3.0-or-later
// The reader: one running instance per bank folder, the main window started on the bank's folder.
//
//   shijuan [BANK-FOLDER] [param:TEXT] [--exit-when-shown]
//   shijuan --help | --version
//
// BANK-FOLDER is the folder a bank was delivered in (it holds data/kydata.gdb); without it the executable's
// folder is used, and when that holds no bank (an installed reader) the bank chooser asks for one.
// --exit-when-shown prints "shown" and ends the program as soon as the first page has loaded in the shown
// window's content or paper view (start-up timing), or "chooser" when the bank chooser is shown.
#include "app/bankfolders.h"
#include "app/runfolder.h"
#include "app/runpaths.h"
#include "app/ui/bankchooser.h"
#include "app/ui/mainwindow.h"
#include "app/ui/readerrun.h"
#include "app/ui/singleinstance.h"
#include "base/ui/guardedapplication.h"
#include "base/ui/messageboxprompter.h"
#include "base/ui/toolkittranslations.h"
#include "base/ui/webview.h"
#include "store/datamodule.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The skin of the delivered bank: a Qt style sheet in data/HTMLPZ/Skin, applied when present.
void applySkin(QApplication& app, const QString& skinFile) {
    QFile f(skinFile);
    if (f.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(f.readAll()));
}

const char kUsage[] = "usage: shijuan [BANK-FOLDER] [param:TEXT]\n"
                      "       shijuan --help | --version\n"
                      "  BANK-FOLDER  the folder a bank was delivered in (it holds data/kydata.gdb)\n"
                      "  param:TEXT   start with a paper drawn from the chapters named by TEXT\n"
                      "  --help       print this text\n"
                      "  --version    print the version\n";

// An option the reader does not know: the usage on standard error, exit status 2 (as a bank folder it
// would only end in a message that the bank's file is missing).
int unknownOption(const char* option) {
    std::fprintf(stderr, "shijuan: unknown option %s\n%s", option, kUsage);
    return 2;
}

// --help, --version and unknown "--" options are answered before the window layer starts, so they work
// without a display. Returns the exit status, or -1 to start the reader. The toolkit's own options take one
// dash ("-platform offscreen") and are left to it; a folder whose name starts with "-" is given as "./-x".
int answeredOnTheCommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("shijuan %s\n", qUtf8Printable(sj::kProgramVersion));
            return 0;
        }
    }
    // From "param:" on, the words belong to the start parameter.
    for (int i = 1; i < argc && !std::strstr(argv[i], "param:"); ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0 && std::strcmp(argv[i], "--exit-when-shown") != 0)
            return unknownOption(argv[i]);
    }
    return -1;
}

// What the toolkit left of the command line (it takes its own options out): an argument before "param:"
// that still starts with "-" is an option nobody knows.
int unknownOptionLeft(const QStringList& args) {
    for (qsizetype i = 1; i < args.size() && !args.at(i).contains(QStringLiteral("param:")); ++i) {
        if (args.at(i).startsWith(u'-')) return unknownOption(qUtf8Printable(args.at(i)));
    }
    return -1;
}

// An installed reader has no bank beside it: the user chooses one. Returns the folder, or empty when the
// user quits. With exitWhenShown the chooser is only shown, reported and closed.
QString chooseBank(bool exitWhenShown) {
    sj::RecentBanks recent(sj::RecentBanks::defaultFile());
    sj::MessageBoxPrompter prompter;
    sj::BankChooser chooser(recent, sj::shippedSampleFolder(QApplication::applicationDirPath()),
                            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), prompter);
    prompter.setParent(&chooser);
    if (exitWhenShown) {
        QTimer::singleShot(0, &chooser, [&] {
            std::fputs("chooser\n", stdout);
            std::fflush(stdout);
            chooser.reject();
        });
    }
    return chooser.exec() == QDialog::Accepted ? chooser.chosenFolder() : QString();
}

} // namespace

int main(int argc, char** argv) {
    if (const int status = answeredOnTheCommandLine(argc, argv); status >= 0) return status;
    // Chromium refuses to run as root with its sandbox on.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    sj::registerWebSchemes();
    // The web engine shares its OpenGL contexts with the window layer.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    sj::GuardedApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // No organisation: the authoring tool uses the same name for its settings override.
    QApplication::setApplicationName(QStringLiteral("shijuan"));
    QApplication::setApplicationDisplayName(QStringLiteral("电子试卷"));
    QApplication::setQuitOnLastWindowClosed(false);
    sj::loadToolkitTranslations(app);

    QStringList args = QApplication::arguments();
    const bool exitWhenShown = args.removeAll(QStringLiteral("--exit-when-shown")) > 0;
    if (const int status = unknownOptionLeft(args); status >= 0) return status;
    sj::StartArguments start = sj::parseStartArguments(args, QApplication::applicationDirPath());
    if (!start.folderGiven && !sj::holdsBank(start.programFolder)) {
        const QString chosen = chooseBank(exitWhenShown);
        if (chosen.isEmpty()) return 0;
        start.programFolder = chosen + u'/';
    }

    // The user's private folder holds the instance lock, its socket and the run's work folder.
    QString problem;
    const QString privateFolder = sj::RunFolder::privateParent(&problem);
    if (privateFolder.isEmpty()) return sj::refuseStart(problem);
    // One reader per bank folder: a second start on the same bank raises the first and ends.
    sj::SingleInstance instance(privateFolder, start.programFolder);
    switch (instance.claim()) {
    case sj::SingleInstance::Claim::Other:
        return 0;
    case sj::SingleInstance::Claim::NoAnswer:
        return sj::refuseStart(
            QStringLiteral("another reader holds %1 but does not answer").arg(instance.socketPath()));
    case sj::SingleInstance::Claim::First:
        break;
    }
    if (!instance.listen())
        std::fprintf(stderr, "shijuan: cannot listen on %s\n", qPrintable(instance.socketPath()));
    std::unique_ptr<sj::RunFolder> run = sj::RunFolder::create(privateFolder, &problem);
    if (!run) return sj::refuseStart(problem);

    sj::RunPaths paths = sj::RunPaths::forSystem(start.programFolder, run->path());
    sj::Tdm1 dm(paths.workFolder);
    sj::MessageBoxPrompter prompter;
    sj::MainWindow window(dm, paths, prompter, start.startParameter);
    prompter.setParent(&window);
    instance.setWindow(&window);

    if (exitWhenShown) {
        QObject::connect(&window, &sj::MainWindow::firstPageShown, &app, [&] {
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            QTimer::singleShot(0, &app, [&] { app.exit(0); });
        });
    }
    // The bank joins the recently opened ones once it has shown its first page (after "shown" above): the
    // write, synced to disk, is no part of the way there, and a bank that does not open is not listed.
    QObject::connect(&window, &sj::MainWindow::firstPageShown, &app, [folder = start.programFolder] {
        sj::RecentBanks recent(sj::RecentBanks::defaultFile());
        QString error;
        if (!recent.add(folder, &error)) std::fprintf(stderr, "%s\n", qUtf8Printable(error));
    });
    applySkin(app, paths.skinFile);
    return sj::runMainWindow(window);
}
