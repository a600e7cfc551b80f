// SPDX-License-Identifier: GPL-3.0-or-later
#include "classmode/pgconnection.h"

#include <QLibrary>
#include <libpq-fe.h>
#include <vector>

namespace sj {

namespace {

// The client library is loaded with the first connection: a reader that never joins a class does not load
// it, nor the libraries it brings (LDAP, SASL, GnuTLS and theirs), at every start.
struct Libpq {
    // Each pointer has the exact type of the libpq function it stands for, so calls through it are
    // checked against libpq-fe.h while the library itself is only bound at run time.
    decltype(&PQconnectdbParams) connectdbParams = nullptr;
    decltype(&PQstatus) status = nullptr;
    decltype(&PQerrorMessage) errorMessage = nullptr;
    decltype(&PQfinish) finish = nullptr;
    decltype(&PQsetClientEncoding) setClientEncoding = nullptr;
    decltype(&PQsetNoticeProcessor) setNoticeProcessor = nullptr;
    decltype(&PQuser) user = nullptr;
    decltype(&PQexecParams) execParams = nullptr;
    decltype(&PQresultStatus) resultStatus = nullptr;
    decltype(&PQresultErrorMessage) resultErrorMessage = nullptr;
    decltype(&PQclear) clear = nullptr;
    decltype(&PQntuples) ntuples = nullptr;
    decltype(&PQnfields) nfields = nullptr;
    decltype(&PQfname) fname = nullptr;
    decltype(&PQgetisnull) getisnull = nullptr;
    decltype(&PQgetvalue) getvalue = nullptr;
    decltype(&PQcmdTuples) cmdTuples = nullptr;
    decltype(&PQencryptPasswordConn) encryptPasswordConn = nullptr;
    decltype(&PQfreemem) freemem = nullptr;
    // Empty when the library loaded and every function was found; otherwise it holds only the
    // first failure.
    QString problem; // why it is not there

    Libpq() {
        // The name "pq" with version 5: on Linux QLibrary looks for libpq.so.5.
        QLibrary lib(QStringLiteral("pq"), 5);
        if (!lib.load()) {
            problem = QStringLiteral("cannot load the PostgreSQL client library: ") + lib.errorString();
            return;
        }
        // Casts each symbol to its field's own pointer type; only the first missing name is kept
        // in problem. QLibrary's destructor does not unload the library, so the pointers stay
        // usable after lib goes out of scope.
        const auto resolve = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(lib.resolve(name));
            if (!fn && problem.isEmpty())
                problem = QStringLiteral("the PostgreSQL client library has no ") + QLatin1String(name);
        };
        resolve(connectdbParams, "PQconnectdbParams");
        resolve(status, "PQstatus");
        resolve(errorMessage, "PQerrorMessage");
        resolve(finish, "PQfinish");
        resolve(setClientEncoding, "PQsetClientEncoding");
        resolve(setNoticeProcessor, "PQsetNoticeProcessor");
        resolve(user, "PQuser");
        resolve(execParams, "PQexecParams");
        resolve(resultStatus, "PQresultStatus");
        resolve(resultErrorMessage, "PQresultErrorMessage");
        resolve(clear, "PQclear");
        resolve(ntuples, "PQntuples");
        resolve(nfields, "PQnfields");
        resolve(fname, "PQfname");
        resolve(getisnull, "PQgetisnull");
        resolve(getvalue, "PQgetvalue");
        resolve(cmdTuples, "PQcmdTuples");
        resolve(encryptPasswordConn, "PQencryptPasswordConn");
        resolve(freemem, "PQfreemem");
    }
};

// The library's functions; throws ClassError when it cannot be loaded.
const Libpq& pq() {
    // A function-local static is built once, on the first call, even with several threads calling;
    // a failed load is not retried, so every later call throws the same message.
    static const Libpq lib;
    if (!lib.problem.isEmpty()) throw ClassError(lib.problem);
    return lib;
}

} // namespace

// The QString copy keeps the message as given, while what() holds its std::string conversion.
ClassError::ClassError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

PgConnection::~PgConnection() {
    close();
}

void PgConnection::close() {
    // finish frees the connection together with every message it holds, so any message must be
    // read before close().
    if (conn_) pq().finish(conn_);
    conn_ = nullptr;
}

bool PgConnection::isOpen() const {
    // A handle alone is not enough: a connection the server has dropped has a status other than
    // CONNECTION_OK.
    return conn_ && pq().status(conn_) == CONNECTION_OK;
}

