#pragma once
// Shared helpers of the test programs.
#include <QByteArray>
#include <QString>

namespace sjtest {

// Reads and writes whole files; fail the current test on error.
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// Path of a file under tests/data.
QString dataPath(const QString& relative);

} // namespace sjtest
