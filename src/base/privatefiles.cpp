// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/privatefiles.h"

#include "base/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sj {

namespace {

// Always false, so a caller can `return setError(...)`; with a null `error` the reason is dropped.
bool setError(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// Reads errno, so it must run before any other call can change it.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray nativePath(const QString& path) {
    QString p = QDir::cleanPath(path);
    return QFile::encodeName(p);
}

// Empties the folder open at `fd` (closed here), never following a link.
bool emptyFolder(int fd, const QString& where, QString* error) {
    // fdopendir owns `fd` once it succeeds and closedir closes it; on failure it is closed here,
    // so `fd` is closed on every path.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return setError(error, QStringLiteral("cannot list %1 (%2)").arg(where, systemError()));
    }
    bool ok = true;
    while (dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st {};
        // Looked at without following links: a link to a folder is unlinked as a link, never
        // entered. An entry that cannot be looked at (gone meanwhile) is skipped without counting
        // as a failure.
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes the open fail if the entry became a link since fstatat, instead of
            // descending into its target.
            const int sub = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // A subfolder that cannot be emptied stays and marks the result failed, but the loop
            // goes on with the remaining entries; the recursive call closes `sub`.
            if (sub < 0 || !emptyFolder(sub, where + u'/' + QFile::decodeName(name), error)) {
                ok = false;
                continue;
            }
            // Removed only after its contents are gone, since AT_REMOVEDIR needs an empty folder.
            if (::unlinkat(::dirfd(dir), name, AT_REMOVEDIR) != 0) ok = false;
        } else if (::unlinkat(::dirfd(dir), name, 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    // A message set deeper in the tree is kept; this general one is used only when none was set.
    if (!ok && error && error->isEmpty()) *error = QStringLiteral("cannot empty %1").arg(where);
    return ok;
}

} // namespace

// A missing folder is made with 0700 (the umask may narrow it) after its parents are made the
// usual way; EEXIST is accepted when it appeared meanwhile, and it is looked at again. It must
// then be a real folder owned by the effective user.
bool ensurePrivateFolder(const QString& folder, QString* error) {
    const QString clean = QDir::cleanPath(folder);
    const QByteArray path = QFile::encodeName(clean);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        if (errno != ENOENT)
            return setError(error, QStringLiteral("cannot look at %1 (%2)").arg(clean, systemError()));
        const QString parent = QFileInfo(clean).absolutePath();
        if (!QDir().mkpath(parent)) return setError(error, QStringLiteral("cannot create %1").arg(parent));
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return setError(error, QStringLiteral("cannot create %1 (%2)").arg(clean, systemError()));
        if (::lstat(path.constData(), &st) != 0)
            return setError(error, QStringLiteral("cannot look at %1 (%2)").arg(clean, systemError()));
    }
    if (S_ISLNK(st.st_mode)) return setError(error, QStringLiteral("%1 is a link").arg(clean));
    if (!S_ISDIR(st.st_mode)) return setError(error, QStringLiteral("%1 is not a folder").arg(clean));
    if (st.st_uid != ::geteuid())
        return setError(error, QStringLiteral("%1 belongs to another user").arg(clean));
    // Any group or other bit, e.g. 0755, is narrowed to 0700.
    if ((st.st_mode & 077) != 0) {
        // Narrowed through a descriptor opened without following links, so a swap cannot redirect it.
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat again {};
        // The inode and device must equal those seen by lstat, so fchmod changes the folder that
        // was checked and not one put in its place.
        const bool same = fd >= 0 && ::fstat(fd, &again) == 0 && again.st_ino == st.st_ino &&
                          again.st_dev == st.st_dev && ::fchmod(fd, 0700) == 0;
        if (fd >= 0) ::close(fd);
        if (!same) return setError(error, QStringLiteral("cannot make %1 private").arg(clean));
    }
    return true;
}

// Unlike ensurePrivateFolder, folders are made with 0777 (narrowed only by the umask) and existing
// permissions are left as they are; each folder of the chain is checked for link, kind and owner.
bool ensureOwnFolder(const QString& folder, const QString& base, QString* error) {
    const QString clean = QDir::cleanPath(folder);
    const QString root = base.isEmpty() ? QString() : QDir::cleanPath(base);
    // The folders from below `base` down to `folder`, each made and checked in turn (without a base: the
    // folder alone, its missing parents made as usual).
    QStringList chain{clean};
    if (!root.isEmpty()) {
        // The slash keeps "/a/bc" from counting as inside "/a"; `folder` equal to `base` is
        // refused too.
        if (!clean.startsWith(root + u'/'))
            return setError(error, QStringLiteral("%1 is not inside %2").arg(clean, root));
        // Walks up one parent at a time while still below the base: base "/a", folder "/a/b/c"
        // gives the chain "/a/b", "/a/b/c"; "/a" itself is not checked.
        for (QString f = QFileInfo(clean).absolutePath(); f.startsWith(root + u'/');
             f = QFileInfo(f).absolutePath())
            chain.prepend(f);
    }
    for (const QString& f : std::as_const(chain)) {
        const QByteArray path = QFile::encodeName(f);
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0) {
            if (errno != ENOENT)
                return setError(error, QStringLiteral("cannot look at %1 (%2)").arg(f, systemError()));
            // Only without a base are parents made with mkpath; with one, the base must exist or
            // the first mkdir fails.
            if (root.isEmpty() && !QDir().mkpath(QFileInfo(f).absolutePath()))
                return setError(error, QStringLiteral("cannot create %1").arg(QFileInfo(f).absolutePath()));
            // EEXIST is accepted for a folder made meanwhile; the lstat after it checks what is
            // there now.
            if (::mkdir(path.constData(), 0777) != 0 && errno != EEXIST)
                return setError(error, QStringLiteral("cannot create %1 (%2)").arg(f, systemError()));
            if (::lstat(path.constData(), &st) != 0)
                return setError(error, QStringLiteral("cannot look at %1 (%2)").arg(f, systemError()));
        }
        if (S_ISLNK(st.st_mode)) return setError(error, QStringLiteral("%1 is a link").arg(f));
        if (!S_ISDIR(st.st_mode)) return setError(error, QStringLiteral("%1 is not a folder").arg(f));
        if (st.st_uid != ::geteuid())
            return setError(error, QStringLiteral("%1 belongs to another user").arg(f));
    }
    return true;
}

