// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/runpaths.h"

#include "base/atomicfile.h"
#include "base/bankid.h"
#include "base/errorlog.h"
#include "base/gbk.h"
#include "base/privatefiles.h"
#include "store/answerdbs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>
#include <unistd.h>

namespace sj {

namespace {

// Native separators become "/" and a single "/" is added when missing, so the fixed names appended
// later join directly, as in "/opt/bank" to "/opt/bank/"; an empty folder stays empty rather than
// becoming the root "/".
QString withSlash(const QString& folder) {
    QString f = QDir::fromNativeSeparators(folder);
    if (!f.isEmpty() && !f.endsWith(u'/')) f += u'/';
    return f;
}

} // namespace

// Only the first "param:" counts, and everything after it is lower-cased, later words included.
QString startParameterOf(const QString& commandLine) {
    static const QString mark = QStringLiteral("param:");
    const qsizetype at = commandLine.indexOf(mark);
    if (at < 0) return {};
    // Blanks right after the mark are kept: "x param: ABC  " gives " abc", not "abc".
    QString rest = commandLine.mid(at + mark.size()).toLower();
    qsizetype end = rest.size();
    while (end > 0 && rest.at(end - 1).isSpace())
        --end;
    rest.truncate(end);
    return rest;
}

// Index 0 is the program path and is skipped; the scan stops at the argument holding "param:", so
// a folder given after it is ignored. Example: {"reader", "", "/b", "param:X"} gives folder "/b"
// and start parameter "x".
StartArguments parseStartArguments(const QStringList& arguments, const QString& executableFolder) {
    StartArguments result;
    result.startParameter = startParameterOf(arguments.join(u' '));
    QString folder;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i).contains(QStringLiteral("param:"))) break;
        if (!arguments.at(i).isEmpty()) {
            folder = arguments.at(i);
            break;
        }
    }
    result.folderGiven = !folder.isEmpty();
    // A relative folder is resolved against the current working folder, not the executable's.
    result.programFolder =
        withSlash(QFileInfo(folder.isEmpty() ? executableFolder : folder).absoluteFilePath());
    return result;
}

QString defaultBankId(const QDateTime& now) {
    return now.toString(QStringLiteral("yyMMddhhmmsszzz"));
}

QString msgUserDataRefused(const QString& cause) {
    return QStringLiteral("用户数据不能保存，软件拒绝使用这个位置：") + cause;
}

// Each folder passes through withSlash first, so the fixed file names below are plain
// concatenations. Example: make("/b", "/tmp", "/d") with no run folder gives workFolder
// "/tmp/lzkssoft/" and treeFile "/tmp/lzkssoft/lzsoftini".
RunPaths RunPaths::make(const QString& programFolder, const QString& tempRoot, const QString& appDataFolder,
                        const QString& runFolder) {
    RunPaths p;
    p.programFolder = withSlash(programFolder);
    p.tempRoot = withSlash(tempRoot);
    p.dataRoot = withSlash(appDataFolder);
    p.userDataFolder = p.dataRoot + QStringLiteral("lzsj/");
    p.runFolder = runFolder.isEmpty() ? p.tempRoot : withSlash(runFolder);
    p.answerDbFolder = userdb::answerFolder(p.dataRoot);
    p.paperRunList = p.dataRoot + QStringLiteral("readsjfile");
    p.errorLog = p.programFolder + QStringLiteral("lztest.txt");
    p.skinFile = p.programFolder + QStringLiteral("data/HTMLPZ/Skin");
    p.layoutSettings = p.programFolder + QStringLiteral("data/pzini.ini");
    p.toolbarSettings = p.programFolder + QStringLiteral("data/pzini2.ini");
    // Set last and through setWorkFolder, so the tree file, settings copy and banner page are
    // derived from the finished run folder.
    p.setWorkFolder(p.runFolder + QStringLiteral("lzkssoft/"));
    return p;
}

RunPaths RunPaths::forSystem(const QString& programFolder, const QString& runFolder) {
    return make(programFolder, QStandardPaths::writableLocation(QStandardPaths::TempLocation),
                QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), runFolder);
}

// The three work files are derived only here; assigning workFolder directly would leave them
// pointing into the old folder.
void RunPaths::setWorkFolder(const QString& folder) {
    workFolder = folder;
    treeFile = workFolder + QStringLiteral("lzsoftini");
    settingsCopy = workFolder + QStringLiteral("softpz.ini");
    bannerPage = workFolder + QStringLiteral("bttmp");
}

bool RunPaths::ensureWorkFolder() const {
    return ensurePrivateFolder(workFolder);
}

// The database paths are cleared before the id check, so an unsafe id leaves them empty instead of
// keeping those of an earlier bank. The work folder changes whatever the id.
void RunPaths::switchToPaperBank(const QString& bankId) {
    setWorkFolder(runFolder + QStringLiteral("lzkssofttmp/"));
    answerDbPath.clear();
    statsDbPath.clear();
    if (!isSafeBankId(bankId)) return;
    answerDbPath = userdb::answerPath(dataRoot, bankId);
    statsDbPath = userdb::statsPath(dataRoot, bankId);
}

