// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sj {

namespace {

// Reads errno at once, which is why callers take the cause before cancel or close can change
// errno.
QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Flushes the folder entry of a rename; a failure here does not undo the rename, so it is not reported.
void syncFolder(const QString& folder) {
    // O_DIRECTORY makes the open fail on anything but a folder; then nothing is flushed.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Holds a cleaned absolute path ending in '/', or empty when no scratch folder is set.
QString& scratchFolder() {
    static QString folder;
    return folder;
}

} // namespace

// The trailing slash makes the prefix test in isScratchFile match whole folder names only: with
// "/tmp/run/" set, "/tmp/run2/x" is not a scratch file.
void setScratchFolder(const QString& folder) {
    QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!clean.isEmpty() && !clean.endsWith(u'/')) clean += u'/';
    scratchFolder() = clean;
}

bool isScratchFile(const QString& path) {
    const QString& folder = scratchFolder();
    return !folder.isEmpty() && QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(folder);
}

AtomicFile::AtomicFile(QString path, unsigned mode) : path_(std::move(path)), mode_(mode) {}

// An AtomicFile dropped without a commit removes its temporary file and leaves the target
// untouched.
AtomicFile::~AtomicFile() {
    cancel();
}

// Only the first cause is kept, so a later failure such as commit after a failed write keeps the
// original message; it always returns false so callers can return it directly.
bool AtomicFile::fail(const QString& what) {
    if (!failed_) error_ = QStringLiteral("%1: %2").arg(what, path_);
    failed_ = true;
    return false;
}

// Starts with cancel and an error reset, so the same object can be opened again.
bool AtomicFile::open() {
    cancel();
    failed_ = false;
    error_.clear();
    const QByteArray target = QFile::encodeName(path_);
    struct stat st {};
    unsigned mode = mode_;
    // lstat rather than stat, so a link at the target is seen as a link; with no target yet the
    // constructor's mode is used.
    if (::lstat(target.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return fail(QStringLiteral("refusing to write through a link"));
        if (!S_ISREG(st.st_mode)) return fail(QStringLiteral("not a regular file"));
        mode = st.st_mode & 07777;
    }
    const QString folder = QFileInfo(path_).absolutePath();
    // A long name is cut so that the temporary name stays within the file-name limit.
    const QString base = QFileInfo(path_).fileName().left(200);
    // Up to 16 random names are tried; O_EXCL fails on an existing name, which moves on to
    // another, and any other error ends the loop.
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        // Example: target "/d/a.db" gives "/d/.a.db.0f3a9c12.tmp", a hidden name in the same
        // folder so the rename stays within one file system.
        temp_ =
            folder + QStringLiteral("/.") + base +
            QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        fd_ = ::open(QFile::encodeName(temp_).constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        const QString cause = systemError();
        temp_.clear();
        return fail(QStringLiteral("cannot create a temporary file (%1)").arg(cause));
    }
    ::fchmod(fd_, mode); // the umask may have narrowed an existing file's mode
    return true;
}

// Loops because write may take fewer bytes than asked; EINTR retries, and zero bytes counts as a
// failure so the loop cannot spin.
bool AtomicFile::write(const char* data, qint64 size) {
    if (failed_ || fd_ < 0) return fail(QStringLiteral("write to a file that is not open"));
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(QStringLiteral("write failed (%1)").arg(systemError()));
        }
        if (n == 0) return fail(QStringLiteral("write failed (no space)"));
        data += n;
        size -= n;
    }
    return true;
}

// The order matters: data is flushed before the rename makes it the target, so a crash leaves the
// old or the complete new content.
bool AtomicFile::commit() {
    if (failed_ || fd_ < 0) {
        cancel();
        return fail(QStringLiteral("nothing to commit"));
    }
    const bool scratch = isScratchFile(path_);
    if (!scratch && ::fsync(fd_) != 0) {
        const QString cause = systemError();
        cancel();
        return fail(QStringLiteral("flush failed (%1)").arg(cause));
    }
    // fd_ is cleared before close, so the cancel after a failed close does not close the
    // descriptor a second time.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const QString cause = systemError();
        cancel();
        return fail(QStringLiteral("close failed (%1)").arg(cause));
    }
    // rename() replaces a link at the target rather than its target; open() refused links, this keeps a
    // link planted since then from being followed.
    if (::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(path_).constData()) != 0) {
        const QString cause = systemError();
        cancel();
        return fail(QStringLiteral("cannot replace the file (%1)").arg(cause));
    }
    // After the rename the temporary name is gone; clearing it leaves cancel and the destructor
    // nothing to remove.
    temp_.clear();
    if (!scratch) syncFolder(QFileInfo(path_).absolutePath());
    return true;
}

void AtomicFile::cancel() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        ::unlink(QFile::encodeName(temp_).constData());
        temp_.clear();
    }
}

// Stops at the first failing step; the destructor removes the temporary file on every failure
// path.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error, unsigned mode) {
    AtomicFile file(path, mode);
    const bool ok = file.open() && file.write(bytes) && file.commit();
    if (!ok && error) *error = file.errorString();
    return ok;
}

// Every failure unlinks `finished`; the file is opened read-only just to flush it.
bool replaceWithFinishedFile(const QString& finished, const QString& target, QString* error) {
    const auto fail = [&](const QString& what) {
        ::unlink(QFile::encodeName(finished).constData());
        if (error) *error = QStringLiteral("%1: %2").arg(what, target);
        return false;
    };
    const QByteArray to = QFile::encodeName(target);
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return fail(QStringLiteral("refusing to write through a link"));
    const int fd = ::open(QFile::encodeName(finished).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(QStringLiteral("cannot open the finished file (%1)").arg(systemError()));
    const bool scratch = isScratchFile(target);
    const bool synced = scratch || ::fsync(fd) == 0;
    // The cause is taken before close, which may change errno.
    const QString cause = synced ? QString() : systemError();
    ::close(fd);
    if (!synced) return fail(QStringLiteral("flush failed (%1)").arg(cause));
    if (::rename(QFile::encodeName(finished).constData(), to.constData()) != 0)
        return fail(QStringLiteral("cannot replace the file (%1)").arg(systemError()));
    if (!scratch) syncFolder(QFileInfo(target).absolutePath());
    return true;
}

} // namespace sj
