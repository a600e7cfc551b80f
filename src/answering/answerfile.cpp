// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/answerfile.h"

#include "base/atomicfile.h"
#include "base/privatefiles.h"
#include "base/prompter.h"
#include "store/packing.h"
#include "store/schema.h"
#include "store/sqlengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sqlcipher/sqlite3.h>

namespace sj {

namespace {

QString msgRestoreFailed(const QString& cause) {
    return QStringLiteral("答案文件无法还原：") + cause;
}

AnswerFileResult failure(const QString& message, const QString& cause) {
    return AnswerFileResult{false, message, cause};
}

// A consistent copy of the database: the engine copies every page within one read transaction.
bool snapshot(const QString& source, const QString& password, const QString& target, QString* error) {
    Database src, dst;
    if (!src.open(source, password, {.readOnly = true})) {
        *error = QStringLiteral("cannot open ") + source + QStringLiteral(": ") + src.lastError();
        return false;
    }
    QFile::remove(target);
    if (!dst.open(target, password, {.create = true})) {
        *error = QStringLiteral("cannot create ") + target + QStringLiteral(": ") + dst.lastError();
        return false;
    }
    sqlite3_backup* backup = sqlite3_backup_init(dst.handle(), "main", src.handle(), "main");
    if (!backup) {
        *error = QStringLiteral("cannot start the copy: ") + QString::fromUtf8(sqlite3_errmsg(dst.handle()));
        return false;
    }
    int rc = SQLITE_OK;
    // Another connection may be writing; its transaction is short, so try again for a while.
    for (int attempt = 0; attempt < 50; ++attempt) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        QThread::msleep(100);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        *error = QStringLiteral("copy of ") + source + QStringLiteral(" failed: ") +
                 QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    return true;
}

// The rows of the answer tables in the payload unpacked at `outside`, copied into a new answer database at
// `fresh` made with this program's own schema: only plain tables of known names are read (each must be
// there with its columns), only their known columns, every value bound with its own type. Nothing of the
// outside file's schema (a trigger, a view, a virtual table, however recorded) reaches the new file. False
// with *error when the payload is no sound answer database.
bool copyAnswerRows(const QString& outside, const QString& fresh, const QString& password, QString* error) {
    Database src;
    if (!src.open(outside, password, {.readOnly = true, .outsideData = true})) {
        *error = QStringLiteral("the restored database does not open: ") + src.lastError();
        return false;
    }
    Database dst;
    QFile::remove(fresh);
    if (!dst.open(fresh, password, {.create = true})) {
        *error = QStringLiteral("cannot create ") + fresh + QStringLiteral(": ") + dst.lastError();
        return false;
    }
    try {
        ResultSet check = src.query(QStringLiteral("PRAGMA integrity_check"));
        check.first();
        const QString verdict = check.eof() ? QString() : check.value(0).toString();
        if (verdict != QLatin1String("ok")) {
            *error = QStringLiteral("integrity check: ") + verdict;
            return false;
        }
        QSet<QString> names;
        for (const schema::TableDef& t : schema::answerTables())
            names << t.name;
        for (const schema::TableDef& t : schema::keptAnswerTables())
            names << t.name;
        const schema::SchemaScan scan = schema::scanSchema(src, names);
        // Every answer table must be there as a plain table with its columns; other objects are left out.
        for (const schema::TableDef& t : schema::answerTables()) {
            const schema::PlainObject* table = scan.table(t.name);
            for (const QString& c : t.columns)
                if (!table || !table->columns.contains(c.toLower())) {
                    *error =
                        QStringLiteral("missing ") + t.name + u'.' + c +
                        (scan.problem.isEmpty() ? QString() : QStringLiteral(" (") + scan.problem + u')');
                    return false;
                }
        }
        // A kept table (class mode's outbox) is optional; when the file has it, it is plain with its columns.
        QList<schema::TableDef> copied = schema::answerTables();
        for (const schema::TableDef& t : schema::keptAnswerTables()) {
            const schema::PlainObject* table = scan.table(t.name);
            if (!table) continue;
            for (const QString& c : t.columns)
                if (!table->columns.contains(c.toLower())) {
                    *error = QStringLiteral("missing ") + t.name + u'.' + c;
                    return false;
                }
            copied.append(t);
        }
        schema::addMissingTables(dst, copied);
        Transaction tx(dst);
        for (const schema::TableDef& t : copied) {
            // Names from this program's own schema only.
            const QString list = t.columns.join(u',');
            const QString insert =
                QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                    .arg(t.name, list, QStringList(t.columns.size(), QStringLiteral("?")).join(u','));
            src.query(QStringLiteral("SELECT %1 FROM %2").arg(list, t.name), {}, [&](const RowView& row) {
                QVariantList values;
                for (int i = 0; i < row.columnCount(); ++i)
                    values << row.value(i);
                dst.exec(insert, values);
                return false;
            });
        }
        tx.commit();
        schema::addLookupIndexes(dst);
    } catch (const SqlError& e) {
        *error = e.message();
        return false;
    }
    return true;
}

// The rows of a kept table in `db` (every column but the row number, in row-number order); none when the
// table is missing. A table of that name whose columns are not the known ones is refused.
bool keptRows(Database& db, const schema::TableDef& t, QList<QVariantList>* rows, QString* error) {
    const QStringList have = schema::tableColumns(db, t.name);
    if (have.isEmpty()) return true;
    const QStringList copied = t.columns.mid(1);
    for (const QString& c : t.columns)
        if (!have.contains(c, Qt::CaseInsensitive)) {
            *error = QStringLiteral("missing ") + t.name + u'.' + c;
            return false;
        }
    const ResultSet r =
        db.query(QStringLiteral("select ") + copied.join(u',') + QStringLiteral(" from main.") + t.name +
                 QStringLiteral(" order by ") + t.columns.first());
    for (int i = 0; i < r.rowCount(); ++i) {
        QVariantList row;
        for (int c = 0; c < copied.size(); ++c)
            row << r.valueAt(i, c);
        rows->append(row);
    }
    return true;
}

// The kept tables of the restored copy `temp`: its own rows, then the live database's, each once (a row the
// copy already holds is not added again). Made anew with the known definition, whatever the file held. An
// error (the live database unreadable) refuses the restore: what it holds would be lost.
bool carryKeptTables(const QString& live, const QString& temp, const QString& password, QString* error) {
    QList<QList<QVariantList>> liveRows(schema::keptAnswerTables().size());
    if (!live.isEmpty()) {
        Database src;
        if (!src.open(live, password, {.readOnly = true})) {
            *error = QStringLiteral("cannot open ") + live + QStringLiteral(": ") + src.lastError();
            return false;
        }
        try {
            for (int i = 0; i < liveRows.size(); ++i)
                if (!keptRows(src, schema::keptAnswerTables()[i], &liveRows[i], error)) return false;
        } catch (const SqlError& e) {
            *error = live + QStringLiteral(": ") + e.message();
            return false;
        }
    }
    Database dst;
    if (!dst.open(temp, password)) {
        *error = QStringLiteral("cannot open ") + temp + QStringLiteral(": ") + dst.lastError();
        return false;
    }
    try {
        Transaction t(dst);
        for (int i = 0; i < liveRows.size(); ++i) {
            const schema::TableDef& def = schema::keptAnswerTables()[i];
            QList<QVariantList> rows;
            if (!keptRows(dst, def, &rows, error)) return false;
            const bool fileHasTable = !schema::tableColumns(dst, def.name).isEmpty();
            if (!fileHasTable && liveRows[i].isEmpty()) continue;
            rows += liveRows[i];
            dst.exec(QStringLiteral("drop table if exists main.") + def.name);
            dst.exec(def.ddl);
            const QStringList copied = def.columns.mid(1);
            const QString insert = QStringLiteral("insert or ignore into main.") + def.name + u'(' +
                                   copied.join(u',') + QStringLiteral(") values(") +
                                   QStringList(copied.size(), QStringLiteral("?")).join(u',') + u')';
            for (const QVariantList& row : rows)
                dst.exec(insert, row);
        }
        t.commit();
    } catch (const SqlError& e) {
        *error = temp + QStringLiteral(": ") + e.message();
        return false;
    }
    return true;
}

// The score rows of the restored copy: one per graded paper that was kept for the statistics.
int gradedPapers(const QString& db, const QString& password, QString* error) {
    Database d;
    if (!d.open(db, password, {.readOnly = true})) {
        *error = QStringLiteral("cannot open ") + db + QStringLiteral(": ") + d.lastError();
        return 0;
    }
    try {
        ResultSet r = d.query(QStringLiteral("select count(*) from stucj"));
        r.first();
        return r.eof() ? 0 : r.value(0).toInt();
    } catch (const SqlError& e) {
        *error = db + QStringLiteral(": ") + e.message();
        return 0;
    }
}

bool replaceFile(const QString& from, const QString& to, QString* error) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = QStringLiteral("cannot replace ") + to + QStringLiteral(": ") +
                 QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

QString backupFileName(const QString& bankTitle, const QDate& day) {
    QString name = bankTitle.trimmed();
    // Characters no file system or desktop takes in a name, and leading dots (hidden files).
    static const QString kRefused = QStringLiteral("/\\:*?\"<>|");
    for (QChar& c : name)
        if (kRefused.contains(c) || c.unicode() < 0x20) c = u'_';
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.isEmpty()) name = QStringLiteral("答案");
    return name + u'-' + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".db");
}