QStringList RunPaths::moveFromTemp(const QString& bankId) const {
    QStringList moved;
    // When the temporary and data roots are the same folder, each file would be moved onto itself,
    // so nothing is done.
    if (!isSafeBankId(bankId) || tempRoot.isEmpty() || tempRoot == dataRoot) return moved;
    const auto move = [&](const QString& from, const QString& to) {
        // A missing source counts as done, so a database whose journal never existed is still
        // moved; exists() follows links, so a dangling link is not skipped but handed to
        // moveOwnFile.
        if (!QFileInfo(from).exists() && !QFileInfo(from).isSymLink()) return true;
        QString why;
        if (moveOwnFile(from, to, &why)) {
            moved << to;
            return true;
        }
        saveerror(QStringLiteral("not moved from the temporary folder: ") + why);
        return false;
    };
    // The databases only out of a folder of the user's own; a journal goes first, so that a database is
    // never moved without the journal it needs.
    const QString oldFolder = userdb::answerFolder(tempRoot);
    // lstat does not follow a link, and cleanPath drops the trailing "/" that would make it
    // resolve one, so a link at the folder's name fails S_ISDIR.
    struct stat st {};
    const bool ownFolder = ::lstat(QFile::encodeName(QDir::cleanPath(oldFolder)).constData(), &st) == 0 &&
                           S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ownFolder) {
        const QString answers = userdb::answerPath(tempRoot, bankId);
        const QString stats = userdb::statsPath(tempRoot, bankId);
        // Each database and its "1" companion; the database moves only when its journal moved or
        // was absent.
        for (const QString& db : {answers, answers + u'1', stats, stats + u'1'}) {
            const QString to = answerDbFolder + QFileInfo(db).fileName();
            if (move(db + QStringLiteral("-journal"), to + QStringLiteral("-journal"))) move(db, to);
        }
    } else if (QFileInfo(oldFolder).exists() || QFileInfo(QDir::cleanPath(oldFolder)).isSymLink()) {
        saveerror(QStringLiteral("not moved from the temporary folder: %1 is a link or another user's")
                      .arg(oldFolder));
    }
    // These files sit directly in the temporary root, so they are tried whatever the database
    // folder check found; moveOwnFile alone decides each.
    for (const QString& name :
         {QStringLiteral("lzsj") + bankId, QStringLiteral("lzmm") + bankId, QStringLiteral("readsjfile")})
        move(tempRoot + name, dataRoot + name);
    return moved;
}

bool RunPaths::prepareUserData(const QString& bankId, QString* error) {
    const auto refuse = [&](const QString& cause) {
        if (error) *error = cause;
        saveerror(msgUserDataRefused(cause));
        return false;
    };
    if (!isSafeBankId(bankId)) return refuse(bankIdProblem(bankId));
    QString cause;
    // userDataFolder lies inside dataRoot, so dataRoot is made private first.
    for (const QString& folder : {dataRoot, answerDbFolder, userDataFolder})
        if (!ensurePrivateFolder(folder, &cause)) return refuse(cause);
    // Files are moved before the checks below, so whatever arrives is checked too; a failed move
    // is logged but does not refuse.
    moveFromTemp(bankId);
    const QString answers = userdb::answerPath(dataRoot, bankId);
    const QString stats = userdb::statsPath(dataRoot, bankId);
    // Both homes of the saved login and password files are checked, since resolveSavedFiles may
    // pick either.
    for (const QString& file :
         {answers, answers + u'1', stats, stats + u'1', paperRunList,
          dataRoot + QStringLiteral("lzsj") + bankId, dataRoot + QStringLiteral("lzmm") + bankId,
          userDataFolder + QStringLiteral("lzsj") + bankId, userDataFolder + QStringLiteral("lzmm") + bankId})
        if (!isOwnFileOrMissing(file, &cause)) return refuse(cause);
    return true;
}

void RunPaths::resolveSavedFiles(const QString& bankId) {
    // Cleared first, so an unsafe id leaves both empty rather than those of an earlier bank.
    savedLoginFile.clear();
    savedPasswordFile.clear();
    if (!isSafeBankId(bankId)) return;
    const auto pick = [&](const QString& prefix) {
        const QString inData = dataRoot + prefix + bankId;
        // The data-folder copy wins when both exist; exists() follows links, so a dangling link
        // there falls back to the user data folder.
        return QFileInfo::exists(inData) ? inData : userDataFolder + prefix + bankId;
    };
    savedLoginFile = pick(QStringLiteral("lzsj"));
    savedPasswordFile = pick(QStringLiteral("lzmm"));
}

void RunPaths::removeWorkFolder() const {
    if (workFolder.isEmpty()) return;
    // Before a paper bank's switch both entries name the same folder; afterwards the first
    // "lzkssoft/" folder is removed as well.
    for (const QString& folder : {runFolder + QStringLiteral("lzkssoft/"), workFolder}) {
        QString error;
        if (!removeFolderTree(folder, &error)) saveerror(QStringLiteral("work folder: ") + error);
    }
}

bool recordPaperRun(const QString& listPath, const QString& programPath, const QDateTime& now) {
    QString error;
    if (!isOwnFileOrMissing(listPath, &error)) {
        saveerror(QStringLiteral("paper-run list: ") + error);
        return false;
    }
    QByteArray content;
    {
        QFile in(listPath);
        if (in.exists()) {
            // An existing list that cannot be read gives false without a log entry.
            if (!in.open(QIODevice::ReadOnly)) return false;
            content = in.readAll();
        }
    }
    // A substring test: with "/a/reader2,..." already listed, "/a/reader" counts as present and is
    // not added.
    if (gbk::decode(content).contains(programPath)) return false;
    // A last line without a newline is ended with "\r\n" so the new line starts on its own.
    if (!content.isEmpty() && !content.endsWith('\n')) content += "\r\n";
    content += gbk::encode(programPath + u',' + now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    content += "\r\n";
    if (!QDir().mkpath(QFileInfo(listPath).absolutePath())) return false;
    // The list is replaced whole, never written through a link planted at its name.
    if (!writeFileAtomically(listPath, content, &error, 0600)) {
        saveerror(QStringLiteral("paper-run list: ") + error);
        return false;
    }
    return true;
}

} // namespace sj
