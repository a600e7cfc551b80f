// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which bank folder the reader opens when none is named: the banks opened before (kept in the user's
// settings, newest first) and the sample bank that ships with the program.
#include <QString>
#include <QStringList>

namespace sj {

// True when folder holds a bank (data/kydata.gdb).
bool holdsBank(const QString& folder);

class RecentBanks {
public:
    static constexpr int kMaxEntries = 10;
    // What is read of the list: ten entries of the longest path, every byte written as %XX, fit in it.
    static constexpr qint64 kMaxFileBytes = 256 * 1024;

    // file: the list in the user's settings (one folder a line, UTF-8, with line breaks and other control
    // characters of a path written as %XX); a missing or damaged file is an empty list, or what of it can
    // be read.
    explicit RecentBanks(QString file);
    // The list file of this user: the configuration folder + "recent-banks".
    static QString defaultFile();

    const QStringList& folders() const { return folders_; }
    // Puts folder at the front (once) and saves; false with the cause when the list cannot be saved.
    [[nodiscard]] bool add(const QString& folder, QString* error = nullptr);
    [[nodiscard]] bool remove(const QString& folder, QString* error = nullptr);

private:
    bool save(QString* error) const;

    QString file_;
    QStringList folders_;
};

// The sample bank beside an installed reader (share/shijuan/sample next to bin/) or in a build folder
// (sample/ next to the executable); empty when there is none.
QString shippedSampleFolder(const QString& executableFolder);

// The folder the sample is opened from: the user's own copy in userDataFolder + "/sample", made from the
// shipped one on first use, so that settings, the log and exports have a place of the user's (the shipped
// copy is read-only, also for an administrator). Empty with the cause in *error when the copy fails.
QString openableSampleFolder(const QString& shippedFolder, const QString& userDataFolder, QString* error);

} // namespace sj
