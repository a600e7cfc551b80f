// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/sqlengine.h"

#include "store/bankvfs.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <nettle/pbkdf2.h>
#include <sqlcipher/sqlite3.h>
#include <string.h>

namespace sj {

namespace {

// The engine's optional parts this program never uses, denied on every connection while statements are
// prepared (the statements of a view or trigger included): the full-text and r-tree modules and their
// functions, loading extensions. Nothing of this program needs them; an outside database's schema must
// not reach them either.
int denyUnusedSurfaces(void*, int action, const char* a, const char* b, const char*, const char*) {
    switch (action) {
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
        return SQLITE_DENY;
    case SQLITE_FUNCTION: {
        const char* name = b ? b : a;
        if (!name) return SQLITE_OK;
        for (const char* denied : {"fts3_tokenizer", "load_extension", "rtreenode", "rtreedepth", "matchinfo",
                                   "offsets", "snippet", "optimize"})
            if (sqlite3_stricmp(name, denied) == 0) return SQLITE_DENY;
        return SQLITE_OK;
    }
    default:
        return SQLITE_OK;
    }
}

// The key the cipher would derive from `password` (PBKDF2-HMAC-SHA1 over the file's salt, the database's
// first 16 bytes, with the cipher's iteration count), derived here and given to the cipher as a raw key
// literal: the crypto library's derivation takes half the time of the cipher's own, and attaching the file
// elsewhere can use the literal. A file without a salt yet (missing or empty, when it may be created) gets a
// new random one in the literal, which the cipher writes into it. Empty when the file has no salt and none
// may be made, or the count cannot be read: the cipher then derives the key itself.
QByteArray rawKeyFor(sqlite3* db, const QString& path, const QByteArray& password, qint64 databaseOffset,
                     bool mayCreate) {
    constexpr int kSaltSize = 16;
    constexpr int kKeySize = 32;
    if (password.startsWith("x'")) return {};
    QByteArray salt;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        if (file.size() > 0 && file.seek(databaseOffset)) salt = file.read(kSaltSize);
    } else if (file.exists()) {
        return {};
    }
    const bool newSalt = salt.isEmpty() && file.size() <= 0 && mayCreate;
    if (newSalt) {
        quint32 words[kSaltSize / sizeof(quint32)];
        QRandomGenerator::system()->fillRange(words);
        salt = QByteArray(reinterpret_cast<const char*>(words), kSaltSize);
    }
    if (salt.size() != kSaltSize) return {};
    int iterations = 0;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA cipher_default_kdf_iter", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        iterations = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    if (iterations <= 0) return {};
    uint8_t key[kKeySize];
    pbkdf2_hmac_sha1(size_t(password.size()), reinterpret_cast<const uint8_t*>(password.constData()),
                     unsigned(iterations), kSaltSize, reinterpret_cast<const uint8_t*>(salt.constData()),
                     kKeySize, key);
    QByteArray literal = "x'" + QByteArray(reinterpret_cast<const char*>(key), kKeySize).toHex() +
                         (newSalt ? salt.toHex() : QByteArray()) + "'";
    explicit_bzero(key, sizeof key);
    return literal;
}

QString engineMessage(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
}

void bindValue(sqlite3_stmt* st, int index, const QVariant& v, const QString& sql) {
    int rc;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(st, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            // An empty blob is still a blob, not NULL: bind a zero-length blob.
            rc = b.isEmpty() ? sqlite3_bind_zeroblob(st, index, 0)
                             : sqlite3_bind_blob64(st, index, b.constData(), sqlite3_uint64(b.size()),
                                                   SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            rc = sqlite3_bind_int64(st, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(st, index, v.toDouble());
            break;
        default: {
            const QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text64(st, index, text.constData(), sqlite3_uint64(text.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
    }
    if (rc != SQLITE_OK) throw SqlError(QStringLiteral("cannot bind parameter %1").arg(index), rc, sql);
}

QVariant columnValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(st, i);
        const int n = sqlite3_column_bytes(st, i);
        return QVariant(QByteArray(static_cast<const char*>(p), p ? n : 0));
    }
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        const int n = sqlite3_column_bytes(st, i);
        return QVariant(QString::fromUtf8(p, n));
    }
    }
}

// Owns one prepared statement.
struct Statement {
    sqlite3_stmt* st = nullptr;
    ~Statement() { sqlite3_finalize(st); }
};

void prepare(sqlite3* db, const QString& sql, const QVariantList& params, Statement& out) {
    if (!db) throw SqlError(QStringLiteral("the database is not open"), SQLITE_MISUSE, sql);
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &out.st, &tail);
    if (rc != SQLITE_OK) throw SqlError(engineMessage(db), rc, sql);
    if (!out.st) throw SqlError(QStringLiteral("empty statement"), SQLITE_MISUSE, sql);
    if (tail && *tail) {
        // One statement per call: a second one would silently be skipped otherwise.
        for (const char* p = tail; *p; ++p)
            if (!QChar::isSpace(uchar(*p)) && *p != ';')
                throw SqlError(QStringLiteral("more than one statement"), SQLITE_MISUSE, sql);
    }
    const int expected = sqlite3_bind_parameter_count(out.st);
    if (expected != params.size())
        throw SqlError(
            QStringLiteral("statement takes %1 parameters, %2 given").arg(expected).arg(params.size()),
            SQLITE_RANGE, sql);
    for (int i = 0; i < params.size(); ++i)
        bindValue(out.st, i + 1, params[i], sql);
}

} // namespace

