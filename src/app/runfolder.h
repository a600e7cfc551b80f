// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The private folder of one running reader: unpacked contents, paper pages, the working-paper database.
// It lives in the user's runtime folder when there is one (else in a folder of the user's own cache), is new
// and unique for every run, 0700, and held by a lock file beside it while the run lasts, so that no other
// reader uses it and the next start can tell a crashed run's leftover from a live one. Removed on close
// without following links.
#include <QString>
#include <memory>

class QLockFile;

namespace sj {

class RunFolder {
public:
    ~RunFolder(); // removes the folder
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // The user's private folder for run folders and the instance endpoint: $XDG_RUNTIME_DIR/shijuan when
    // the runtime folder is the user's own and private, else <cache>/shijuan/run (~/.cache/shijuan/run);
    // made private (ensurePrivateFolder). Empty, with the cause, when neither can be used.
    static QString privateParent(QString* error = nullptr);

    // Removes what crashed runs left in `parent` (run folders of the user whose lock is not held), then
    // makes a new run folder there and takes its lock. nullptr, with the cause, on failure.
    static std::unique_ptr<RunFolder> create(const QString& parent, QString* error = nullptr);

    QString path() const { return path_; } // with a trailing "/"
    // Removes the folder and lets go of the lock; later calls do nothing.
    void remove();

private:
    RunFolder(QString path, std::unique_ptr<QLockFile> lock);
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace sj
