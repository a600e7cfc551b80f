#pragma once
// Shared helpers of the test programs.
#include "bank/bankbuilder.h"

#include <QByteArray>
#include <QString>

namespace sjtest {

// Reads and writes whole files; fail the current test on error.
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// Builds a bank from bank-source YAML text (tools/bank/FORMAT.md) into dir + "/data/kydata.gdb", content
// paths starting at dir; returns the bank path, or an empty text (and a test failure) when the build fails.
QString buildFixtureBank(const QString& yamlText, const QString& dir);
// The same with variations: another password, or rows changed before the commit (damaged fixtures).
QString buildFixtureBank(const QString& yamlText, const QString& dir,
                         const sj::authoring::BuildOptions& options);

} // namespace sjtest