// A missing path counts as acceptable; anything present must be a plain file, not a link, owned by
// the effective user.
bool isOwnFileOrMissing(const QString& path, QString* error) {
    struct stat st {};
    if (::lstat(nativePath(path).constData(), &st) != 0) {
        if (errno == ENOENT) return true;
        return setError(error, QStringLiteral("cannot look at %1 (%2)").arg(path, systemError()));
    }
    if (S_ISLNK(st.st_mode)) return setError(error, QStringLiteral("%1 is a link").arg(path));
    if (!S_ISREG(st.st_mode)) return setError(error, QStringLiteral("%1 is not a plain file").arg(path));
    if (st.st_uid != ::geteuid())
        return setError(error, QStringLiteral("%1 belongs to another user").arg(path));
    return true;
}

bool removeFolderTree(const QString& folder, QString* error) {
    const QString clean = QDir::cleanPath(folder);
    const QFileInfo info(clean);
    const QByteArray parentPath = QFile::encodeName(info.absolutePath());
    const QByteArray name = QFile::encodeName(info.fileName());
    // A missing parent means there is nothing to remove: true. The parent's own path is opened
    // following links; only the last name is checked without following.
    const int parent = ::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        if (errno == ENOENT) return true;
        return setError(error, QStringLiteral("cannot open %1 (%2)").arg(info.absolutePath(), systemError()));
    }
    struct stat st {};
    bool ok = true;
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ok = errno == ENOENT;
        if (!ok) setError(error, QStringLiteral("cannot look at %1 (%2)").arg(clean, systemError()));
    } else if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        ok = setError(error,
                      QStringLiteral("%1 is a link or not the user's own folder: left alone").arg(clean));
    } else {
        const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Short-circuits: without a descriptor emptyFolder is not called; emptyFolder closes `fd`;
        // the folder goes only once emptied.
        ok = fd >= 0 && emptyFolder(fd, clean, error) &&
             ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0;
        if (!ok && error && error->isEmpty())
            *error = QStringLiteral("cannot remove %1 (%2)").arg(clean, systemError());
    }
    ::close(parent);
    return ok;
}

// A copy followed by removal, not a rename. O_NOFOLLOW refuses a link at the source; O_NONBLOCK
// keeps a named pipe from blocking the open; the checks use fstat on the opened descriptor, so
// they concern the file that is read.
bool moveOwnFile(const QString& source, const QString& target, QString* error) {
    const QByteArray from = nativePath(source);
    const int fd = ::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return setError(error, QStringLiteral("cannot open %1 (%2)").arg(source, systemError()));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return setError(error, QStringLiteral("%1 is not a plain file of the user: left alone").arg(source));
    }
    QFile in;
    // QFile takes over the descriptor with AutoCloseHandle; if it cannot, the descriptor is closed
    // here.
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return setError(error, QStringLiteral("cannot read %1").arg(source));
    }
    const QByteArray bytes = in.readAll();
    // A file whose size changed since fstat, or a read error, refuses the move; nothing has been
    // written yet.
    const bool complete = bytes.size() == st.st_size && in.error() == QFileDevice::NoError;
    in.close();
    if (!complete) return setError(error, QStringLiteral("cannot read %1").arg(source));
    struct stat existing {};
    // Any entry at the target, a link included, refuses the move and keeps the source.
    if (::lstat(nativePath(target).constData(), &existing) == 0)
        return setError(error, QStringLiteral("%1 exists already: %2 kept").arg(target, source));
    QString cause;
    // The target is written with mode 0600; the write's reason for failing is passed on.
    if (!writeFileAtomically(target, bytes, &cause, 0600)) return setError(error, cause);
    // The source goes only when it is still the file that was copied.
    struct stat now {};
    // When the source was replaced meanwhile it stays; either way the move counts as done once the
    // target is written, and a failed unlink is not reported.
    if (::lstat(from.constData(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev)
        ::unlink(from.constData());
    return true;
}

} // namespace sj
