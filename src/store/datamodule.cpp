// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/datamodule.h"

#include "store/packing.h"
#include "store/schema.h"
#include "store/secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <optional>

namespace sj {

QString msgBankMissing(const QString& bankPath) {
    // Shown when the bank file is absent; openBank passes the path with native separators.
    return QStringLiteral("不存在数据文件-") + bankPath + QStringLiteral("-请把数据文件放到正确的路径");
}

QString msgBankConnect() {
    // openBank gives this text when connectda1 returns 0, with kDownloadPage placed between the
    // two fixed parts.
    return QStringLiteral("数据连接错误!，请到") + kDownloadPage +
           QStringLiteral("上下载数据连接组件安装后，再启动软件");
}

namespace {

// Table and column names are put into statements as they are: allow plain identifiers only.
bool isIdentifier(const QString& name) {
    // The pattern is anchored, so a name must start with an ASCII letter or underscore and contain
    // only letters, digits and underscores. "tk" passes, while "a b" or "tk;x" fail, and storeBlob
    // then throws.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// A key for a numeric key field is bound as a number, so that it matches the column's stored type.
QVariant keyParam(const QString& quote, const QString& keyValue) {
    // An empty quote marks a numeric key field. "42" binds as the integer 42, " 3.5 " as the
    // double 3.5, and "abc", which is neither, stays text. Any non-empty quote binds the text
    // unchanged.
    if (!quote.isEmpty()) return keyValue;
    bool ok = false;
    const qlonglong n = keyValue.trimmed().toLongLong(&ok);
    if (ok) return n;
    const double d = keyValue.trimmed().toDouble(&ok);
    if (ok) return d;
    return keyValue;
}

// Trims characters up to the blank at both ends (not wider white space).
QString trimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    // Every code unit up to U+0020 counts as blank, control characters included. "\tab \n" gives
    // "ab", while a non-breaking space at either end stays.
    while (b < e && s[b].unicode() <= u' ')
        ++b;
    while (e > b && s[e - 1].unicode() <= u' ')
        --e;
    return s.mid(b, e - b);
}

// A new file, created exclusively: whatever was at the name (a link included) is removed, never followed.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    // NewOnly makes the open fail if anything is at the name again after the removal, instead of
    // writing through it. Success needs a full write, a flush, and no error after close.
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    const bool ok = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    return ok && f.error() == QFileDevice::NoError;
}

bool readWhole(const QString& path, QByteArray& out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    out = f.readAll();
    // A read that returns fewer bytes than the file's size counts as failure even when no error is
    // flagged.
    return f.error() == QFileDevice::NoError && out.size() == f.size();
}

QString withSlash(const QString& folder) {
    // An empty folder stays empty instead of becoming "/", so prefixing it to a name leaves a
    // relative path.
    if (folder.isEmpty() || folder.endsWith(u'/')) return folder;
    return folder + u'/';
}

} // namespace

Tdm1::Tdm1(const QString& workFolder) {
    setWorkFolder(workFolder);
}

Tdm1::~Tdm1() = default;

void Tdm1::setWorkFolder(const QString& folder) {
    // Each temporary path in this file is workFolder_ followed directly by a file name, which
    // relies on this forward-slash form with its trailing slash.
    workFolder_ = withSlash(QDir::fromNativeSeparators(folder));
}

void Tdm1::report(const QString& text) const {
    // Both report and log drop the text when their sink is unset.
    if (messageSink) messageSink(text);
}

void Tdm1::log(const QString& text) const {
    if (logSink) logSink(text);
}

QString Tdm1::answerPasswordFor(const QString& path, const QString& password) const {
    // Both paths go through cleanPath first, so "a/./b.db" matches "a/b.db". Only a match swaps in
    // the answers secret.
    if (!answerPath.isEmpty() && QDir::cleanPath(path) == QDir::cleanPath(answerPath))
        return Secrets::get().answers;
    return password;
}

