// SPDX-License-Identifier: GPL-3.0-or-later
#include "pgserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <cstdio>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sjtest {

namespace {

// Set only by shared() when no server could be made; stays empty while the server runs.
QString g_skipReason;

// The folder of initdb and pg_ctl: SHIJUAN_PG_BINDIR, else the newest /usr/lib/postgresql/<n>/bin.
QString findBinFolder() {
    // The variable is taken as it is, without checking that the tools are there.
    const QString given = qEnvironmentVariable("SHIJUAN_PG_BINDIR");
    if (!given.isEmpty()) return given;
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Numeric descending order, so "16" comes before "9" where a string sort would not; names that
    // are no number read as 0 and go last.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versions) {
        const QString bin = root.filePath(v + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return {};
}

// A loopback port nothing listens on now.
int freePort() {
    // Binding to port 0 lets the kernel pick a free loopback port, which is read back before the
    // socket is closed; 0 is returned on any failure, and the port is only known to be free at the
    // moment of the call.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// As root, the server's files and processes belong to `nobody`.
bool asRoot() {
    return ::geteuid() == 0;
}

struct Nobody {
    // Used when getpwnam finds no such user.
    uid_t uid = 65534;
    gid_t gid = 65534;
};
Nobody nobody() {
    Nobody n;
    if (const passwd* pw = ::getpwnam("nobody")) {
        n.uid = pw->pw_uid;
        n.gid = pw->pw_gid;
    }
    return n;
}

void complain(const QString& text) {
    std::fprintf(stderr, "pgserver: %s\n", text.toUtf8().constData());
}

void giveToServer(const QString& path) {
    // Without root the files already belong to the user who runs the tests.
    if (!asRoot()) return;
    const Nobody n = nobody();
    if (::chown(QFile::encodeName(path).constData(), n.uid, n.gid) != 0)
        complain(QStringLiteral("chown ") + path);
}

} // namespace

// Only the first call tries to make and start the server; later calls return the same server or
// null without trying again, and skipReason() says why it is null.
PgServer* PgServer::shared() {
    static std::unique_ptr<PgServer> server;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto s = std::unique_ptr<PgServer>(new PgServer);
        s->binFolder_ = findBinFolder();
        if (s->binFolder_.isEmpty()) {
            g_skipReason = QStringLiteral("PostgreSQL server binaries (initdb, pg_ctl) are not installed");
        } else {
            QString error;
            if (s->make(&error) && s->start(&error)) {
                server = std::move(s);
            } else {
                g_skipReason = QStringLiteral("the private PostgreSQL server did not start: ") + error;
                complain(g_skipReason);
            }
        }
    }
    return server.get();
}

QString PgServer::skipReason() {
    return g_skipReason;
}

PgServer::~PgServer() {
    if (running_) stop();
}

bool PgServer::run(const QString& program, const QStringList& args, QString* error, int timeoutMs) const {
    // Merged channels put the program's error text in the same output that goes into *error on
    // failure.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    // Removed so that only the -D argument chooses the data folder.
    env.remove(QStringLiteral("PGDATA"));
    p.setProcessEnvironment(env);
    // The PostgreSQL server tools refuse to run as root, so as root the tools from binFolder_ run
    // as nobody; openssl keeps the caller's user. This uses dir_, so make() must have created it
    // first.
    if (asRoot() && program.startsWith(binFolder_)) {
        const Nobody n = nobody();
        p.setChildProcessModifier([n] {
            // In the child, between fork and exec: drop to the unprivileged user.
            if (::setgroups(0, nullptr) != 0 || ::setgid(n.gid) != 0 || ::setuid(n.uid) != 0) ::_exit(127);
        });
        p.setWorkingDirectory(dir_->path());
    }
    p.start(program, args);
    // A time-out, a crash and a nonzero exit code all fail; the message holds the program name,
    // its output and the process error text.
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = QFileInfo(program).fileName() + QStringLiteral(": ") +
                     QString::fromLocal8Bit(p.readAll()) + p.errorString();
        return false;
    }
    return true;
}

