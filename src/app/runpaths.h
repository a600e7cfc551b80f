// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folders and files of one run: where the bank was delivered, where work files go, where the per-bank
// user files live. Every folder path ends in "/". Paths keep their case.
#include "base/version.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace sj {

// What the command line asks for.
struct StartArguments {
    QString programFolder;    // folder holding data/kydata.gdb, with a trailing "/"
    QString startParameter;   // text after "param:", lower-cased, trailing blanks removed; empty when absent
    bool folderGiven = false; // the folder came from the command line, not from the executable's folder
};

// The start parameter of a whole command line (program path included): the text after the first
// "param:" (case-sensitive), lower-cased, without trailing blanks. Empty when "param:" does not occur.
QString startParameterOf(const QString& commandLine);

// arguments as QCoreApplication::arguments() gives them (program path first). The first argument before
// the one holding "param:" that is not empty names the bank folder (the program folder); without one the
// executable's folder is used. The start parameter is taken from the arguments joined by blanks.
StartArguments parseStartArguments(const QStringList& arguments, const QString& executableFolder);

// Default bank id before the start-up block is read: yy MM dd hh mm ss zzz of `now` (15 digits).
QString defaultBankId(const QDateTime& now);

// Where a run keeps its files. What must last and stay the user's own (the answer and statistics databases,
// the saved-password and saved-login files, the paper-run list) lives in the user's data folder, folders
// 0700; work files live in the private folder of the run (RunFolder). The system's temporary folder is
// shared by every local user and emptied at boot: files an earlier version kept there are only moved over
// once (moveFromTemp), and nothing there is used otherwise.
struct RunPaths {
    QString programFolder;  // the bank's delivery folder
    QString tempRoot;       // system temporary folder: the old place of the user files, read by moveFromTemp
    QString dataRoot;       // the user's application-data folder
    QString userDataFolder; // dataRoot + "lzsj/"
    QString runFolder;      // the private folder of this run
    QString workFolder;     // runFolder + "lzkssoft/", then "lzkssofttmp/" after a paper bank's tree load
    QString treeFile;       // workFolder + "lzsoftini"
    QString answerDbFolder; // dataRoot + "kysoftdb/"
    QString answerDbPath;   // set by switchToPaperBank
    QString statsDbPath;    // set by switchToPaperBank
    QString paperRunList;   // dataRoot + "readsjfile"
    QString savedLoginFile; // set by resolveSavedFiles
    QString savedPasswordFile;
    QString settingsCopy;    // workFolder + "softpz.ini" (the bank's settings as unpacked)
    QString bannerPage;      // workFolder + "bttmp" (unpack hint of the banner page)
    QString errorLog;        // programFolder + "lztest.txt"
    QString skinFile;        // programFolder + "data/HTMLPZ/Skin"
    QString layoutSettings;  // programFolder + "data/pzini.ini"
    QString toolbarSettings; // programFolder + "data/pzini2.ini"

    // Paths for the given folders (each gets a trailing "/" when missing). Creates nothing. Without a run
    // folder the work folders go under tempRoot (tests and tools pass a scratch folder of their own).
    static RunPaths make(const QString& programFolder, const QString& tempRoot, const QString& appDataFolder,
                         const QString& runFolder = {});
    // The same with the system's temporary and application-data folders (QStandardPaths).
    static RunPaths forSystem(const QString& programFolder, const QString& runFolder);

    QString bankPath() const { return programFolder + QStringLiteral("data/kydata.gdb"); }

    // Creates the work folder (0700) when missing; false when it cannot be made or is not the user's own.
    [[nodiscard]] bool ensureWorkFolder() const;
    // After a paper bank's tree load: work folder "lzkssofttmp/" (tree file, settings copy and banner page
    // follow it) and the answer and statistics database paths of the bank. A bank id that cannot name files
    // (isSafeBankId) leaves the database paths empty.
    void switchToPaperBank(const QString& bankId);
    // Makes the user's folders private (0700), moves the bank's files over from the temporary folder once
    // (moveFromTemp) and checks that no file on the bank's paths is a link or another user's. False, with
    // the cause, when something is refused: nothing of the user's data may then be written.
    bool prepareUserData(const QString& bankId, QString* error = nullptr);
    // Moves the files an earlier version kept in the temporary folder (answer and statistics databases with
    // their journals, saved password and login, paper-run list) to their places in the user's data folder,
    // when they are regular files of the user and nothing is at the new place yet. Links, other users'
    // files and folders are left alone. Returns what was moved.
    QStringList moveFromTemp(const QString& bankId) const;
    // Saved-login and saved-password files: dataRoot + "lzsj"/"lzmm" + bank id, or the same names in the
    // user data folder when the first does not exist. Empty for a bank id that cannot name files.
    void resolveSavedFiles(const QString& bankId);
    // Deletes the work folders with everything in them, never following a link; errors are logged.
    void removeWorkFolder() const;

private:
    void setWorkFolder(const QString& folder);
};

// Message of a refused user-data path; the cause names the path.
QString msgUserDataRefused(const QString& cause);

// Adds this program's line (programPath + "," + "yyyy-MM-dd hh:mm:ss") to the paper-run list unless the
// path already occurs in it. Errors are ignored; true when the line was added.
bool recordPaperRun(const QString& listPath, const QString& programPath, const QDateTime& now);

} // namespace sj
