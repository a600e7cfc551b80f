#include "app/bankfolders.h"

#include "base/atomicfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace sj {

namespace {

QString normalised(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// Copies the regular files and folders under from into to (which must not exist yet); links are skipped.
bool copyTree(const QString& from, const QString& to, QString* error) {
    if (!QDir().mkpath(to)) {
        *error = QStringLiteral("cannot create %1").arg(to);
        return false;
    }
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo source(it.next());
        if (source.isSymLink()) continue;
        const QString target = to + u'/' + QDir(from).relativeFilePath(source.filePath());
        if (source.isDir()) {
            if (!QDir().mkpath(target)) {
                *error = QStringLiteral("cannot create %1").arg(target);
                return false;
            }
        } else if (source.isFile()) {
            QFile in(source.filePath());
            if (!in.open(QIODevice::ReadOnly)) {
                *error = QStringLiteral("cannot read %1").arg(source.filePath());
                return false;
            }
            if (!writeFileAtomically(target, in.readAll(), error)) return false;
        }
    }
    return true;
}

} // namespace

bool holdsBank(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(QDir(folder).filePath(QStringLiteral("data/kydata.gdb"))).isFile();
}

RecentBanks::RecentBanks(QString file) : file_(std::move(file)) {
    QFile in(file_);
    if (!in.open(QIODevice::ReadOnly)) return;
    const QStringList lines = QString::fromUtf8(in.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QString folder = line.trimmed();
        if (!folder.isEmpty() && !folders_.contains(folder) && folders_.size() < kMaxEntries)
            folders_ << folder;
    }
}

QString RecentBanks::defaultFile() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/recent-banks");
}

bool RecentBanks::add(const QString& folder, QString* error) {
    const QString f = normalised(folder);
    folders_.removeAll(f);
    folders_.prepend(f);
    while (folders_.size() > kMaxEntries)
        folders_.removeLast();
    return save(error);
}

bool RecentBanks::remove(const QString& folder, QString* error) {
    folders_.removeAll(folder);
    return save(error);
}

bool RecentBanks::save(QString* error) const {
    const QString folder = QFileInfo(file_).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    return writeFileAtomically(file_, (folders_.join(u'\n') + u'\n').toUtf8(), error, 0600);
}

QString shippedSampleFolder(const QString& executableFolder) {
    const QDir exe(executableFolder);
    for (const QString& candidate : {QStringLiteral("../share/shijuan/sample"), QStringLiteral("sample")}) {
        const QString folder = normalised(exe.filePath(candidate));
        if (holdsBank(folder)) return folder;
    }
    return {};
}

QString openableSampleFolder(const QString& shippedFolder, const QString& userDataFolder, QString* error) {
    const QString copy = normalised(QDir(userDataFolder).filePath(QStringLiteral("sample")));
    const QFileInfo existing(copy);
    if (existing.isSymLink() || (existing.exists() && !existing.isDir())) {
        *error = QStringLiteral("%1 is not a folder of the reader's own").arg(copy);
        return {};
    }
    if (holdsBank(copy)) return copy;
    // A copy cut short earlier is started again from nothing.
    if (existing.exists() && !QDir(copy).removeRecursively()) {
        *error = QStringLiteral("cannot remove the incomplete copy %1").arg(copy);
        return {};
    }
    const QString partial = copy + QStringLiteral(".part");
    QDir(partial).removeRecursively();
    if (!copyTree(shippedFolder, partial, error)) {
        QDir(partial).removeRecursively();
        return {};
    }
    if (!QDir().rename(partial, copy)) {
        *error = QStringLiteral("cannot rename %1").arg(partial);
        QDir(partial).removeRecursively();
        return {};
    }
    return copy;
}

} // namespace sj