// ---- connections

void Tdm1::closeConnection1() {
    // The queries are closed before the connection they run on.
    for (Query* q : {&insertSql1, &selectSql1, &select2, &ADOtodisk})
        q->close();
    ADOConnection1.close();
}

void Tdm1::closeConnection2() {
    for (Query* q : {&insertSql2, &sel2sql, &ADOtodisk2, &selectSql3})
        q->close();
    ADOConnection2.close();
}

void Tdm1::closeConnection3() {
    insertsql3.close();
    sel3sql.close();
    ADOConnection3.close();
}

void Tdm1::closeConnection5() {
    ansiQuery1.close();
    ansiConnection.close();
}

int Tdm1::connectda1(const QString& path, const QString& password, int share) {
    // Returns 2 when the file is missing, 0 when the open or the schema check failed (logged), and
    // 1 when ADOConnection1 holds the bank. bankRefused is reset first, so a missing file leaves
    // it false.
    closeConnection1();
    bankRefused = false;
    if (!QFileInfo::exists(path)) return 2;
    // The counterpart of a CD-ROM copy: a bank on a read-only file system is opened as it is.
    const bool readOnly = share == 1 || QStorageInfo(QFileInfo(path).absolutePath()).isReadOnly();
    if (!readOnly) {
        const QFile::Permissions p = QFile::permissions(path);
        if (!(p & QFileDevice::WriteOwner))
            QFile::setPermissions(path, p | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    }
    // A connection prepared in the background for this request is taken; for another one it is dropped.
    std::optional<PreparedBank> prepared;
    // A pending preparation is always collected, even for another path, so its thread has ended
    // before a new open. Its connection is reused only for a read-only request with the same path
    // and password, because prepareBank opens read-only.
    if (prepared_.valid()) {
        PreparedBank p = prepared_.get();
        if (readOnly && preparedPath_ == path && preparedPassword_ == password) prepared = std::move(p);
    }
    if (!prepared) prepared = openBankFile(path, password, readOnly);
    // True only when the file opened but its schema was rejected, as opposed to a failure to open.
    bankRefused = prepared->refused;
    if (!prepared->error.isEmpty()) {
        log(QStringLiteral("connectda1: ") + prepared->error);
        return 0;
    }
    ADOConnection1 = std::move(prepared->db);
    return 1;
}

// The schema check runs only after a successful open, and a refused bank is closed again. The
// returned connection is therefore open only when error is empty.
Tdm1::PreparedBank Tdm1::openBankFile(const QString& path, const QString& password, bool readOnly) {
    PreparedBank out;
    OpenOptions options;
    options.bankFile = true;
    options.readOnly = readOnly;
    if (!out.db.open(path, password, options)) {
        out.error = out.db.lastError();
        return out;
    }
    out.error = schema::checkBankSchema(out.db);
    out.refused = !out.error.isEmpty();
    if (out.refused) out.db.close();
    return out;
}

void Tdm1::prepareBank(AfterOpen afterOpen) {
    // Collecting the earlier preparation first keeps at most one background open running; its
    // result is thrown away.
    if (prepared_.valid()) prepared_.get();
    // Path and password are stored on the calling thread and captured by value, so connectda1
    // compares against exactly what the thread opens.
    preparedPath_ = bankPath;
    preparedPassword_ = Secrets::get().bank;
    prepared_ = std::async(std::launch::async, [path = preparedPath_, password = preparedPassword_,
                                                afterOpen = std::move(afterOpen)] {
        PreparedBank bank = openBankFile(path, password, true);
        // afterOpen runs on the background thread even when the open failed or the bank was
        // refused, so the connection it gets may not be open.
        if (afterOpen) afterOpen(bank.db);
        return bank;
    });
}

int Tdm1::openBank(int share, QString* message) {
    // Uses bankPath and the bank secret. With message set: result 2 gives the missing-file text, 0
    // the connect text, 1 an empty string.
    const int r = connectda1(bankPath, Secrets::get().bank, share);
    bankMissing = r == 2;
    if (message)
        *message = r == 2   ? msgBankMissing(QDir::toNativeSeparators(bankPath))
                   : r == 0 ? msgBankConnect()
                            : QString();
    return r;
}

bool Tdm1::connectda2(const QString& path, const QString& password) {
    closeConnection2();
    if (!QFileInfo::exists(path)) return false;
    // The answer file gets its own password through answerPasswordFor.
    if (!ADOConnection2.open(path, answerPasswordFor(path, password))) {
        log(QStringLiteral("connectda2: ") + ADOConnection2.lastError());
        return false;
    }
    return true;
}

bool Tdm1::connectda3(const QString& path, const QString& password) {
    closeConnection3();
    if (!QFileInfo::exists(path)) return false;
    if (!ADOConnection3.open(path, password)) {
        log(QStringLiteral("connectda3: ") + ADOConnection3.lastError());
        return false;
    }
    return true;
}

int Tdm1::connectda5(const QString& path, const QString& password) {
    closeConnection5();
    if (!QFileInfo::exists(path)) return 0;
    if (!ansiConnection.open(path, password)) {
        log(QStringLiteral("connectda5: ") + ansiConnection.lastError());
        return 0;
    }
    // ansiQuery1 is bound to the connection only after a successful open. A missing file returns 0
    // here, not 2 as in connectda1.
    ansiQuery1.bind(&ansiConnection);
    return 1;
}

// ---- statements

void Tdm1::exeSql(const QString& sql, const QVariantList& params) {
    insertSql1.execute(sql, params);
}
void Tdm1::exeSql2(const QString& sql, const QVariantList& params) {
    insertSql2.execute(sql, params);
}
void Tdm1::exeSql3(const QString& sql, const QVariantList& params) {
    insertsql3.execute(sql, params);
}
int Tdm1::selectSql(const QString& sql, const QVariantList& params) {
    // Each helper uses a fixed query object. selectSql and selectSqlno are identical, as are
    // sel2Sql1 and sel2Sql1no. Callers in this program treat a return of 0 as no rows.
    return selectSql1.open(sql, params);
}
int Tdm1::selectSqlno(const QString& sql, const QVariantList& params) {
    return selectSql1.open(sql, params);
}
int Tdm1::selectSql2(const QString& sql, const QVariantList& params) {
    return select2.open(sql, params);
}
int Tdm1::sel2Sql1(const QString& sql, const QVariantList& params) {
    return sel2sql.open(sql, params);
}
int Tdm1::sel2Sql1no(const QString& sql, const QVariantList& params) {
    return sel2sql.open(sql, params);
}
int Tdm1::selectSql3go(const QString& sql, const QVariantList& params) {
    return selectSql3.open(sql, params);
}
int Tdm1::sel3Sql1(const QString& sql, const QVariantList& params) {
    return sel3sql.open(sql, params);
}
int Tdm1::ansiQuery(const QString& sql, const QVariantList& params) {
    return ansiQuery1.open(sql, params);
}

QString Tdm1::getqueryvalue(const ResultSet& query, const QString& field, int kind) {
    const QVariant v = query.value(field);
    // NULL gives "" for kind 1 and "0" otherwise, so a NULL field read with kind 0 shows "0". A
    // blob is decoded as UTF-8, and only kind 1 trims the ends.
    if (v.isNull()) return kind == 1 ? QString() : QStringLiteral("0");
    const QString text =
        v.typeId() == QMetaType::QByteArray ? QString::fromUtf8(v.toByteArray()) : v.toString();
    return kind == 1 ? trimBlanks(text) : text;
}

// ---- blobs

QString Tdm1::blobTempFolder(const QString& targetPath) const {
    const QString t = QDir::fromNativeSeparators(targetPath);
    // A target with a folder part unpacks beside it, in that folder's absolute path; a bare name
    // such as "p.htm" unpacks in the work folder.
    if (t.contains(u'/')) return withSlash(QFileInfo(t).absolutePath());
    return workFolder_;
}

QString Tdm1::DBToDisk(const QString& sql, const QString& blobField, const QString& targetPath,
                       const QVariantList& params) {
    try {
        // No row, a failed unpack and any exception (logged) all give an empty path, which callers
        // read as failure.
        if (ADOtodisk.open(sql, params) == 0) return QString();
        const QByteArray blob = ADOtodisk.asBytes(blobField);
        ADOtodisk.close();
        return unpackBlob(blob, targetPath);
    } catch (const std::exception& e) {
        log(QStringLiteral("DBToDisk: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log(QStringLiteral("DBToDisk: unknown error"));
    }
    return QString();
}

QByteArray Tdm1::DBToBytes(const QString& sql, const QString& blobField, const QString& targetPath,
                           const QVariantList& params) {
    QString path;
    try {
        if (ADOtodisk.open(sql, params) == 0) return {};
        const QByteArray blob = ADOtodisk.asBytes(blobField);
        ADOtodisk.close();
        // An empty blob returns at once, before any file is written.
        if (blob.isEmpty()) return {};
        // A text content is its main file alone: no file needs to exist for it.
        if (std::optional<QByteArray> bytes = pack::mainFileAlone(blob)) return *std::move(bytes);
        path = unpackBlob(blob, targetPath);
    } catch (const std::exception& e) {
        log(QStringLiteral("DBToBytes: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log(QStringLiteral("DBToBytes: unknown error"));
    }
    if (path.isEmpty()) return {};
    QByteArray bytes;
    // Whatever readWhole read is returned, and the unpacked main file is removed either way.
    readWhole(path, bytes);
    QFile::remove(path);
    return bytes;
}

QString Tdm1::unpackBlob(const QByteArray& blob, const QString& targetPath) {
    const QString folder = blobTempFolder(targetPath);
    // The packed copy goes to the unpack folder as the target's name plus "-1"; for example,
    // target "x/p.htm" gives "x/p.htm-1". It is removed after unpacking and on every error once
    // writing has begun.
    const QString tmp =
        folder + QFileInfo(QDir::fromNativeSeparators(targetPath)).fileName() + QStringLiteral("-1");
    bool wrote = false;
    try {
        if (blob.isEmpty()) return QString();
        if (!QDir().mkpath(folder)) return QString();
        // Set before writeWhole, so the catch path also removes a partly written file.
        wrote = true;
        if (!writeWhole(tmp, blob)) {
            QFile::remove(tmp);
            return QString();
        }
        const QString main = pack::getallfile(QDir::cleanPath(folder), tmp, 4);
        QFile::remove(tmp);
        return main;
    } catch (const std::exception& e) {
        log(QStringLiteral("DBToDisk: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log(QStringLiteral("DBToDisk: unknown error"));
    }
    if (wrote) QFile::remove(tmp);
    return QString();
}

QString Tdm1::DBToDisk8(const QString& sql, const QString& blobField, const QString& targetPath,
                        const QVariantList& params) {
    // The blob is written raw, never unpacked, always in the work folder. The returned "-1" path
    // is left for the caller to remove.
    const QString tmp =
        workFolder_ + QFileInfo(QDir::fromNativeSeparators(targetPath)).fileName() + QStringLiteral("-1");
    try {
        if (ADOtodisk2.open(sql, params) == 0) return QString();
        const QByteArray blob = ADOtodisk2.asBytes(blobField);
        ADOtodisk2.close();
        if (!QDir().mkpath(workFolder_) || !writeWhole(tmp, blob)) {
            QFile::remove(tmp);
            return QString();
        }
        return tmp;
    } catch (const std::exception& e) {
        log(QStringLiteral("DBToDisk8: ") + QString::fromUtf8(e.what()));
    }
    return QString();
}

bool Tdm1::storeBlob(Query& q, const QString& quote, const QString& table, const QByteArray& image,
                     const QString& blobField, const QString& keyValue, const QString& keyField) {
    // Names are checked before any SQL runs because they are pasted into the statement text; the
    // key and blob are bound as parameters.
    if (!isIdentifier(table) || !isIdentifier(blobField) || !isIdentifier(keyField))
        throw SqlError(QStringLiteral("not a plain name: %1 / %2 / %3").arg(table, blobField, keyField));
    Database* db = q.connection();
    if (!db || !db->isOpen()) throw SqlError(QStringLiteral("the database is not open"));
    const QVariant key = keyParam(quote, keyValue);
    // Inside a caller's transaction the caller decides; otherwise select and write form one.
    std::optional<Transaction> guard;
    // With its own transaction, the look-up and the following insert or update form one unit. If
    // an exception leaves before commit, the guard goes out of scope uncommitted.
    if (!db->inTransaction()) guard.emplace(*db);
    const int rows =
        q.open(QStringLiteral("SELECT rowid FROM %1 WHERE %2=? LIMIT 1").arg(table, keyField), {key});
    if (rows == 0) {
        q.execute(QStringLiteral("INSERT INTO %1 (%2,%3) VALUES(?,?)").arg(table, keyField, blobField),
                  {key, image});
    } else {
        const QVariant rowid = q.value(0);
        q.execute(QStringLiteral("UPDATE %1 SET %2=? WHERE rowid=?").arg(table, blobField), {image, rowid});
    }
    if (guard) guard->commit();
    // Failures leave by exception, so reaching this line always returns true.
    return true;
}

bool Tdm1::diskToDbPacked(Query& q, const QString& quote, const QString& table, const QString& filePath,
                          const QString& blobField, const QString& keyValue, const QString& keyField) {
    const QString file = QDir::fromNativeSeparators(filePath);
    // The source is packed to workFolder_ plus its name plus "-1", read back whole, and stored.
    // The temporary file is removed in every case, and the source stays in place.
    const QString tmp = workFolder_ + QFileInfo(file).fileName() + QStringLiteral("-1");
    bool ok = false;
    try {
        if (!QFileInfo(file).isFile()) throw std::runtime_error("no such file: " + file.toStdString());
        if (!QDir().mkpath(workFolder_)) throw std::runtime_error("cannot create the work folder");
        QFile::remove(tmp);
        // A result of 0 or less from saveallfile counts as a failed pack.
        if (pack::saveallfile(tmp, file, pack::getnoextfile(file, 1)) <= 0)
            throw std::runtime_error("cannot pack " + file.toStdString());
        QByteArray image;
        if (!readWhole(tmp, image)) throw std::runtime_error("cannot read the packed page");
        ok = storeBlob(q, quote, table, image, blobField, keyValue, keyField);
    } catch (const std::exception& e) {
        log(QStringLiteral("DiskToDB: ") + QString::fromUtf8(e.what()));
        ok = false;
    }
    QFile::remove(tmp);
    return ok;
}

bool Tdm1::DiskToDB1(const QString& quote, const QString& table, const QString& filePath,
                     const QString& blobField, const QString& keyValue, const QString& keyField) {
    // DiskToDB1 stores through insertSql1, which is closed with connection 1; DiskToDB2 uses
    // insertSql2, closed with connection 2.
    return diskToDbPacked(insertSql1, quote, table, filePath, blobField, keyValue, keyField);
}

bool Tdm1::DiskToDB2(const QString& quote, const QString& table, const QString& filePath,
                     const QString& blobField, const QString& keyValue, const QString& keyField) {
    return diskToDbPacked(insertSql2, quote, table, filePath, blobField, keyValue, keyField);
}

bool Tdm1::DiskToDB8(const QString& quote, const QString& table, const QString& filePath,
                     const QString& blobField, const QString& keyValue, const QString& keyField) {
    const QString file = QDir::fromNativeSeparators(filePath);
    // Stores the file's own bytes unpacked through insertSql1. A missing or unreadable file
    // returns false with the file untouched.
    if (!QFileInfo(file).isFile()) return false;
    try {
        QByteArray bytes;
        if (!readWhole(file, bytes)) return false;
        if (!storeBlob(insertSql1, quote, table, bytes, blobField, keyValue, keyField)) return false;
    } catch (const std::exception& e) {
        log(QStringLiteral("DiskToDB8: ") + QString::fromUtf8(e.what()));
        return false;
    }
    QFile::remove(file); // only once the row holds it
    return true;
}

// ---- schema

Tdm1::Creation Tdm1::createdb(const QString& path, const QString& password, bool keepOpen) {
    // An existing file is never opened or overwritten; Existed returns before any other step.
    if (QFileInfo::exists(path)) return Creation::Existed;
    const QString pw =
        (!answerPath.isEmpty() && path.contains(answerPath)) ? Secrets::get().answers : password;
    QString error;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        log(QStringLiteral("createdb: cannot create the folder ") + folder);
        report(kMsgCreateFailed);
        return Creation::Failed;
    }
    {
        // With keepOpen, connection 2 is closed and the new file stays open in it; otherwise a
        // local connection is used and closed.
        if (keepOpen) closeConnection2();
        Database local;
        Database& db = keepOpen ? ADOConnection2 : local;
        if (createKeyedFile(db, path, pw, &error)) {
            if (!keepOpen) db.close();
            return Creation::Created;
        }
    }
    log(QStringLiteral("createdb: cannot create ") + path + QStringLiteral(": ") + error);
    report(kMsgCreateFailed);
    return Creation::Failed;
}

bool Tdm1::createKeyedFile(Database& db, const QString& path, const QString& password, QString* error) {
    OpenOptions options;
    options.create = true;
    if (db.open(path, password, options)) {
        try {
            // The engine writes nothing until the first change: make the file a real (keyed) database.
            db.exec(QStringLiteral("PRAGMA user_version=1"));
            return true;
        } catch (const SqlError& e) {
            *error = e.message();
        }
    } else {
        *error = db.lastError();
    }
    // Any failure closes and deletes the half-made file, so a later createdb does not return
    // Existed for it.
    db.close();
    QFile::remove(path);
    return false;
}

bool Tdm1::lzcreatetable(const QString& path, const QString& password, const QStringList& statements) {
    // All statements run in one transaction on connection 2. Closer closes connection 2 on return
    // and when a statement throws, in which case the transaction is left uncommitted.
    if (!connectda2(path, password)) return false;
    struct Closer {
        Tdm1* dm;
        ~Closer() { dm->closeConnection2(); }
    } closer{this};
    Transaction t(ADOConnection2);
    for (const QString& s : statements)
        insertSql2.execute(s);
    t.commit();
    return true;
}

bool Tdm1::lzcreatetable3(const QString& path, const QString& password, const QStringList& statements) {
    // Unlike lzcreatetable, this leaves connection 3 open after a successful commit.
    if (!connectda3(path, password)) return false;
    Transaction t(ADOConnection3);
    for (const QString& s : statements)
        insertsql3.execute(s);
    t.commit();
    return true;
}

bool Tdm1::setzdnull(const QString&, const QString&, const QString&, const QString&) {
    // The setzdnull variants ignore their arguments and always return true.
    return true;
}
bool Tdm1::setzdnull1(const QString&, const QString&, const QString&, const QString&) {
    return true;
}
bool Tdm1::setzdnull3(const QString&, const QString&, const QString&, const QString&) {
    return true;
}

} // namespace sj
