// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Answer files: the whole answer database of a bank (answer sheet, favourites, scores) saved to a file
// chosen by the user ("备份") and put back from one ("还原"); the answer sheet cleared on close when the
// paper asks for it; and the automatic copies kept on close.
//
// The file: a 4-byte header length (136), a 136-byte header of short strings (GBK), then the database as
// one compressed item (chunked when large). The database is copied as a snapshot (the engine's online
// backup, one read transaction), so no half-finished transaction can be in it. A file is written under a
// temporary name and renamed. A restore keeps only data: it unpacks the payload next to the live database,
// copies the rows of the known answer tables and columns into a new database made with this program's own
// schema (nothing of the file's schema survives), and replaces the live file with that one.
#include "answering/answerheader.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

namespace sj {

class Prompter;

inline const QString kMsgNotThisPaper = QStringLiteral("不是当前试卷的答案文件");
inline const QString kMsgAnswerFileVersion = QStringLiteral("试卷答案文件出错！版本不对！");
inline const QString kMsgAnswerFileDamaged =
    QStringLiteral("试卷答案文件已损坏，无法还原。原有的答案没有改变。");

// "自动备份的文件夹 " + folder + " 是链接或不属于你，本次没有自动备份答案。"
QString msgBackupFolderRefused(const QString& folder);

struct AnswerFileResult {
    bool ok = false;
    QString message; // for the user (empty when nothing is to be shown)
    QString cause;   // for the log
};

// The answer database at `answerDb` (opened with `password`) as an answer file at `target`; the snapshot
// goes through `scratchFolder`. Nothing is written when the database does not exist (ok false, no message).
AnswerFileResult writeAnswerFile(const QString& target, const QString& answerDb, const QString& password,
                                 const AnswerFileHeader& header, const QString& scratchFolder);

// What an answer file holds, as a restore tells the user: the day it was written and the papers graded in
// it (its score rows).
struct AnswerFileContents {
    QString date;
    int gradedPapers = 0;
};

// Puts the answer file back as the answer database of bank `bankId`. `confirm`, when given, runs once the
// new database has passed its checks and before anything is replaced; false stops the restore (ok false,
// no message). `release` closes every connection on the live database; it runs just before the
// replacement. On any failure the live file is as it was. `contents`, when given, receives what the file
// holds.
AnswerFileResult restoreAnswerFile(const QString& file, const QString& bankId, const QString& answerDb,
                                   const QString& password, const std::function<void()>& release,
                                   const std::function<bool(const AnswerFileContents&)>& confirm = {},
                                   AnswerFileContents* contents = nullptr);

// "备份" and "还原": the file name proposed, the question before a restore, what was done.
inline const QString kAnswerFileFilter = QStringLiteral("答案文件(*.db)");
// `<bank title>-<date>.db`, with the characters a file name cannot hold replaced.
QString backupFileName(const QString& bankTitle, const QDate& day);
QString msgBackupWritten(const QString& path);
QString msgAskRestore(const QString& file, const AnswerFileContents& contents);
QString msgRestored(const QString& file, const AnswerFileContents& contents);

// The answer database a path names: the path, or path + "1" when only that exists; empty when neither.
QString existingAnswerDb(const QString& answerDb);

// Every row of the answer sheet loses its answer and outcome and is marked "1", in one transaction.
// True when done or when there is no answer database.
bool clearAnswerSheet(const QString& answerDb, const QString& password, QString* error = nullptr);

// The automatic copies of a bank's answers: one file a day ("yyyy-MM-dd.db") in `folder`, the newest
// `keep` days kept. Writes today's copy (replacing an earlier one of the same day) and removes older ones.
// `folder` and its parent (the backups folder) must be private folders of the user, never links: else
// nothing is written or removed and the message is msgBackupFolderRefused.
AnswerFileResult keepDailyBackup(const QString& folder, const QDate& today, int keep, const QString& answerDb,
                                 const QString& password, const AnswerFileHeader& header,
                                 const QString& scratchFolder);

// "备份" and "还原" with their dialogs and messages.
class AnswerFiles {
public:
    explicit AnswerFiles(Prompter& prompter) : prompter_(prompter) {}

    // The bank and its answer database; set before each use.
    QString answerDb;
    QString password;
    QString scratchFolder;
    AnswerFileHeader header; // bank id and versions; the clock text and date are taken at backup time
    std::function<QString()> clockText;
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    // Closes the connections on the answer database before a restore replaces it.
    std::function<void()> releaseConnections;
    std::function<void(const QString&)> log;
    // The bank's title (the backup's proposed name) and the folder last used by either dialog; a file
    // chosen calls rememberFolder with its folder.
    QString bankTitle;
    QString lastFolder;
    std::function<void(const QString& folder)> rememberFolder;
    // A line for the user that needs no answer (where the backup was written).
    std::function<void(const QString& text)> report;

    // SpeedButton19Click: nothing when there is no answer database; else the save dialog, proposing
    // `<bank title>-<date>.db` in the last folder, and the file; reports where it wrote.
    bool backup();
    // SpeedButton20Click: the open dialog in the last folder, the header checks, the question before the
    // answers of the moment are replaced, the replacement and what was restored.
    bool restore();

private:
    Prompter& prompter_;
};

} // namespace sj
