// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/answerdbs.h"

#include "base/privatefiles.h"
#include "store/datamodule.h"
#include "store/schema.h"
#include "store/secrets.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace sj {

namespace userdb {

// The temporary root is turned to '/' separators and given one trailing '/' unless it is empty or
// has one already, so "C:\Temp" becomes "C:/Temp/kysoftdb/", while an empty root gives the
// relative "kysoftdb/".
QString answerFolder(const QString& tempRoot) {
    QString root = QDir::fromNativeSeparators(tempRoot);
    if (!root.isEmpty() && !root.endsWith(u'/')) root += u'/';
    return root + QStringLiteral("kysoftdb/");
}

// For bank id "A1" this gives ".../kysoftdb/A1.db1"; the statistics name below has no dot before
// "tj", giving "A1tj.db".
QString answerPath(const QString& tempRoot, const QString& bankId) {
    return answerFolder(tempRoot) + bankId + QStringLiteral(".db1");
}

QString statsPath(const QString& tempRoot, const QString& bankId) {
    return answerFolder(tempRoot) + bankId + QStringLiteral("tj.db");
}

// Same separator rule as answerFolder: "D:\Work" becomes "D:/Work/zjtable.xls".
QString workingPaperPath(const QString& workFolder) {
    QString folder = QDir::fromNativeSeparators(workFolder);
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder + QStringLiteral("zjtable.xls");
}

// The stage is the step of createansit that failed, for example "组卷出错D5" while the answer tables
// were being made.
QString msgAnswerDbError(int stage) {
    return QStringLiteral("组卷出错D") + QString::number(stage);
}

// An empty path is skipped; for each database the file, its name with "1" appended, and both their
// "-journal" files are removed, with removal failures ignored. True once the marker was found,
// whether or not the rename below succeeds.
bool applyResetMarker(const QString& programFolder, const QString& answerDbPath, const QString& statsDbPath) {
    const QDir dir(programFolder);
    const QString marker = dir.filePath(QStringLiteral("deleteall"));
    if (!QFileInfo::exists(marker)) return false;
    for (const QString& db : {statsDbPath, answerDbPath}) {
        if (db.isEmpty()) continue;
        for (const QString& name : {db, db + u'1'}) {
            QFile::remove(name);
            QFile::remove(name + QStringLiteral("-journal"));
        }
    }
    // Fails when "deleteall~1" exists already: the marker then stays and the reset repeats next time.
    QFile::rename(marker, dir.filePath(QStringLiteral("deleteall~1")));
    return true;
}

// Two passes over one listing: the first gathers the tail bytes of every rollback journal, and
// only then does the second remove anything, so a master journal is still judged by journals the
// second pass may delete.
int removeStaleJournals(const QString& folder, int minAgeSeconds) {
    const QDir dir(folder);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-minAgeSeconds);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // What the rollback journals name: a journal ends with the name of its master journal, if any.
    QByteArray tails;
    for (const QFileInfo& f : files) {
        if (!f.fileName().endsWith(QLatin1String("-journal")) || f.isSymLink()) continue;
        QFile in(f.filePath());
        if (!in.open(QIODevice::ReadOnly)) continue;
        // Only the last 8192 bytes are read; for a shorter file the seek goes to 0 and the whole
        // file is read.
        in.seek(std::max<qint64>(0, in.size() - 8192));
        tails += in.read(8192);
    }
    static const QRegularExpression master(QStringLiteral("-mj[0-9A-Fa-f]{8}$"));
    int removed = 0;
    for (const QFileInfo& f : files) {
        const QString name = f.fileName();
        // Symbolic links, files not the user's, and files modified less than minAgeSeconds ago are
        // never removed.
        if (f.isSymLink() || !isOwnFileOrMissing(f.filePath()) || f.lastModified() > before) continue;
        bool stale = false;
        // chopped(8) strips "-journal", so "A1.db1-journal" is stale only when "A1.db1" no longer
        // exists.
        if (name.endsWith(QLatin1String("-journal")))
            stale = !QFileInfo::exists(dir.filePath(name.chopped(8)));
        else if (master.match(name).hasMatch())
            stale = !tails.contains(QFile::encodeName(f.fileName()));
        if (stale && QFile::remove(f.filePath())) ++removed;
    }
    return removed;
}

