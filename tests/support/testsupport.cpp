// SPDX-License-Identifier: GPL-3.0-or-later
#include "testsupport.h"

#include "bank/bankbuilder.h"
#include "store/sqlengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

namespace sjtest {

// A failed open marks the current test as failed but lets it continue; callers get an empty array,
// which their own comparisons then report as a mismatch.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // Parent folders are made first, so fixtures can name nested paths such as
    // content/q2.files/pic.gif inside a fresh temporary folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A short write fails the test just as a failed open does; neither stops the test.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

QString buildFixtureBank(const QString& yamlText, const QString& dir) {
    return buildFixtureBank(yamlText, dir, {});
}

QString buildFixtureBank(const QString& yamlText, const QString& dir,
                         const sj::authoring::BuildOptions& options) {
    // The bank always goes to data/kydata.gdb under dir, whatever the options are.
    const QString bank = dir + QStringLiteral("/data/kydata.gdb");
    // Any std::exception from the builder, source errors included, becomes a test failure and an
    // empty path, which callers check before using the bank.
    try {
        sj::authoring::buildBankFromText(yamlText, dir, bank, options);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "fixture bank: " << e.what();
        return {};
    }
    return bank;
}

QList<Disguise> disguises(const QString& table) {
    // The %1 placeholders are filled with the table name below; the trigger empties the very table
    // whose insert fires it.
    const QString trigger = "CREATE TRIGGER tr AFTER INSERT ON %1 BEGIN DELETE FROM %1; END";
    const QString view = "CREATE VIEW vw AS SELECT * FROM %1";
    const QString vtab = "CREATE VIRTUAL TABLE vt USING fts4(x)";
    // Each entry holds the test name, the kind, the real statement, the object name, the type to
    // record in the schema entry and the text to record there; the text equals the real statement
    // when only the recorded type is disguised.
    const QList<Disguise> list = {
        {"triggerRecordedAsTable", "trigger", trigger, "tr", "table", trigger},
        {"triggerRecordedAsIndex", "trigger", trigger, "tr", "index", trigger},
        {"triggerSpaced", "trigger", trigger, "tr", "table",
         "CREATE  \t\n TRIGGER tr AFTER INSERT ON %1 BEGIN DELETE FROM %1; END"},
        {"triggerCommented", "trigger", trigger, "tr", "table",
         "CREATE /* table */ TRIGGER tr AFTER INSERT ON %1 BEGIN DELETE FROM %1; END"},
        {"triggerLineComment", "trigger", trigger, "tr", "table",
         "CREATE -- table\nTRIGGER tr AFTER INSERT ON %1 BEGIN DELETE FROM %1; END"},
        {"triggerLetterCase", "trigger", trigger, "tr", "table",
         "cReAtE tRiGgEr tr AFTER INSERT ON %1 BEGIN DELETE FROM %1; END"},
        {"viewRecordedAsTable", "view", view, "vw", "table", view},
        {"viewSpaced", "view", view, "vw", "table", "CREATE \r\n  VIEW vw AS SELECT * FROM %1"},
        {"viewCommented", "view", view, "vw", "table", "CREATE /**/VIEW vw AS SELECT * FROM %1"},
        {"viewLetterCase", "view", view, "vw", "table", "create vIeW vw as select * from %1"},
        {"virtualTable", "virtual table", vtab, "vt", "table", vtab},
        {"virtualTableSpaced", "virtual table", vtab, "vt", "table",
         "CREATE   VIRTUAL\tTABLE vt USING fts4(x)"},
        {"virtualTableCommented", "virtual table", vtab, "vt", "table",
         "CREATE /* plain */ VIRTUAL TABLE vt USING fts4(x)"},
        {"virtualTableLetterCase", "virtual table", vtab, "vt", "table",
         "create Virtual table vt using FTS4(x)"},
    };
    QList<Disguise> out;
    // d is a copy, so list stays as written; arg fills every %1, so with table tk the view text
    // becomes CREATE VIEW vw AS SELECT * FROM tk, while the virtual-table texts have no % and are
    // kept.
    for (Disguise d : list) {
        if (d.create.contains(u'%')) d.create = d.create.arg(table);
        if (d.text.contains(u'%')) d.text = d.text.arg(table);
        out << d;
    }
    return out;
}

void plantDisguised(const QString& file, const QString& password, bool bankFile, const Disguise& d) {
    sj::Database db;
    sj::OpenOptions o;
    o.bankFile = bankFile;
    // ASSERT_TRUE returns from this void function on failure, so nothing is planted in a database
    // that did not open.
    ASSERT_TRUE(db.open(file, password, o)) << db.lastError().toStdString();
    // The reader's connections deny the engine's optional modules; a crafted file is made without them.
    sqlite3_set_authorizer(db.handle(), nullptr, nullptr);
    // The object is first made for real with its true statement; only afterwards is its schema
    // entry rewritten.
    db.exec(d.create);
    // SQLite refuses direct updates of sqlite_master unless writable_schema is on.
    db.exec(QStringLiteral("PRAGMA writable_schema=ON"));
    // Only the row named objectName changes: its recorded type and statement text take the
    // disguise, while the object made above stays as it is.
    db.exec(QStringLiteral("UPDATE sqlite_master SET type=?, sql=? WHERE name=?"),
            {d.recordedAs, d.text, d.objectName});
}

} // namespace sjtest
