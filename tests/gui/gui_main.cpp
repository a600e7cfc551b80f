// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the window test classes; the first argument, when it names a class, runs only that one.
#include "base/ui/toolkittranslations.h"
#include "base/ui/webview.h"
#include "guitest_classes.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTest>

int main(int argc, char** argv) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    sj::registerWebSchemes();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setApplicationName(QStringLiteral("shijuan-gui-tests"));
    QStandardPaths::setTestModeEnabled(true);
    sj::loadToolkitTranslations(app);

    QString only;
    QStringList args = app.arguments();
    if (args.size() > 1 && !args[1].startsWith(QLatin1Char('-'))) only = args.takeAt(1);
    int failures = 0;
    int ran = 0;
    for (const auto& make : guitest::testClasses()) {
        std::unique_ptr<QObject> test(make());
        if (!only.isEmpty() && only != QString::fromLatin1(test->metaObject()->className())) continue;
        ++ran;
        failures += QTest::qExec(test.get(), args);
    }
    // A class named on the command line that no file registers would otherwise pass without running.
    if (ran == 0) {
        qWarning("no test class named %s", qUtf8Printable(only));
        return 1;
    }
    return failures;
}
