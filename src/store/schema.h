// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tables of the system's databases in SQLite's dialect: the bank as the authoring tool creates it, the
// answer, statistics and working-paper databases as this program creates them, and the bank check.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace sj {
class Database;
}

namespace sj::schema {

struct TableDef {
    QString name;
    QString ddl;                   // CREATE TABLE statement
    QStringList columns;           // in creation order
    QStringList zeroLengthColumns; // text columns this program may store the empty text in
};

// Bank tables in creation order: tk, init, nldata, tx, sjtable, sjzj, sjpy, zsd, stuxx, usert, ndtable.
const QList<TableDef>& bankTables();
QStringList bankDdl();

// Answer database: sjxx, sjda, sjsc, sjrecord, stucj (long form), tjsj, otherdb.
const QList<TableDef>& answerTables();
// Tables of the answer database that belong to this machine, not to the answers: a restore keeps the live
// database's rows of them (with those an answer file brings, each row once by its unique key), since they
// hold what is still to be done, as class mode's outbox of gradings not yet sent. Every such table's first
// column is its row number, given anew when rows are copied; its other columns are copied as they are and
// one of them is unique. Not made with the answer tables: the part that uses one makes it.
const QList<TableDef>& keptAnswerTables();
// classoutbox: class mode's gradings still to be sent (seq, id unique, classcode, payload).
const TableDef& classOutboxTable();

// Statistics database: stucj (short form), tjsj, otherdb.
const QList<TableDef>& statsTables();
// Working-paper database: zjt.
const TableDef& workingPaperTable();

QStringList ddlOf(const QList<TableDef>& tables);

// Makes every table of `tables` that the database lacks, in one transaction: a reader killed between
// creating a user database and committing its tables leaves a keyed file without them, which would
// otherwise be opened and fail on its first statement. Throws SqlError when a statement fails.
void addMissingTables(Database& db, const QList<TableDef>& tables);

// Indexes on the columns the per-question statements look rows up by (sjda.tmid, sjda.tmid1, tjsj.tmid,
// otherdb.tmid, sjrecord.sjid), made where the table exists and the index does not: the user databases grow
// to the size of the bank, and without them every look-up reads the whole table. Readers see no change.
// Throws SqlError when a statement fails (a read-only file, a busy database).
void addLookupIndexes(Database& db);

// Columns of `table` as the database holds them (empty when the table is missing).
QStringList tableColumns(Database& db, const QString& table);

// One entry of a database's schema as the engine itself reads it: from its statement text alone (the
// type column of the schema table is not what the engine goes by).
struct PlainObject {
    enum class Kind { Table, Index };
    Kind kind = Kind::Table;
    QString name;        // lower case
    QString table;       // an index's table, lower case (a table: its own name)
    QStringList columns; // lower case, in order
};

// The statement text of a schema entry read as a plain table or a plain index, the only objects the
// builder and this program write: comments, spacing and letter case are skipped as the engine skips
// them. A plain table has columns with at most a type and the constraints PRIMARY KEY [ASC|DESC]
// [AUTOINCREMENT], NOT NULL and NULL; a plain index lists columns of one table, each at most with ASC or
// DESC. Anything else (a trigger, a view, a virtual table, a default value, a check, a collation, an
// expression, a quoted name, a second statement) gives nothing.
std::optional<PlainObject> readPlainObject(const QString& sql);

// Every entry of the schema of `db` read with readPlainObject; `problem` names the first entry that is not
// a plain table of `tables` (or the engine's own sqlite_sequence), a plain index on one of them or an
// index the engine made itself, or whose recorded type or name disagrees with its statement. Statement
// failures are problems too.
struct SchemaScan {
    QList<PlainObject> objects;
    QString problem;
    // The table of that name, when it is plain.
    const PlainObject* table(const QString& name) const;
};
SchemaScan scanSchema(Database& db, const QSet<QString>& tables);

// The reader's safety check of a bank: its schema holds nothing but plain tables and indexes of the
// bank's tables (see scanSchema), and every table it reads exists with the columns it reads. Returns the
// empty text when the bank passes, else a description of the first problem. Statement failures are
// reported as problems, never thrown.
QString checkBankSchema(Database& db);

} // namespace sj::schema
