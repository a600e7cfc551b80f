// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/runfolder.h"

#include "base/atomicfile.h"
#include "base/errorlog.h"
#include "base/privatefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace sj {

namespace {

const QString kRunPrefix = QStringLiteral("run-");
const QString kLockSuffix = QStringLiteral(".lock");

// A run folder's lock: the folder's name + ".lock", beside it (inside, it would go with the folder).
std::unique_ptr<QLockFile> lockFor(const QString& folder) {
    auto lock = std::make_unique<QLockFile>(QDir::cleanPath(folder) + kLockSuffix);
    return lock;
}

void cleanLeftovers(const QString& parent) {
    const QDir dir(parent);
    const QStringList names = dir.entryList({kRunPrefix + u'*'}, QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                     QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (name.endsWith(kLockSuffix)) continue;
        const QString folder = dir.filePath(name);
        std::unique_ptr<QLockFile> lock = lockFor(folder);
        if (!lock->tryLock(0)) continue; // a live run
        QString error;
        if (!removeFolderTree(folder, &error)) saveerror(QStringLiteral("leftover work folder: ") + error);
        lock->unlock();
    }
}

} // namespace

RunFolder::RunFolder(QString path, std::unique_ptr<QLockFile> lock)
    : path_(std::move(path)), lock_(std::move(lock)) {}

RunFolder::~RunFolder() {
    remove();
}

QString RunFolder::privateParent(QString* error) {
    QString cause;
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty()) {
        struct stat st {};
        // The runtime folder is the user's own and private, as the base-directory rules require.
        if (::lstat(QFile::encodeName(runtime).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) {
            const QString folder = QDir(runtime).filePath(QStringLiteral("shijuan"));
            if (ensurePrivateFolder(folder, &cause)) return folder + u'/';
        }
    }
    // Without one, a folder under the user's own cache: a shared temporary folder would let another user
    // who makes the name first stop the reader from starting.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString folder = QDir(cache).filePath(QStringLiteral("shijuan/run"));
    if (!cache.isEmpty() && ensurePrivateFolder(QFileInfo(folder).absolutePath(), &cause) &&
        ensurePrivateFolder(folder, &cause))
        return folder + u'/';
    if (error) *error = cause;
    return {};
}

std::unique_ptr<RunFolder> RunFolder::create(const QString& parent, QString* error) {
    QString cause;
    if (!ensurePrivateFolder(parent, &cause)) {
        if (error) *error = cause;
        return nullptr;
    }
    cleanLeftovers(parent);
    for (int attempt = 0; attempt < 32; ++attempt) {
        const QString name =
            kRunPrefix + QString::number(QRandomGenerator::system()->generate64() & 0xFFFFFFFFFFFFull, 36);
        const QString folder = QDir(parent).filePath(name);
        std::unique_ptr<QLockFile> lock = lockFor(folder);
        if (!lock->tryLock(0)) continue;
        // Held by us now: whatever is at the name is a leftover.
        removeFolderTree(folder);
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
            cause =
                QStringLiteral("cannot create %1 (%2)").arg(folder, QString::fromLocal8Bit(strerror(errno)));
            continue;
        }
        if (!ensurePrivateFolder(folder, &cause)) continue;
        setScratchFolder(folder);
        return std::unique_ptr<RunFolder>(new RunFolder(folder + u'/', std::move(lock)));
    }
    if (error) *error = cause.isEmpty() ? QStringLiteral("no run folder could be made in ") + parent : cause;
    return nullptr;
}

void RunFolder::remove() {
    if (path_.isEmpty()) return;
    QString error;
    if (!removeFolderTree(path_, &error)) saveerror(QStringLiteral("work folder: ") + error);
    if (isScratchFile(path_)) setScratchFolder(QString());
    path_.clear();
    if (lock_) lock_->unlock();
}

} // namespace sj