QString msgBackupWritten(const QString& path) {
    return QStringLiteral("答案已备份到 %1").arg(QDir::toNativeSeparators(path));
}

QString msgAskRestore(const QString& file, const AnswerFileContents& contents) {
    return QStringLiteral("答案文件 %1（%2 备份，已批改的试卷 %3 份）将替换现在的全部答案。\n确定还原吗？")
        .arg(QDir::toNativeSeparators(file), contents.date)
        .arg(contents.gradedPapers);
}

QString msgRestored(const QString& file, const AnswerFileContents& contents) {
    return QStringLiteral("已还原答案文件 %1：%2 备份，已批改的试卷 %3 份。")
        .arg(QDir::toNativeSeparators(file), contents.date)
        .arg(contents.gradedPapers);
}

QString msgBackupFolderRefused(const QString& folder) {
    return QStringLiteral("自动备份的文件夹 %1 是链接或不属于你，本次没有自动备份答案。").arg(folder);
}

QString existingAnswerDb(const QString& answerDb) {
    if (answerDb.isEmpty()) return {};
    if (QFileInfo(answerDb).isFile()) return answerDb;
    if (QFileInfo(answerDb + u'1').isFile()) return answerDb + u'1';
    return {};
}

AnswerFileResult writeAnswerFile(const QString& target, const QString& answerDb, const QString& password,
                                 const AnswerFileHeader& header, const QString& scratchFolder) {
    const QString live = existingAnswerDb(answerDb);
    if (live.isEmpty()) return failure({}, QStringLiteral("no answer database at ") + answerDb);
    if (!QDir().mkpath(scratchFolder))
        return failure(QStringLiteral("无法写入临时文件夹") + scratchFolder,
                       QStringLiteral("cannot make ") + scratchFolder);
    const QString copy = QDir(scratchFolder).filePath(QStringLiteral("answer-snapshot.db"));
    QString error;
    const bool copied = snapshot(live, password, copy, &error);
    QByteArray file;
    if (copied) {
        QFile in(copy);
        if (!in.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read ") + copy + QStringLiteral(": ") + in.errorString();
        } else {
            const QByteArray db = in.readAll();
            if (db.isEmpty()) {
                error = QStringLiteral("empty snapshot of ") + live;
            } else {
                file = header.encode();
                file += pack::compressSource(db);
            }
        }
    }
    QFile::remove(copy);
    if (file.isEmpty()) return failure(QStringLiteral("答案文件无法生成：") + error, error);
    if (!writeFileAtomically(target, file, &error, 0600))
        return failure(QStringLiteral("答案文件无法写入：") + error, error);
    return AnswerFileResult{true, {}, {}};
}

