#include "store/answerdbs.h"

#include "store/datamodule.h"
#include "store/schema.h"
#include "store/secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sj {

namespace userdb {

QString answerFolder(const QString& tempRoot) {
    QString root = QDir::fromNativeSeparators(tempRoot);
    if (!root.isEmpty() && !root.endsWith(u'/')) root += u'/';
    return root + QStringLiteral("kysoftdb/");
}

QString answerPath(const QString& tempRoot, const QString& bankId) {
    return answerFolder(tempRoot) + bankId + QStringLiteral(".db1");
}

QString statsPath(const QString& tempRoot, const QString& bankId) {
    return answerFolder(tempRoot) + bankId + QStringLiteral("tj.db");
}

QString workingPaperPath(const QString& workFolder) {
    QString folder = QDir::fromNativeSeparators(workFolder);
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder + QStringLiteral("zjtable.xls");
}

QString msgAnswerDbError(int stage) {
    return QStringLiteral("组卷出错D") + QString::number(stage);
}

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

} // namespace userdb

namespace {

enum class Kind { Answer, Answer5, Stats };

QString fixedPassword(Kind kind) {
    return kind == Kind::Stats ? Secrets::get().statsFallback : Secrets::get().answers;
}

bool connectKind(Tdm1& dm, Kind kind, const QString& path, const QString& password) {
    switch (kind) {
    case Kind::Answer:
        return dm.connectda2(path, password);
    case Kind::Answer5:
        return dm.connectda5(path, password) == 1;
    case Kind::Stats:
        return dm.connectda3(path, password);
    }
    return false;
}

// The opening rule shared by every operation that opens an existing user database.
int openExisting(Tdm1& dm, Kind kind, const QString& path, const QString& password, bool* connected) {
    *connected = false;
    if (QFileInfo::exists(path)) {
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

void report(Tdm1& dm, const QString& text) {
    if (dm.messageSink) dm.messageSink(text);
}

void log(Tdm1& dm, const QString& text) {
    if (dm.logSink) dm.logSink(text);
}

} // namespace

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

bool createansitable(Tdm1& dm, const QString& path, const QString& password) {
    const QString pw =
        (!dm.answerPath.isEmpty() && path.contains(dm.answerPath)) ? Secrets::get().answers : password;
    return dm.lzcreatetable(path, pw, schema::ddlOf(schema::answerTables()));
}

bool createansit(Tdm1& dm, const QString& path, const QString& password) {
    int stage = 1;
    bool created = false;
    try {
        bool connected = false;
        if (QFileInfo::exists(path)) {
            openExisting(dm, Kind::Answer, path, password, &connected);
            return connected;
        }
        stage = 2;
        if (QFileInfo::exists(path + u'1')) {
            openExisting(dm, Kind::Answer, path, password, &connected);
            return connected;
        }
        stage = 3;
        const int r = dm.createdb(path, password);
        stage = 4;
        if (r == 0) {
            stage = 11;
            return dm.connectda2(path, password);
        }
        created = true;
        stage = 5;
        if (!createansitable(dm, path, password))
            throw SqlError(QStringLiteral("cannot open the new answer database"));
        stage = 6;
        openExisting(dm, Kind::Answer, path, password, &connected);
        return connected;
    } catch (const std::exception& e) {
        dm.closeConnection2();
        // A database left without its tables would be found and opened next time: remove it.
        if (created && stage == 5) QFile::remove(path);
        log(dm, userdb::msgAnswerDbError(stage) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        report(dm, userdb::msgAnswerDbError(stage));
        return false;
    }
}

bool createtjdata(Tdm1& dm, const QString& path, const QString& password) {
    bool created = false;
    try {
        bool connected = false;
        if (openExisting(dm, Kind::Stats, path, password, &connected)) return connected;
        const int r = dm.createdb(path, password);
        if (r == 0) return dm.connectda3(path, password);
        created = true;
        if (!dm.lzcreatetable3(path, password, schema::ddlOf(schema::statsTables())))
            throw SqlError(QStringLiteral("cannot open the new statistics database"));
        dm.statsPath = path;
        return dm.ADOConnection3.isOpen();
    } catch (const std::exception& e) {
        dm.closeConnection3();
        if (created) QFile::remove(path);
        log(dm, QStringLiteral("createtjdata: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool createzjt(Tdm1& dm, const QString& path) {
    bool created = false;
    try {
        if (QFileInfo::exists(path)) return dm.connectda2(path, QString());
        const int r = dm.createdb(path, QString());
        if (r == 0) return dm.connectda2(path, QString());
        created = true;
        if (!dm.lzcreatetable(path, QString(), {schema::workingPaperTable().ddl}))
            throw SqlError(QStringLiteral("cannot open the new working-paper database"));
        return dm.connectda2(path, QString());
    } catch (const std::exception& e) {
        dm.closeConnection2();
        if (created) QFile::remove(path);
        log(dm, QStringLiteral("createzjt: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace sj
