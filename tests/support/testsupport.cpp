#include "testsupport.h"

#include "bank/bankbuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace sjtest {

QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

QString buildFixtureBank(const QString& yamlText, const QString& dir) {
    return buildFixtureBank(yamlText, dir, {});
}

QString buildFixtureBank(const QString& yamlText, const QString& dir,
                         const sj::authoring::BuildOptions& options) {
    const QString bank = dir + QStringLiteral("/data/kydata.gdb");
    try {
        sj::authoring::buildBankFromText(yamlText, dir, bank, options);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "fixture bank: " << e.what();
        return {};
    }
    return bank;
}

} // namespace sjtest
