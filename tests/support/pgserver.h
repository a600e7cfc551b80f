// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private PostgreSQL server for the class tests: a fresh cluster (initdb) in a scratch folder, its Unix
// socket in that folder and TLS on a loopback port with a certificate of a scratch authority, started and
// stopped with pg_ctl. Never a server the machine already runs. As root the server runs as `nobody`, since
// initdb refuses root.
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace sjtest {

class PgServer {
public:
    // The one server of this program, started at the first call; null when it cannot be (the reason in
    // skipReason(): no server binaries, or a failed start). Failures are also told on standard error.
    static PgServer* shared();
    static QString skipReason();

    ~PgServer();
    bool start(QString* error = nullptr);
    bool stop(QString* error = nullptr);
    bool restart(QString* error = nullptr);
    bool running() const { return running_; }

    int port() const { return port_; }
    QString socketFolder() const { return dir_->path(); }
    QString caFile() const { return dir_->path() + QStringLiteral("/ca.crt"); }
    QString caPem() const;
    // Connection string of the superuser over the Unix socket (no TLS, no password).
    QString adminConninfo(const QString& database = QStringLiteral("postgres")) const;
    // Another authority's certificate (PEM) at `path`, which signed nothing of the server's.
    bool makeAuthority(const QString& path) const;
    // A new empty database; its name (unique in the program run), empty on failure.
    QString createDatabase();

private:
    PgServer() = default;
    bool make(QString* error);
    bool run(const QString& program, const QStringList& args, QString* error, int timeoutMs = 60000) const;

    QString binFolder_;
    std::unique_ptr<QTemporaryDir> dir_;
    int port_ = 0;
    bool running_ = false;
    int databases_ = 0;
};

} // namespace sjtest