bool PgServer::make(QString* error) {
    // The XXXXXX is filled in by QTemporaryDir; the folder and everything in it are removed when
    // dir_ is destroyed.
    dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sjpg-XXXXXX"));
    if (!dir_->isValid()) {
        *error = QStringLiteral("no scratch folder");
        return false;
    }
    const QString d = dir_->path();
    giveToServer(d);
    const QString data = d + QStringLiteral("/data");
    // Steps run in order (data folder, certificates, configuration), and each failure returns
    // false at once with *error set.
    if (!run(binFolder_ + QStringLiteral("/initdb"),
             {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"),
              QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
              QStringLiteral("-N"), QStringLiteral("--auth-local=trust"),
              QStringLiteral("--auth-host=scram-sha-256")},
             error))
        return false;

    // A scratch authority and the server's certificate for localhost and 127.0.0.1.
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        *error = QStringLiteral("openssl is not installed");
        return false;
    }
    const QString ext = d + QStringLiteral("/san.ext");
    {
        QFile f(ext);
        // This failure returns false without setting *error.
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    }
    // Shared by the two key requests: P-256 keys written without a passphrase (-nodes), so the
    // server can read its key unattended.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    if (!run(openssl,
             QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                 QStringList{QStringLiteral("-keyout"), d + QStringLiteral("/ca.key"), QStringLiteral("-out"),
                             caFile(), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                             QStringLiteral("/CN=class test authority")},
             error) ||
        !run(openssl,
             QStringList{QStringLiteral("req")} + ec +
                 QStringList{QStringLiteral("-keyout"), d + QStringLiteral("/server.key"),
                             QStringLiteral("-out"), d + QStringLiteral("/server.csr"),
                             QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
             error) ||
        !run(openssl,
             {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
              d + QStringLiteral("/server.csr"), QStringLiteral("-CA"), caFile(), QStringLiteral("-CAkey"),
              d + QStringLiteral("/ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
              d + QStringLiteral("/server.crt"), QStringLiteral("-days"), QStringLiteral("2"),
              QStringLiteral("-extfile"), ext},
             error))
        return false;
    // PostgreSQL refuses a server key that others can read, so it is made owner-only before it is
    // handed to the server user.
    QFile::setPermissions(d + QStringLiteral("/server.key"), QFile::ReadOwner | QFile::WriteOwner);
    giveToServer(d + QStringLiteral("/server.key"));
    giveToServer(d + QStringLiteral("/server.crt"));
    giveToServer(caFile());

    // Chosen before the configuration is written; another process could still take it before the
    // server starts.
    port_ = freePort();
    QFile conf(data + QStringLiteral("/postgresql.conf"));
    if (!conf.open(QIODevice::Append)) {
        *error = QStringLiteral("cannot write postgresql.conf");
        return false;
    }
    // The scratch folder %2 holds both the socket and the certificates; settings appended at the
    // end override earlier ones in the file, and fsync off trades durability for speed in a
    // throwaway cluster.
    conf.write(QStringLiteral("\nlisten_addresses = '127.0.0.1'\nport = %1\nunix_socket_directories = '%2'\n"
                              "ssl = on\nssl_cert_file = '%2/server.crt'\nssl_key_file = '%2/server.key'\n"
                              "fsync = off\nfull_page_writes = off\nmax_connections = 120\n"
                              "shared_buffers = 32MB\nlogging_collector = off\n")
                   .arg(port_)
                   .arg(d)
                   .toUtf8());
    conf.close();
    // Over the network only with TLS and a password; the superuser on the socket without one.
    QFile hba(data + QStringLiteral("/pg_hba.conf"));
    // Truncation replaces every rule initdb wrote with the two below.
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write pg_hba.conf");
        return false;
    }
    hba.write("local all all trust\nhostssl all all 127.0.0.1/32 scram-sha-256\n");
    hba.close();
    return true;
}

bool PgServer::start(QString* error) {
    const QString d = dir_->path();
    // pg_ctl -w waits up to 60 seconds until the server accepts connections; the 90-second process
    // limit stays above that. On failure the last 2000 bytes of the server log are added to the
    // error.
    if (!run(binFolder_ + QStringLiteral("/pg_ctl"),
             {QStringLiteral("start"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
              QStringLiteral("-D"), d + QStringLiteral("/data"), QStringLiteral("-l"),
              d + QStringLiteral("/log")},
             error, 90000)) {
        QFile log(d + QStringLiteral("/log"));
        if (error && log.open(QIODevice::ReadOnly)) *error += QString::fromUtf8(log.readAll().right(2000));
        return false;
    }
    running_ = true;
    return true;
}

bool PgServer::stop(QString* error) {
    if (!running_) return true;
    const bool ok =
        run(binFolder_ + QStringLiteral("/pg_ctl"),
            {QStringLiteral("stop"), QStringLiteral("-w"), QStringLiteral("-m"), QStringLiteral("fast"),
             QStringLiteral("-D"), dir_->path() + QStringLiteral("/data")},
            error, 90000);
    // If stopping fails running_ stays set, so the destructor tries again.
    if (ok) running_ = false;
    return ok;
}

bool PgServer::restart(QString* error) {
    // The server is started again only after a successful stop.
    return stop(error) && start(error);
}

QString PgServer::caPem() const {
    QFile f(caFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// An authority that never signed the server's certificate; its key is written beside path with a
// .key suffix.
bool PgServer::makeAuthority(const QString& path) const {
    QString error;
    const bool ok =
        run(QStandardPaths::findExecutable(QStringLiteral("openssl")),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), path + QStringLiteral(".key"),
             QStringLiteral("-out"), path, QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-subj"), QStringLiteral("/CN=another authority")},
            &error);
    if (!ok) complain(error);
    return ok;
}

QString PgServer::adminConninfo(const QString& database) const {
    // A folder path as host makes libpq use the Unix socket, which the local trust rule lets in
    // without a password; the port picks the socket's file name.
    return QStringLiteral("host='%1' port=%2 user=postgres dbname='%3'")
        .arg(socketFolder())
        .arg(port_)
        .arg(database);
}

QString PgServer::createDatabase() {
    // The process id and a per-server counter keep names apart between processes and calls; the
    // counter grows even when creation fails.
    const QString name = QStringLiteral("class%1_%2").arg(::getpid()).arg(++databases_);
    PGconn* c = PQconnectdb(adminConninfo().toUtf8().constData());
    if (PQstatus(c) != CONNECTION_OK) {
        complain(QString::fromUtf8(PQerrorMessage(c)));
        PQfinish(c);
        return {};
    }
    // The name is made here from digits and letters only.
    PGresult* r = PQexec(c, ("create database " + name).toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) complain(QString::fromUtf8(PQerrorMessage(c)));
    PQclear(r);
    PQfinish(c);
    // An empty name tells the caller that no database was made.
    return ok ? name : QString();
}

} // namespace sjtest
