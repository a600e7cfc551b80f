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
    QString programFolder;  // folder holding data/kydata.gdb, with a trailing "/"
    QString startParameter; // text after "param:", lower-cased, trailing blanks removed; empty when absent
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

struct RunPaths {
    QString programFolder;  // the bank's delivery folder
    QString tempRoot;       // system temporary folder
    QString userDataFolder; // application-data folder + "lzsj/"
    QString workFolder;     // tempRoot + "lzkssoft/", then "lzkssofttmp/" after a paper bank's tree load
    QString treeFile;       // workFolder + "lzsoftini"
    QString answerDbFolder; // tempRoot + "kysoftdb/"
    QString answerDbPath;   // set by switchToPaperBank
    QString statsDbPath;    // set by switchToPaperBank
    QString paperRunList;   // tempRoot + "readsjfile"
    QString savedLoginFile; // set by resolveSavedFiles
    QString savedPasswordFile;
    QString settingsCopy;    // workFolder + "softpz.ini" (the bank's settings as unpacked)
    QString bannerPage;      // workFolder + "bttmp" (unpack hint of the banner page)
    QString errorLog;        // programFolder + "lztest.txt"
    QString skinFile;        // programFolder + "data/HTMLPZ/Skin"
    QString layoutSettings;  // programFolder + "data/pzini.ini"
    QString toolbarSettings; // programFolder + "data/pzini2.ini"

    // Paths for the given folders (each gets a trailing "/" when missing). Creates nothing.
    static RunPaths make(const QString& programFolder, const QString& tempRoot, const QString& appDataFolder);
    // The same with the system's temporary and application-data folders (QStandardPaths).
    static RunPaths forSystem(const QString& programFolder);

    QString bankPath() const { return programFolder + QStringLiteral("data/kydata.gdb"); }

    // Creates the work folder when missing; false when it cannot be made.
    [[nodiscard]] bool ensureWorkFolder() const;
    // After a paper bank's tree load: work folder "lzkssofttmp/" (tree file, settings copy and banner page
    // follow it) and the answer and statistics database paths of the bank.
    void switchToPaperBank(const QString& bankId);
    // Saved-login and saved-password files: tempRoot + "lzsj"/"lzmm" + bank id, or the same names in the
    // user data folder when the first does not exist.
    void resolveSavedFiles(const QString& bankId);
    // Deletes the work folder with everything in it; errors are ignored.
    void removeWorkFolder() const;

private:
    void setWorkFolder(const QString& folder);
};

// Adds this program's line (programPath + "," + "yyyy-MM-dd hh:mm:ss") to the paper-run list unless the
// path already occurs in it. Errors are ignored; true when the line was added.
bool recordPaperRun(const QString& listPath, const QString& programPath, const QDateTime& now);

} // namespace sj