void PgConnection::open(const QMap<QString, QString>& keywords, bool expandDbname) {
    close();
    std::vector<QByteArray> keys, values;
    for (auto it = keywords.cbegin(); it != keywords.cend(); ++it) {
        // Empty values are left out, so libpq uses its own default or environment for that keyword
        // instead of an empty setting.
        if (it.value().isEmpty()) continue;
        keys.push_back(it.key().toUtf8());
        values.push_back(it.value().toUtf8());
    }
    // The pointer arrays point into keys and values, which stay alive across the connectdbParams
    // call; both arrays end with a null entry, as libpq requires.
    std::vector<const char*> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    // libpq returns null only when it cannot allocate; every other failure still gives a handle
    // with a bad status.
    conn_ = pq().connectdbParams(k.data(), v.data(), expandDbname ? 1 : 0);
    if (!conn_) throw ClassError(QStringLiteral("out of memory"));
    if (pq().status(conn_) != CONNECTION_OK) {
        // Read before close(), which frees the message along with the connection.
        const QString why = QString::fromUtf8(pq().errorMessage(conn_)).trimmed();
        close();
        throw ClassError(why);
    }
    // Values then come back as UTF-8, which the QString::fromUtf8 calls below expect.
    pq().setClientEncoding(conn_, "UTF8");
    // The server's notices ("already exists, skipping") are not the caller's business.
    pq().setNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
}

QString PgConnection::user() const {
    return conn_ ? QString::fromUtf8(pq().user(conn_)) : QString();
}

PgRows PgConnection::exec(const QString& sql, const QVariantList& params) {
    if (!conn_) throw ClassError(QStringLiteral("not connected"));
    std::vector<QByteArray> texts;
    texts.reserve(size_t(params.size()));
    std::vector<const char*> values;
    for (const QVariant& p : params) {
        // An empty text keeps texts and values at the same index; a null pointer in values is SQL
        // NULL to libpq.
        if (p.isNull()) {
            texts.emplace_back();
            values.push_back(nullptr);
            continue;
        }
        // A double goes with 17 significant digits so that it reads back exactly, e.g. 0.1 is sent
        // as 0.10000000000000001; any other type goes through QVariant::toString.
        if (p.typeId() == QMetaType::Bool)
            texts.push_back(p.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
        else if (p.typeId() == QMetaType::Double)
            texts.push_back(QByteArray::number(p.toDouble(), 'g', 17));
        else
            texts.push_back(p.toString().toUtf8());
        values.push_back(texts.back().constData());
    }
    // No parameter types are sent, so the server infers each from the statement; the final 0 asks
    // for text results.
    PGresult* r = pq().execParams(conn_, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(),
                                  nullptr, nullptr, 0);
    // A null result (out of memory, or the statement could not be sent) reads as PGRES_FATAL_ERROR
    // and lands in the error branch, which then takes the connection's message.
    const ExecStatusType status = pq().resultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        QString why = QString::fromUtf8(r ? pq().resultErrorMessage(r) : pq().errorMessage(conn_)).trimmed();
        if (why.isEmpty()) why = QString::fromUtf8(pq().errorMessage(conn_)).trimmed();
        // PQclear accepts a null result, so this holds in both failure cases.
        pq().clear(r);
        throw ClassError(why);
    }
    PgRows rows;
    const int n = pq().ntuples(r), m = pq().nfields(r);
    for (int c = 0; c < m; ++c)
        rows.columns << QString::fromUtf8(pq().fname(r, c));
    rows.rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        QStringList row;
        row.reserve(m);
        for (int c = 0; c < m; ++c)
            row << (pq().getisnull(r, i, c) ? QString() : QString::fromUtf8(pq().getvalue(r, i, c)));
        rows.rows << row;
    }
    // cmdTuples is an empty string for a statement that reports no count, which toInt turns into
    // 0; for a SELECT it is the row count.
    rows.affected = QByteArray(pq().cmdTuples(r)).toInt();
    pq().clear(r);
    return rows;
}

QString PgConnection::encryptedPassword(const QString& user, const QString& password) {
    if (!conn_) throw ClassError(QStringLiteral("not connected"));
    // The algorithm is named here, so the result does not depend on the server's
    // password_encryption setting.
    char* e = pq().encryptPasswordConn(conn_, password.toUtf8().constData(), user.toUtf8().constData(),
                                       "scram-sha-256");
    if (!e) throw ClassError(QString::fromUtf8(pq().errorMessage(conn_)).trimmed());
    // Copied before freemem, because the buffer belongs to libpq and must be released with
    // PQfreemem.
    const QString out = QString::fromUtf8(e);
    pq().freemem(e);
    return out;
}

} // namespace sj