SqlError::SqlError(const QString& message, int code, const QString& sql)
    : std::runtime_error(
          (message + (sql.isEmpty() ? QString() : QStringLiteral(" [") + sql + u']')).toStdString()),
      message_(message), sql_(sql), code_(code) {}

// ---- ResultSet

int ResultSet::fieldIndex(const QString& name) const {
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant ResultSet::value(int column) const {
    if (column < 0 || column >= columns_.size()) throw SqlError(QStringLiteral("no column %1").arg(column));
    if (eof()) return QVariant();
    return rows_[pos_][column];
}

QVariant ResultSet::value(const QString& name) const {
    const int i = fieldIndex(name);
    if (i < 0) throw SqlError(QStringLiteral("no field named %1").arg(name));
    return value(i);
}

QString ResultSet::asString(const QString& name) const {
    const QVariant v = value(name);
    if (v.isNull()) return QString();
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

qlonglong ResultSet::asInt(const QString& name) const {
    const QVariant v = value(name);
    if (v.typeId() == QMetaType::Double) return qlonglong(v.toDouble());
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (ok) return n;
    return qlonglong(v.toString().trimmed().toDouble());
}

double ResultSet::asDouble(const QString& name) const {
    const QVariant v = value(name);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

QByteArray ResultSet::asBytes(const QString& name) const {
    const QVariant v = value(name);
    if (v.isNull()) return QByteArray();
    if (v.typeId() == QMetaType::QString) return v.toString().toUtf8();
    return v.toByteArray();
}

QVariant ResultSet::valueAt(int row, int column) const {
    if (row < 0 || row >= rows_.size() || column < 0 || column >= columns_.size())
        throw SqlError(QStringLiteral("no cell %1,%2").arg(row).arg(column));
    return rows_[row][column];
}

void ResultSet::clear() {
    columns_.clear();
    rows_.clear();
    pos_ = 0;
}

// ---- Database

Database::~Database() {
    close();
}

Database::Database(Database&& other) noexcept
    : db_(other.db_), path_(other.path_), key_(other.key_), bankFile_(other.bankFile_),
      attachKey_(other.attachKey_), lastError_(other.lastError_), readOnly_(other.readOnly_),
      cache_(std::move(other.cache_)) {
    other.db_ = nullptr;
    other.cache_.clear();
}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        close();
        db_ = other.db_;
        path_ = other.path_;
        key_ = other.key_;
        bankFile_ = other.bankFile_;
        attachKey_ = other.attachKey_;
        lastError_ = other.lastError_;
        readOnly_ = other.readOnly_;
        cache_ = std::move(other.cache_);
        other.db_ = nullptr;
        other.cache_.clear();
    }
    return *this;
}

bool Database::lastOpenFoundNoDatabase() const {
    return lastErrorCode_ == SQLITE_NOTADB || lastErrorCode_ == SQLITE_CORRUPT;
}

bool Database::open(const QString& path, const QString& password, const OpenOptions& options) {
    if (openOnce(path, password, options)) return true;
    // A read that fails while the key is derived makes a sound file look like no database (the cipher takes
    // a random salt when it cannot read the file's); such a file is set aside as damaged, so a second try
    // must agree before anyone says so.
    if (!lastOpenFoundNoDatabase()) return false;
    return openOnce(path, password, options);
}

bool Database::openOnce(const QString& path, const QString& password, const OpenOptions& options) {
    close();
    lastError_.clear();
    lastErrorCode_ = 0;
    if (!options.create && !QFileInfo::exists(path)) {
        lastError_ = QStringLiteral("file not found: ") + path;
        return false;
    }
    int flags = options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (options.create && !options.readOnly) flags |= SQLITE_OPEN_CREATE;
    flags |= SQLITE_OPEN_NOMUTEX;
    const char* vfs = options.bankFile ? bankVfsName() : nullptr;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, vfs);
    auto fail = [&](const QString& why) {
        lastError_ = why;
        lastErrorCode_ = rc & 0xff;
        sqlite3_close_v2(db);
        return false;
    };
    if (rc != SQLITE_OK) return fail(db ? engineMessage(db) : QStringLiteral("cannot open ") + path);
    sqlite3_extended_result_codes(db, 1);
    QByteArray rawKey;
    if (!password.isEmpty()) {
        const QByteArray key = password.toUtf8();
        rawKey = rawKeyFor(db, path, key, options.bankFile ? kBankHeaderSize : 0,
                           options.create && !options.readOnly && !options.bankFile);
        const QByteArray& given = rawKey.isEmpty() ? key : rawKey;
        rc = sqlite3_key(db, given.constData(), int(given.size()));
        if (rc != SQLITE_OK) return fail(engineMessage(db));
    }
    // Extensions stay unloadable and the full-text tokenizer unreplaceable (the engine's defaults, made
    // sure of); the unused modules are denied by the authorizer.
    rc = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_set_authorizer(db, denyUnusedSurfaces, nullptr);
    if (rc != SQLITE_OK) return fail(engineMessage(db));
    if (options.bankFile || options.outsideData) {
        // Outside input: cell sizes checked from the first page read on, and triggers stored in it never
        // fired.
        rc = sqlite3_exec(db, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        if (rc != SQLITE_OK) return fail(engineMessage(db));
    }
    // Reading the schema is what fails for a wrong key or a file that is no database.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(engineMessage(db));
    if (!options.bankFile) rc = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(engineMessage(db));
    sqlite3_busy_timeout(db, 2000);
    db_ = db;
    path_ = path;
    key_ = password.toUtf8();
    bankFile_ = options.bankFile;
    attachKey_ = rawKey;
    readOnly_ = sqlite3_db_readonly(db, "main") == 1;
    return true;
}

void Database::close() {
    clearCache();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    key_.clear();
    bankFile_ = false;
    attachKey_.clear();
    readOnly_ = false;
}

void Database::check(int rc, const QString& sql) const {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw SqlError(engineMessage(db_), rc, sql);
}

void Database::clearCache() {
    for (const Cached& c : std::as_const(cache_))
        sqlite3_finalize(c.statement);
    cache_.clear();
}

// A statement from the connection's cache of recent ones (prepared when missing) with its values bound,
// taken out of the cache while in use (a statement run inside another's loop gets its own) and given back
// reset on every way out: a statement left stepped would keep its read transaction open.
class Database::Acquired {
public:
    Acquired(Database& db, const QString& sql, const QVariantList& params) : db_(db), sql_(sql) {
        for (qsizetype i = 0; i < db.cache_.size(); ++i) {
            if (db.cache_[i].sql != sql) continue;
            sqlite3_stmt* cached = db.cache_.takeAt(i).statement;
            try {
                const int expected = sqlite3_bind_parameter_count(cached);
                if (expected != params.size())
                    throw SqlError(QStringLiteral("statement takes %1 parameters, %2 given")
                                       .arg(expected)
                                       .arg(params.size()),
                                   SQLITE_RANGE, sql);
                for (int p = 0; p < params.size(); ++p)
                    bindValue(cached, p + 1, params[p], sql);
            } catch (...) {
                sqlite3_clear_bindings(cached);
                db.cache_.prepend({sql, cached});
                throw;
            }
            st = cached;
            return;
        }
        Statement fresh;
        prepare(db.db_, sql, params, fresh);
        st = fresh.st;
        fresh.st = nullptr;
    }
    ~Acquired() {
        if (!st) return;
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        constexpr qsizetype kCacheSize = 16;
        if (db_.cache_.size() >= kCacheSize) {
            sqlite3_finalize(db_.cache_.last().statement);
            db_.cache_.removeLast();
        }
        db_.cache_.prepend({sql_, st});
    }
    Acquired(const Acquired&) = delete;
    Acquired& operator=(const Acquired&) = delete;

    sqlite3_stmt* st = nullptr;

private:
    Database& db_;
    QString sql_;
};

void Database::exec(const QString& sql, const QVariantList& params) {
    if (!db_) throw SqlError(QStringLiteral("the database is not open"), SQLITE_MISUSE, sql);
    Acquired s(*this, sql, params);
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
    }
    check(rc, sql);
}