AnswerFileResult restoreAnswerFile(const QString& file, const QString& bankId, const QString& answerDb,
                                   const QString& password, const std::function<void()>& release,
                                   const std::function<bool(const AnswerFileContents&)>& confirm,
                                   AnswerFileContents* contents) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return failure(kMsgAnswerFileVersion,
                       QStringLiteral("cannot read ") + file + u' ' + in.errorString());
    const QByteArray head = in.read(kAnswerPayloadOffset);
    const qint64 size = in.size();
    in.close();
    qint32 length = 0;
    const std::optional<AnswerFileHeader> header = AnswerFileHeader::decode(head, &length);
    if (!header) return failure(kMsgAnswerFileVersion, file + QStringLiteral(": header cut short"));
    if (length != kAnswerHeaderLength || header->bankId != bankId)
        return failure(kMsgNotThisPaper, file + QStringLiteral(": another bank (") + header->bankId + u')');
    if (answerDb.isEmpty()) return failure(kMsgAnswerFileDamaged, QStringLiteral("no answer database path"));
    AnswerFileContents held;
    held.date = header->date;

    // The live file keeps its place; the payload is checked in a temporary file beside it, so the final
    // rename stays on one file system.
    const QString target = existingAnswerDb(answerDb).isEmpty() ? answerDb : existingAnswerDb(answerDb);
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        return failure(kMsgAnswerFileDamaged, QStringLiteral("cannot make ") + folder);
    const QString temp = target + QStringLiteral(".restoring");
    const QString fresh = target + QStringLiteral(".restored");
    const auto removeScratch = [&] {
        for (const QString& f : {temp, fresh})
            for (const QString& suffix : {QString(), QStringLiteral("-journal")})
                QFile::remove(f + suffix);
    };
    removeScratch();
    QString error;
    try {
        const QString out = pack::DeCompressionfile(file, temp, pack::Replace, size - kAnswerPayloadOffset,
                                                    kAnswerPayloadOffset);
        if (out != temp || !QFileInfo(temp).isFile() || QFileInfo(temp).size() == 0)
            error = QStringLiteral("the payload of ") + file + QStringLiteral(" does not unpack");
    } catch (const std::exception& e) {
        error = QStringLiteral("the payload of ") + file + QStringLiteral(" is damaged: ") +
                QString::fromLocal8Bit(e.what());
    }
    if (error.isEmpty() && copyAnswerRows(temp, fresh, password, &error))
        held.gradedPapers = gradedPapers(fresh, password, &error);
    QFile::remove(temp);
    QFile::remove(temp + QStringLiteral("-journal"));
    if (!error.isEmpty()) {
        removeScratch();
        return failure(kMsgAnswerFileDamaged, error);
    }
    // What the live database still has to do (gradings not yet sent to a class) stays with the machine.
    if (!carryKeptTables(existingAnswerDb(answerDb), fresh, password, &error)) {
        removeScratch();
        return failure(msgRestoreFailed(error), error);
    }
    if (contents) *contents = held;
    if (confirm && !confirm(held)) {
        removeScratch();
        return AnswerFileResult{false, {}, {}};
    }

    if (release) release();
    // A journal left beside the old file belongs to the old file; beside the new one it would be applied
    // to the wrong pages.
    QFile::remove(target + QStringLiteral("-journal"));
    if (!replaceFile(fresh, target, &error)) {
        removeScratch();
        return failure(msgRestoreFailed(error), error);
    }
    return AnswerFileResult{true, {}, {}};
}

