// SPDX-License-Identifier: GPL-3.0-or-later
#include "classmode/pgconnection.h"

#include <libpq-fe.h>
#include <vector>

namespace sj {

ClassError::ClassError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

PgConnection::~PgConnection() {
    close();
}

void PgConnection::close() {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
}

bool PgConnection::isOpen() const {
    return conn_ && PQstatus(conn_) == CONNECTION_OK;
}

void PgConnection::open(const QMap<QString, QString>& keywords, bool expandDbname) {
    close();
    std::vector<QByteArray> keys, values;
    for (auto it = keywords.cbegin(); it != keywords.cend(); ++it) {
        if (it.value().isEmpty()) continue;
        keys.push_back(it.key().toUtf8());
        values.push_back(it.value().toUtf8());
    }
    std::vector<const char*> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    conn_ = PQconnectdbParams(k.data(), v.data(), expandDbname ? 1 : 0);
    if (!conn_) throw ClassError(QStringLiteral("out of memory"));
    if (PQstatus(conn_) != CONNECTION_OK) {
        const QString why = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        close();
        throw ClassError(why);
    }
    PQsetClientEncoding(conn_, "UTF8");
    // The server's notices ("already exists, skipping") are not the caller's business.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
}

QString PgConnection::user() const {
    return conn_ ? QString::fromUtf8(PQuser(conn_)) : QString();
}

PgRows PgConnection::exec(const QString& sql, const QVariantList& params) {
    if (!conn_) throw ClassError(QStringLiteral("not connected"));
    std::vector<QByteArray> texts;
    texts.reserve(size_t(params.size()));
    std::vector<const char*> values;
    for (const QVariant& p : params) {
        if (p.isNull()) {
            texts.emplace_back();
            values.push_back(nullptr);
            continue;
        }
        if (p.typeId() == QMetaType::Bool)
            texts.push_back(p.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
        else if (p.typeId() == QMetaType::Double)
            texts.push_back(QByteArray::number(p.toDouble(), 'g', 17));
        else
            texts.push_back(p.toString().toUtf8());
        values.push_back(texts.back().constData());
    }
    PGresult* r = PQexecParams(conn_, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        QString why = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_)).trimmed();
        if (why.isEmpty()) why = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        PQclear(r);
        throw ClassError(why);
    }
    PgRows rows;
    const int n = PQntuples(r), m = PQnfields(r);
    for (int c = 0; c < m; ++c)
        rows.columns << QString::fromUtf8(PQfname(r, c));
    rows.rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        QStringList row;
        row.reserve(m);
        for (int c = 0; c < m; ++c)
            row << (PQgetisnull(r, i, c) ? QString() : QString::fromUtf8(PQgetvalue(r, i, c)));
        rows.rows << row;
    }
    rows.affected = QByteArray(PQcmdTuples(r)).toInt();
    PQclear(r);
    return rows;
}

QString PgConnection::encryptedPassword(const QString& user, const QString& password) {
    if (!conn_) throw ClassError(QStringLiteral("not connected"));
    char* e = PQencryptPasswordConn(conn_, password.toUtf8().constData(), user.toUtf8().constData(),
                                    "scram-sha-256");
    if (!e) throw ClassError(QString::fromUtf8(PQerrorMessage(conn_)).trimmed());
    const QString out = QString::fromUtf8(e);
    PQfreemem(e);
    return out;
}

} // namespace sj