QVariant RowView::value(int column) const {
    if (column < 0 || column >= columnCount()) throw SqlError(QStringLiteral("no column %1").arg(column));
    return columnValue(st_, column);
}

int RowView::columnCount() const {
    return sqlite3_column_count(st_);
}

ResultSet Database::query(const QString& sql, const QVariantList& params) {
    return query(sql, params, nullptr);
}

ResultSet Database::query(const QString& sql, const QVariantList& params,
                          const std::function<bool(const RowView&)>& keep) {
    if (!db_) throw SqlError(QStringLiteral("the database is not open"), SQLITE_MISUSE, sql);
    Acquired s(*this, sql, params);
    ResultSet rs;
    const int n = sqlite3_column_count(s.st);
    for (int i = 0; i < n; ++i)
        rs.columns_.append(QString::fromUtf8(sqlite3_column_name(s.st, i)));
    int rc;
    while ((rc = sqlite3_step(s.st)) == SQLITE_ROW) {
        if (keep && !keep(RowView(s.st))) continue;
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(columnValue(s.st, i));
        rs.rows_.append(std::move(row));
    }
    check(rc, sql);
    return rs;
}

void Database::execScript(const QString& sql) {
    if (!db_) throw SqlError(QStringLiteral("the database is not open"), SQLITE_MISUSE, sql);
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : engineMessage(db_);
        sqlite3_free(err);
        throw SqlError(msg, rc, sql);
    }
}

