// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole-file writes: a file is replaced by a complete new version or left as it was. The bytes go to a new
// temporary file in the target's folder (created exclusively, never through a link), are flushed to disk
// (scratch files excepted, see setScratchFolder) and renamed over the target. A target that is a link is
// refused, never written through.
#include <QByteArray>
#include <QString>

namespace sj {

class AtomicFile {
public:
    // mode: permissions of a new file (the process umask applies); an existing target keeps its own.
    explicit AtomicFile(QString path, unsigned mode = 0644);
    ~AtomicFile(); // an uncommitted file is removed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    [[nodiscard]] bool open();
    // Appends; after the first failure every later write and the commit fail too.
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Flushes, closes and renames over the target. False (with the cause) when any step failed; the
    // target is then unchanged.
    [[nodiscard]] bool commit();
    // Drops the temporary file; the target is unchanged.
    void cancel();

    QString errorString() const { return error_; }
    const QString& path() const { return path_; }

private:
    bool fail(const QString& what);

    QString path_;
    QString temp_;
    unsigned mode_;
    int fd_ = -1;
    bool failed_ = false;
    QString error_;
};

// A folder of scratch files: the run's own folder, which goes with the run (it is emptied when the next run
// finds it left over). Files under it are written whole and renamed into place like any other, but not
// flushed to disk: a crash loses them anyway, and on a busy disk each flush can hold the reader up for
// long. Set once, before other threads write files; an empty folder sets none.
void setScratchFolder(const QString& folder);
// The path lies under the scratch folder.
bool isScratchFile(const QString& path);

// The whole of bytes as the new content of path, or nothing; error (optional) receives the cause.
[[nodiscard]] bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                                       unsigned mode = 0644);

// A file another writer finished (a database engine, the packer) in the target's folder replaces the target:
// flushed to disk and renamed over it; a link at the target is refused. On failure `finished` is removed and
// the target is unchanged; error (optional) receives the cause.
[[nodiscard]] bool replaceWithFinishedFile(const QString& finished, const QString& target,
                                           QString* error = nullptr);

} // namespace sj
