// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared helpers of the test programs.
#include "bank/bankbuilder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <string>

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

// An object that runs statements of its own (a trigger, a view, a virtual table), planted in a database
// under a disguise the engine still honours: its schema entry's recorded type, or the spacing, comments or
// letter case of its statement text.
struct Disguise {
    std::string name;
    QString kind;       // "trigger", "view", "virtual table"
    QString create;     // the statement that makes it for real
    QString objectName; // its name
    QString recordedAs; // the type written into its schema entry
    QString text;       // the statement text written into its schema entry
};
// Disguised objects that run on a write to, or read, the table `table`.
QList<Disguise> disguises(const QString& table);
// Makes `d` in the open database `file` (keyed with `password`, or a bank file) and rewrites its schema
// entry; fails the current test on error.
void plantDisguised(const QString& file, const QString& password, bool bankFile, const Disguise& d);

} // namespace sjtest