namespace {
bool isPlainName(const QString& name) {
    if (name.isEmpty() || name.size() > 64 || name.at(0).isDigit()) return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'_') return false;
    return true;
}
} // namespace

QByteArray Database::attachKey() const {
    // Nothing for a bank file: attached through the default file layer, its own header would come first.
    return bankFile_ ? QByteArray() : attachKey_;
}

void Database::attach(const Database& other, const QString& schema) {
    if (!isPlainName(schema)) throw SqlError(QStringLiteral("not a plain schema name: ") + schema);
    if (!other.isOpen()) throw SqlError(QStringLiteral("nothing open to attach as ") + schema);
    // Without a KEY clause the engine would key the attached file with this connection's key: the key is
    // always given, as a blob (the empty one for a plain file). A keyed file is attached with the raw key
    // derived when it was opened, when that reads it (checked on its schema); else with its password,
    // which derives the key again.
    const auto attachWithRawKey = [&] {
        const QByteArray raw = other.attachKey();
        if (raw.isEmpty()) return false;
        // A key worked out for another file (one put in its place since) may fail the attach itself, or
        // the first read; either way it is dropped and the password used.
        try {
            exec(QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?").arg(schema), {other.path_, raw});
        } catch (const SqlError&) {
            other.attachKey_.clear();
            return false;
        }
        try {
            exec(QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(schema));
            return true;
        } catch (const SqlError&) {
            other.attachKey_.clear();
            detach(schema);
            return false;
        }
    };
    if (other.key_.isEmpty())
        exec(QStringLiteral("ATTACH DATABASE ? AS %1 KEY ''").arg(schema), {other.path_});
    else if (!attachWithRawKey())
        exec(QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?").arg(schema), {other.path_, other.key_});
    try {
        exec(QStringLiteral("PRAGMA %1.synchronous=FULL").arg(schema));
    } catch (...) {
        detach(schema);
        throw;
    }
}

void Database::detach(const QString& schema) {
    if (!isPlainName(schema)) throw SqlError(QStringLiteral("not a plain schema name: ") + schema);
    exec(QStringLiteral("DETACH DATABASE %1").arg(schema));
}

qlonglong Database::lastInsertId() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}
int Database::changes() const {
    return db_ ? sqlite3_changes(db_) : 0;
}
bool Database::inTransaction() const {
    return db_ && !sqlite3_get_autocommit(db_);
}

// ---- Transaction

ReadTransaction::ReadTransaction(Database& db) : db_(db) {
    if (!db_.isOpen() || db_.inTransaction()) return;
    try {
        db_.exec(QStringLiteral("BEGIN"));
        open_ = true;
    } catch (const SqlError&) {
        // The reads run one by one, as without it.
    }
}

ReadTransaction::~ReadTransaction() {
    if (!open_ || !db_.isOpen() || !db_.inTransaction()) return;
    try {
        db_.exec(QStringLiteral("COMMIT"));
    } catch (const SqlError&) {
        // The lock goes in any case: the connection must not stay in a transaction.
        try {
            db_.exec(QStringLiteral("ROLLBACK"));
        } catch (const SqlError&) {
        }
    }
}

Transaction::Transaction(Database& db) : db_(db) {
    db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction() {
    if (open_) {
        try {
            rollback();
        } catch (...) {
            // The engine rolls back by itself when the connection closes; nothing more to do here.
        }
    }
}

void Transaction::commit() {
    if (!open_) throw SqlError(QStringLiteral("transaction already ended"));
    db_.exec(QStringLiteral("COMMIT"));
    open_ = false;
}

void Transaction::rollback() {
    if (!open_) return;
    open_ = false;
    if (db_.inTransaction()) db_.exec(QStringLiteral("ROLLBACK"));
}

// ---- Query

int Query::open(const QString& sql, const QVariantList& params) {
    close();
    sql_ = sql;
    if (!connection_) throw SqlError(QStringLiteral("query has no connection"), 0, sql);
    static_cast<ResultSet&>(*this) = connection_->query(sql, params);
    active_ = true;
    return rowCount();
}

void Query::execute(const QString& sql, const QVariantList& params) {
    close();
    sql_ = sql;
    if (!connection_) throw SqlError(QStringLiteral("query has no connection"), 0, sql);
    connection_->exec(sql, params);
}

void Query::close() {
    clear();
    active_ = false;
}

} // namespace sj
