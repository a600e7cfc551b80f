// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A connection to the class's PostgreSQL server through libpq: opened from keyword/value pairs (never a
// string put together from values), statements with bound parameters only, results copied out as text.
// Failures throw ClassError with the server's or the library's message.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <stdexcept>

struct pg_conn;

namespace sj {

class ClassError : public std::runtime_error {
public:
    explicit ClassError(const QString& message);
    QString message() const { return message_; }

private:
    QString message_;
};

// Rows of one statement, every value as text (null: a null QString).
struct PgRows {
    QStringList columns;
    QList<QStringList> rows;
    int affected = 0; // rows a write touched
    int size() const { return int(rows.size()); }
    QString value(int row, int column) const { return rows.value(row).value(column); }
};

class PgConnection {
public:
    PgConnection() = default;
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects with libpq's keywords (host, port, dbname, user, password, sslmode, sslrootcert, ...);
    // `expandDbname` lets a "dbname" value be a whole connection string (the teacher's tool takes one).
    // Throws ClassError with libpq's message on failure; closes what was open first.
    void open(const QMap<QString, QString>& keywords, bool expandDbname = false);
    void close();
    bool isOpen() const;
    pg_conn* handle() const { return conn_; }
    // The user the server knows this session as.
    QString user() const;

    // One statement; `?`-free SQL with $1, $2 ... for the values, sent separately as text (a null
    // QVariant is NULL, bool as true/false). Throws ClassError.
    PgRows exec(const QString& sql, const QVariantList& params = {});

    // The password in the server's stored form (SCRAM) for `user`, worked out here, so that the clear
    // password never reaches the server or its logs.
    QString encryptedPassword(const QString& user, const QString& password);

private:
    pg_conn* conn_ = nullptr;
};

} // namespace sj