bool clearAnswerSheet(const QString& answerDb, const QString& password, QString* error) {
    const QString live = existingAnswerDb(answerDb);
    if (live.isEmpty()) return true;
    Database db;
    if (!db.open(live, password)) {
        if (error) *error = QStringLiteral("cannot open ") + live + QStringLiteral(": ") + db.lastError();
        return false;
    }
    try {
        Transaction t(db);
        db.exec(QStringLiteral("Update sjda set userans1='',anspg='',ttbz='1'"));
        t.commit();
    } catch (const SqlError& e) {
        if (error) *error = e.message();
        return false;
    }
    return true;
}

AnswerFileResult keepDailyBackup(const QString& folder, const QDate& today, int keep, const QString& answerDb,
                                 const QString& password, const AnswerFileHeader& header,
                                 const QString& scratchFolder) {
    if (existingAnswerDb(answerDb).isEmpty()) return failure({}, {});
    // The backups folder and the bank's folder in it are the user's own, private, and never links: through
    // a link the copies would be written, and old ones removed, somewhere else.
    const QString clean = QDir::cleanPath(folder);
    QString refused;
    if (!ensurePrivateFolder(QFileInfo(clean).absolutePath(), &refused) ||
        !ensurePrivateFolder(clean, &refused))
        return failure(msgBackupFolderRefused(QDir::toNativeSeparators(clean)), refused);
    QDir dir(clean);
    AnswerFileHeader h = header;
    h.date = today.toString(QStringLiteral("yyyy-MM-dd"));
    AnswerFileResult r =
        writeAnswerFile(dir.filePath(h.date + QStringLiteral(".db")), answerDb, password, h, scratchFolder);
    if (!r.ok) return r;
    // Names sort by date; only files of this form are ours to remove.
    QStringList days;
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.db")}, QDir::Files, QDir::Name))
        if (QDate::fromString(f.completeBaseName(), QStringLiteral("yyyy-MM-dd")).isValid() && !f.isSymLink())
            days << f.fileName();
    for (int i = 0; i + keep < days.size(); ++i)
        dir.remove(days[i]);
    return r;
}

