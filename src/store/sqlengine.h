// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Engine adapter over SQLCipher's C API: open a file with a password, run statements with bound
// parameters, read fully materialised result sets. Statement failures throw SqlError; opening never throws.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <stdexcept>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

namespace sj {

class SqlError : public std::runtime_error {
public:
    SqlError(const QString& message, int code = 0, const QString& sql = {});
    QString message() const { return message_; }
    QString sql() const { return sql_; }
    int code() const { return code_; } // SQLite result code, 0 when the adapter raised it itself

private:
    QString message_;
    QString sql_;
    int code_;
};

struct OpenOptions {
    bool bankFile = false; // the bank file form: our header, then the database (see bankvfs.h)
    bool readOnly = false;
    bool create = false; // create the file when missing
    // A database from outside (a restored answer file): cell sizes checked, triggers never fired.
    bool outsideData = false;
};

// The rows of one query, copied out of the engine (exact row count). Values: NULL as a null QVariant,
// integers as qlonglong, reals as double, text as QString, blobs as QByteArray.
class ResultSet {
public:
    const QStringList& columns() const { return columns_; }
    int columnCount() const { return int(columns_.size()); }
    int rowCount() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.isEmpty(); }

    // Navigation over the rows; the current row is valid when !eof().
    void first() { pos_ = 0; }
    void last() { pos_ = rows_.isEmpty() ? 0 : int(rows_.size()) - 1; }
    void next() {
        if (pos_ < rows_.size()) ++pos_;
    }
    void prior() {
        if (pos_ > 0) --pos_;
    }
    bool eof() const { return pos_ >= rows_.size(); }
    int recNo() const { return pos_; }
    void seek(int row) { pos_ = qBound(0, row, int(rows_.size())); }

    // Index of a column (case-insensitive, as the engine compares names), -1 when absent.
    int fieldIndex(const QString& name) const;
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

    // Current row. An unknown column throws SqlError; without a current row every value is null.
    QVariant value(int column) const;
    QVariant value(const QString& name) const;
    bool isNull(int column) const { return value(column).isNull(); }
    bool isNull(const QString& name) const { return value(name).isNull(); }
    QString asString(const QString& name) const;   // null: empty text
    qlonglong asInt(const QString& name) const;    // null or not a number: 0
    double asDouble(const QString& name) const;    // null or not a number: 0
    QByteArray asBytes(const QString& name) const; // null: empty

    // A row other than the current one.
    QVariant valueAt(int row, int column) const;

    void clear();

private:
    friend class Database;
    QStringList columns_;
    QList<QVariantList> rows_;
    int pos_ = 0;
};

// One row of a query while the engine steps through it (see the filtered Database::query): valid only
// during the call it is handed to.
class RowView {
public:
    QVariant value(int column) const; // as ResultSet::value gives it
    int columnCount() const;

private:
    friend class Database;
    explicit RowView(sqlite3_stmt* st) : st_(st) {}
    sqlite3_stmt* st_;
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;

    // Opens (or with options.create creates) the file. A non-empty password keys the file with SQLCipher;
    // the empty password means a plain SQLite file. A wrong password, a file that is no database or a
    // bank file without our header all come back as false (see lastError()). Closes what was open first.
    bool open(const QString& path, const QString& password, const OpenOptions& options = {});
    void close();
    bool isOpen() const { return db_ != nullptr; }
    QString path() const { return path_; }
    bool isReadOnly() const { return readOnly_; }
    QString lastError() const { return lastError_; }
    // The engine's primary result code of the last failed open (0 when the adapter refused it itself).
    int lastErrorCode() const { return lastErrorCode_; }
    // The last open failed because the file is no database of ours (damaged, or another key).
    bool lastOpenFoundNoDatabase() const;

    // Run one statement; every `?` takes the next value of params (null QVariant -> NULL,
    // QByteArray -> blob, integral/bool -> integer, double -> real, anything else -> text).
    void exec(const QString& sql, const QVariantList& params = {});
    ResultSet query(const QString& sql, const QVariantList& params = {});
    // The rows `keep` accepts, each looked at once as the engine steps, so that a scan as large as the bank
    // copies out only the rows it wants.
    ResultSet query(const QString& sql, const QVariantList& params,
                    const std::function<bool(const RowView&)>& keep);
    // Runs several statements without parameters (DDL scripts).
    void execScript(const QString& sql);

    qlonglong lastInsertId() const;
    int changes() const;
    bool inTransaction() const;

    // Attaches the file open on `other` under the plain name `schema`, keyed as `other` was opened, with
    // synchronous=FULL. Its tables are then reached as schema.table, and one transaction on this connection
    // covers both files: in rollback-journal mode the engine commits them atomically (all or nothing).
    // Throws SqlError.
    void attach(const Database& other, const QString& schema);
    void detach(const QString& schema);

    sqlite3* handle() const { return db_; }

private:
    bool openOnce(const QString& path, const QString& password, const OpenOptions& options);
    QByteArray attachKey() const;
    class Acquired;
    void check(int rc, const QString& sql) const;
    void clearCache();
    sqlite3* db_ = nullptr;
    QString path_;
    QByteArray key_; // what the file was keyed with (empty: a plain file), for attaching it elsewhere
    bool bankFile_ = false;
    // The raw key of this file derived from key_ at the open (a key literal; empty for a file the cipher
    // keyed itself), so that attaching it elsewhere skips the deliberately slow derivation.
    mutable QByteArray attachKey_;
    QString lastError_;
    int lastErrorCode_ = 0;
    bool readOnly_ = false;
    // Recently run statements, most recent first: the per-row statements of a paper build, a draw and a
    // grading are prepared once instead of once per row.
    struct Cached {
        QString sql;
        sqlite3_stmt* statement;
    };
    QList<Cached> cache_;
};

// Transaction guard: BEGIN IMMEDIATE on creation, rolled back on destruction unless committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    void rollback();

private:
    Database& db_;
    bool open_ = true;
};

// Runs `work(db)` as one transaction: committed when it returns, rolled back when it throws. Gives what
// `work` gives.
template <class Work> decltype(auto) transact(Database& db, Work&& work) {
    Transaction t(db);
    if constexpr (std::is_void_v<std::invoke_result_t<Work&, Database&>>) {
        work(db);
        t.commit();
    } else {
        auto result = work(db);
        t.commit();
        return result;
    }
}

// Many reads as one: the first read takes the file's shared lock and keeps it, with the pages read, until
// the end of the scope, instead of every statement locking, checking and unlocking the file again. Nothing
// is done inside a transaction already open, or on a closed connection. Never throws.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Database& db_;
    bool open_ = false;
};

// A statement object bound to a connection: after open() the rows are read through it (it is a
// ResultSet) until the next operation on it. Rebinding or closing the connection closes it.
class Query : public ResultSet {
public:
    Query() = default;
    explicit Query(Database* connection) : connection_(connection) {}
    void bind(Database* connection) {
        close();
        connection_ = connection;
    }
    Database* connection() const { return connection_; }

    // Returns the row count; throws SqlError when the statement fails or no connection is open.
    int open(const QString& sql, const QVariantList& params = {});
    void execute(const QString& sql, const QVariantList& params = {});
    void close();
    bool isActive() const { return active_; }
    QString sql() const { return sql_; }

private:
    Database* connection_ = nullptr;
    QString sql_;
    bool active_ = false;
};

} // namespace sj