QString damagedName(const QString& path, const QDateTime& now) {
    return path + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyyyMMdd-hhmmss"));
}

QString msgAnswerDbDamaged(const QString& path, const QString& keptAs) {
    return QStringLiteral("答题数据库无法打开：") + QDir::toNativeSeparators(path) +
           QStringLiteral("\r\n已另存为：") + QDir::toNativeSeparators(keptAs) +
           QStringLiteral("\r\n现已使用新的答题数据库。");
}

QString msgAnswerDbUnreadable(const QString& path) {
    return QStringLiteral("答题数据库无法打开：") + QDir::toNativeSeparators(path) +
           QStringLiteral("\r\n无法按答题情况取题。");
}

} // namespace userdb

namespace {

enum class Kind { Answer, Answer5, Stats };

// Answer and Answer5 share one fixed password; only Stats uses the statistics fallback.
QString fixedPassword(Kind kind) {
    return kind == Kind::Stats ? Secrets::get().statsFallback : Secrets::get().answers;
}

void log(Tdm1& dm, const QString& text);

// Completes a user database on open: the tables a crash during its creation left out, then the lookup
// indexes of a database that predates them.
void addIndexes(Tdm1& dm, Database& db, const QList<schema::TableDef>& tables) {
    // Failures are caught and only logged, so a database that cannot be completed still counts as
    // connected.
    try {
        schema::addMissingTables(db, tables);
        schema::addLookupIndexes(db);
    } catch (const std::exception& e) {
        log(dm,
            QStringLiteral("completing ") + db.path() + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// connectda5 returns an int, and only 1 counts as success; indexes are added only after a
// successful connection of the answer or statistics kind.
bool connectKind(Tdm1& dm, Kind kind, const QString& path, const QString& password) {
    bool ok = false;
    switch (kind) {
    case Kind::Answer:
        ok = dm.connectda2(path, password);
        if (ok) addIndexes(dm, dm.ADOConnection2, schema::answerTables());
        break;
    case Kind::Answer5:
        // The draw only reads (the whole sheet at once): no index needed.
        ok = dm.connectda5(path, password) == 1;
        break;
    case Kind::Stats:
        ok = dm.connectda3(path, password);
        if (ok) addIndexes(dm, dm.ADOConnection3, schema::statsTables());
        break;
    }
    return ok;
}

// The opening rule shared by every operation that opens an existing user database.
int openExisting(Tdm1& dm, Kind kind, const QString& path, const QString& password, bool* connected) {
    *connected = false;
    // The result is 1 whenever a file was found, even when connecting failed; the caller learns
    // the outcome through *connected. For the answer kinds answerPath is set before connecting, so
    // after a failure it still names the file that could not be opened.
    if (QFileInfo::exists(path)) {
        // "A1.db1" opens with the fixed password of its kind and "A1tj.db" with the given one; the
        // alternative name "A1tj.db1" below always takes the fixed password.
        const QString pw = path.endsWith(QStringLiteral(".db1")) ? fixedPassword(kind) : password;
        if (kind != Kind::Stats) dm.answerPath = path;
        *connected = connectKind(dm, kind, path, pw);
        return 1;
    }
    const QString alt = path + u'1';
    if (QFileInfo::exists(alt)) {
        if (kind == Kind::Stats)
            dm.statsPath = alt;
        else
            dm.answerPath = alt;
        *connected = connectKind(dm, kind, alt, fixedPassword(kind));
        return 1;
    }
    return 0;
}

// Does nothing when no message sink is set; log below behaves the same with the log sink.
void report(Tdm1& dm, const QString& text) {
    if (dm.messageSink) dm.messageSink(text);
}

void log(Tdm1& dm, const QString& text) {
    if (dm.logSink) dm.logSink(text);
}

} // namespace

// The rename comes first: when it fails nothing else is touched and the damaged file stays where
// it was.
bool setAsideDamagedAnswerDb(Tdm1& dm, const QString& damaged, const QString& cause) {
    const QString keptAs = userdb::damagedName(damaged, QDateTime::currentDateTime());
    if (!QFile::rename(damaged, keptAs)) {
        log(dm, QStringLiteral("cannot set aside the damaged answer database ") + damaged);
        return false;
    }
    // Its journal goes with it: beside the fresh database it would be played back onto the wrong pages.
    const QString journal = damaged + QStringLiteral("-journal");
    // A journal that cannot be renamed is deleted instead, so none stays beside the fresh
    // database.
    if (QFileInfo::exists(journal) && !QFile::rename(journal, keptAs + QStringLiteral("-journal")))
        QFile::remove(journal);
    log(dm, QStringLiteral("answer database ") + damaged + QStringLiteral(" cannot be opened (") + cause +
                QStringLiteral("); kept as ") + keptAs + QStringLiteral(", a fresh one started"));
    report(dm, userdb::msgAnswerDbDamaged(damaged, keptAs));
    return true;
}

// The three wrappers drop the connection outcome and return only whether a file was found.
int connectdadata(Tdm1& dm, const QString& path, const QString& password) {
    bool connected;
    return openExisting(dm, Kind::Answer, path, password, &connected);
}

int connectdadata5(Tdm1& dm, const QString& path, const QString& password) {
    bool connected;
    return openExisting(dm, Kind::Answer5, path, password, &connected);
}

int connecttjdata(Tdm1& dm, const QString& path, const QString& password) {
    bool connected;
    return openExisting(dm, Kind::Stats, path, password, &connected);
}

namespace {
void makeAnswerTables(Database& db) {
    // The commit is reached only after every statement ran; a throwing exec leaves it out.
    Transaction t(db);
    for (const QString& s : schema::ddlOf(schema::answerTables()))
        db.exec(s);
    t.commit();
}
} // namespace

// When dm.answerPath is part of path, the fixed answer password is used instead of the given one,
// matching how openExisting opened that file.
bool createansitable(Tdm1& dm, const QString& path, const QString& password) {
    // A database just made and left open on the answer connection takes its tables there: opening it
    // again would derive its key again.
    if (dm.ADOConnection2.isOpen() && dm.ADOConnection2.path() == path) {
        makeAnswerTables(dm.ADOConnection2);
        return true;
    }
    const QString pw =
        (!dm.answerPath.isEmpty() && path.contains(dm.answerPath)) ? Secrets::get().answers : password;
    return dm.lzcreatetable(path, pw, schema::ddlOf(schema::answerTables()));
}

// Stages: 1 existing file, 2 none at path, 3 creating, 4 created or failed, 11 found existing at
// creation, 5 making tables, 6 done; the last stage reached is the number reported.
bool createansit(Tdm1& dm, const QString& path, const QString& password) {
    int stage = 1;
    bool created = false;
    try {
        bool connected = false;
        const bool exists = QFileInfo::exists(path);
        if (!exists) stage = 2;
        if (exists || QFileInfo::exists(path + u'1')) {
            openExisting(dm, Kind::Answer, path, password, &connected);
            if (connected) return true;
            // A failure other than "no database here" (for example a locked file) is not treated
            // as damage and nothing is set aside.
            if (!dm.ADOConnection2.lastOpenFoundNoDatabase()) return false; // logged by the connection
            // Practice goes on with a fresh database; the damaged one is kept for whoever can mend it.
            if (!setAsideDamagedAnswerDb(dm, dm.answerPath, dm.ADOConnection2.lastError())) {
                report(dm, userdb::msgAnswerDbError(stage));
                return false;
            }
            // The fresh database is made at path, even when the damaged one had been found under
            // path + "1".
            dm.answerPath = path;
        }
        stage = 3;
        // The new database stays open on the answer connection: its tables are made and it is used
        // without keying it twice more.
        const Tdm1::Creation r = dm.createdb(path, password, true);
        stage = 4;
        if (r == Tdm1::Creation::Failed) return false; // reported and logged by createdb
        if (r == Tdm1::Creation::Existed) {
            stage = 11;
            return dm.connectda2(path, password);
        }
        created = true;
        stage = 5;
        if (!createansitable(dm, path, password))
            throw SqlError(QStringLiteral("cannot open the new answer database"));
        stage = 6;
        dm.answerPath = path;
        addIndexes(dm, dm.ADOConnection2, schema::answerTables());
        return true;
    } catch (const std::exception& e) {
        dm.closeConnection2();
        // A database left without its tables would be found and opened next time: remove it.
        if (created && stage == 5) QFile::remove(path);
        log(dm, userdb::msgAnswerDbError(stage) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        report(dm, userdb::msgAnswerDbError(stage));
        return false;
    }
}

// An empty path is never a match; for path "x/A1.db1" a connection open on "x/A1.db1", "x/A1.db11"
// or current counts.
bool isOpenOnUserDb(const Database& db, const QString& path, const QString& current) {
    return db.isOpen() && !path.isEmpty() &&
           (db.path() == path || db.path() == path + u'1' || (!current.isEmpty() && db.path() == current));
}

// An existing statistics database is only opened, with no setting aside when it is damaged; any
// throw after creation removes the new file.
bool createtjdata(Tdm1& dm, const QString& path, const QString& password) {
    bool created = false;
    try {
        bool connected = false;
        if (openExisting(dm, Kind::Stats, path, password, &connected)) return connected;
        const Tdm1::Creation r = dm.createdb(path, password);
        if (r == Tdm1::Creation::Failed) return false;
        if (r == Tdm1::Creation::Existed) return dm.connectda3(path, password);
        created = true;
        if (!dm.lzcreatetable3(path, password, schema::ddlOf(schema::statsTables())))
            throw SqlError(QStringLiteral("cannot open the new statistics database"));
        dm.statsPath = path;
        // Indexes are added only when connection 3 is open, and that open state is the result.
        if (dm.ADOConnection3.isOpen()) addIndexes(dm, dm.ADOConnection3, schema::statsTables());
        return dm.ADOConnection3.isOpen();
    } catch (const std::exception& e) {
        dm.closeConnection3();
        if (created) QFile::remove(path);
        log(dm, QStringLiteral("createtjdata: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// An existing working paper is opened with the empty password, with none of the ".db1" or "1"
// naming rules of openExisting.
bool createzjt(Tdm1& dm, const QString& path) {
    bool created = false;
    try {
        if (QFileInfo::exists(path)) return dm.connectda2(path, QString());
        const Tdm1::Creation r = dm.createdb(path, QString());
        if (r == Tdm1::Creation::Failed) return false;
        if (r == Tdm1::Creation::Existed) return dm.connectda2(path, QString());
        created = true;
        if (!dm.lzcreatetable(path, QString(), {schema::workingPaperTable().ddl}))
            throw SqlError(QStringLiteral("cannot open the new working-paper database"));
        if (!dm.connectda2(path, QString())) return false;
        // The working paper lives from one draw to the paper built from it and is made anew after any
        // failure: waiting for the disk on its writes buys nothing.
        dm.ADOConnection2.exec(QStringLiteral("PRAGMA synchronous=OFF"));
        dm.ADOConnection2.query(QStringLiteral("PRAGMA journal_mode=MEMORY"));
        return true;
    } catch (const std::exception& e) {
        dm.closeConnection2();
        if (created) QFile::remove(path);
        log(dm, QStringLiteral("createzjt: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace sj