namespace {
// The folder the dialogs start in: the last one used while it is there, else the home folder.
QString startFolder(const QString& last) {
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return QDir::homePath();
}
} // namespace

bool AnswerFiles::backup() {
    if (existingAnswerDb(answerDb).isEmpty()) return false;
    const QDate day = today();
    const QString proposed = QDir(startFolder(lastFolder)).filePath(backupFileName(bankTitle, day));
    QString target = prompter_.saveFile(QStringLiteral("输入文件名"), kAnswerFileFilter, proposed);
    if (target.isEmpty()) return false;
    if (QFileInfo(target).suffix().isEmpty()) target += QStringLiteral(".db");
    if (rememberFolder) rememberFolder(QFileInfo(target).absolutePath());
    AnswerFileHeader h = header;
    h.clockText = clockText ? clockText() : QStringLiteral("0:0:0");
    h.date = day.toString(QStringLiteral("yyyy-MM-dd"));
    const AnswerFileResult r = writeAnswerFile(target, answerDb, password, h, scratchFolder);
    if (!r.ok) {
        if (log && !r.cause.isEmpty()) log(QStringLiteral("备份: ") + r.cause);
        if (!r.message.isEmpty()) prompter_.message(r.message);
    } else if (report) {
        report(msgBackupWritten(target));
    }
    return r.ok;
}

bool AnswerFiles::restore() {
    const QString file =
        prompter_.openFile(QStringLiteral("选择答案文件"), kAnswerFileFilter, startFolder(lastFolder));
    if (file.isEmpty()) return false;
    if (rememberFolder) rememberFolder(QFileInfo(file).absolutePath());
    // Answers of the moment are replaced only once the student said so.
    const bool replacing = !existingAnswerDb(answerDb).isEmpty();
    const auto confirm = [&](const AnswerFileContents& contents) {
        return !replacing || prompter_.question(msgAskRestore(file, contents));
    };
    AnswerFileContents contents;
    const AnswerFileResult r =
        restoreAnswerFile(file, header.bankId, answerDb, password, releaseConnections, confirm, &contents);
    if (!r.ok) {
        if (log && !r.cause.isEmpty()) log(QStringLiteral("还原: ") + r.cause);
        if (!r.message.isEmpty()) prompter_.message(r.message);
        return false;
    }
    prompter_.message(msgRestored(file, contents));
    return true;
}

} // namespace sj
