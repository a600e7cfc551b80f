// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The per-bank user databases: answer database and statistics database under the temporary folder,
// working-paper database in the work folder. Where they live, how they are found, made and opened.
#include <QString>

class QDateTime;

namespace sj {

class Database;
class Tdm1;

namespace userdb {

// temp root (with trailing separator) + "kysoftdb/"
QString answerFolder(const QString& tempRoot);
// answerFolder + bank id + ".db1"
QString answerPath(const QString& tempRoot, const QString& bankId);
// answerFolder + bank id + "tj.db"
QString statsPath(const QString& tempRoot, const QString& bankId);
// work folder + "zjtable.xls"
QString workingPaperPath(const QString& workFolder);

// Message shown when making sure of the answer database fails: "组卷出错D" + stage.
QString msgAnswerDbError(int stage);
// An answer database that exists but is no database any more is kept beside it under this name and a
// fresh one is started: path + ".damaged-" + yyyyMMdd-hhmmss.
QString damagedName(const QString& path, const QDateTime& now);
// What the user is told then, naming both files.
QString msgAnswerDbDamaged(const QString& path, const QString& keptAs);
// Told when an answer database exists but cannot be opened for a draw by range.
QString msgAnswerDbUnreadable(const QString& path);

// Reset marker: when programFolder/deleteall exists, deletes the bank's answer and statistics databases
// (also their names with "1" appended) and renames the marker to "deleteall~1". True when a reset ran.
// When the rename fails the marker stays, so the reset runs again at the next start.
bool applyResetMarker(const QString& programFolder, const QString& answerDbPath, const QString& statsDbPath);

// Removes the journals in `folder` that no database needs any more: a rollback journal ("X-journal") whose
// database X is gone, and a master journal of a commit over two files ("X-mjHHHHHHHH", left when the
// reader was killed between the commit and its removal) that no rollback journal names. Only plain files
// of the user, untouched for `minAgeSeconds`, are removed (a live commit's are fresh). Returns how many.
int removeStaleJournals(const QString& folder, int minAgeSeconds = 60);

} // namespace userdb

// Opening an existing database (all operations below): if the path exists it is opened (a path ending
// in ".db1" with the fixed password of its kind, else with the given one); else if path + "1" exists that
// is opened with the fixed password and becomes the current path of its kind; else nothing happens.
// The answer operations make the opened path the current answer path (dm.answerPath).

// 1 when the path or path + "1" exists (whether or not the connection succeeded), 0 otherwise.
int connectdadata(Tdm1& dm, const QString& path, const QString& password);  // connection 2
int connectdadata5(Tdm1& dm, const QString& path, const QString& password); // answer connection
int connecttjdata(Tdm1& dm, const QString& path, const QString& password);  // connection 3

// Keeps a damaged answer database beside it under damagedName, tells the user (msgAnswerDbDamaged) and logs
// the cause; false (logged) when it cannot be moved.
bool setAsideDamagedAnswerDb(Tdm1& dm, const QString& path, const QString& cause);

// Creates the seven answer tables in an empty database, in one transaction: on connection 2 when it is open
// on `path` (and it stays open), else on connection 2 opened for it and closed again. Throws SqlError when a
// statement fails; false when the database cannot be opened.
[[nodiscard]] bool createansitable(Tdm1& dm, const QString& path, const QString& password);

// `db` is open on the user database at `path` (or under its other name, or at `current`, the path it was
// found at): such a connection is kept rather than opened again, which would derive its key again.
bool isOpenOnUserDb(const Database& db, const QString& path, const QString& current);

// Makes sure the answer database exists and is open on connection 2. Errors are reported through
// dm.messageSink as msgAnswerDbError(stage). A database that exists but is damaged is set aside under
// damagedName (reported with msgAnswerDbDamaged and logged) and a fresh one made in its place. True when
// connection 2 is open afterwards.
[[nodiscard]] bool createansit(Tdm1& dm, const QString& path, const QString& password);
// The same for the statistics database on connection 3 (failures are only logged).
[[nodiscard]] bool createtjdata(Tdm1& dm, const QString& path, const QString& password);
// The same for the working-paper database (empty password) on connection 2.
[[nodiscard]] bool createzjt(Tdm1& dm, const QString& path);

} // namespace sj
