// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/bankfolders.h"

#include "base/atomicfile.h"
#include "base/privatefiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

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

namespace {

// The first line of the list as this version writes it: entries follow one a line, with '%', control
// characters and DEL written as %XX of their UTF-8 bytes, so that any path (a line break included) comes
// back as it was. A list without it is of an earlier version: one path a line, as written.
const QByteArray kRecentBanksHeader = QByteArrayLiteral("shijuan recent banks 2");

QByteArray encodeEntry(const QString& folder) {
    QByteArray out;
    for (const char c : folder.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b == '%')
            out += '%' + QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

} // namespace

RecentBanks::RecentBanks(QString file) : file_(std::move(file)) {
    // A damaged list (not a plain file of the user, too large, bad entries) never stops the start: what can
    // be read of it is taken, the rest is left out.
    if (!isOwnFileOrMissing(file_)) return;
    QFile in(file_);
    if (!in.open(QIODevice::ReadOnly)) return;
    const QList<QByteArray> lines = in.read(kMaxFileBytes).split('\n');
    const bool encoded = !lines.isEmpty() && lines.first() == kRecentBanksHeader;
    for (qsizetype i = encoded ? 1 : 0; i < lines.size() && folders_.size() < kMaxEntries; ++i) {
        const QByteArray bytes = encoded ? QByteArray::fromPercentEncoding(lines[i]) : lines[i];
        const QString folder = QString::fromUtf8(bytes);
        if (folder.isEmpty() || bytes.contains('\0') || !QDir::isAbsolutePath(folder) ||
            folder.contains(QChar::ReplacementCharacter) || folders_.contains(folder))
            continue;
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
    QByteArray bytes = kRecentBanksHeader + '\n';
    for (const QString& folder : folders_)
        bytes += encodeEntry(folder) + '\n';
    return writeFileAtomically(file_, bytes, error, 0600);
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
    const QString partial = copy + QStringLiteral(".part");
    // The copy and its temporary folder are the user's own folders, never links: a link there is refused
    // and left as it is, and nothing is written or removed through it.
    for (const QString& folder : {copy, partial}) {
        const QFileInfo info(folder);
        if (info.isSymLink() || (info.exists() && (!info.isDir() || info.ownerId() != ::geteuid()))) {
            *error = QStringLiteral("%1 is not a folder of the reader's own").arg(folder);
            return {};
        }
    }
    if (holdsBank(copy)) return copy;
    // A copy cut short earlier is started again from nothing.
    QString cause;
    if (!removeFolderTree(copy, &cause) || !removeFolderTree(partial, &cause)) {
        *error = QStringLiteral("cannot remove the incomplete copy: ") + cause;
        return {};
    }
    if (!ensurePrivateFolder(partial, error) || !copyTree(shippedFolder, partial, error)) {
        removeFolderTree(partial);
        return {};
    }
    if (!QDir().rename(partial, copy)) {
        *error = QStringLiteral("cannot rename %1").arg(partial);
        removeFolderTree(partial);
        return {};
    }
    return copy;
}

} // namespace sj
