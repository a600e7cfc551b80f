// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include "answering/answerfile.h"
#include "app/deferredmessage.h"
#include "assembly/predefinedpaper.h"
#include "base/bankid.h"
#include "base/errorlog.h"
#include "base/inifile.h"
#include "base/prompter.h"
#include "store/answerdbs.h"
#include "store/consistency.h"
#include "store/datamodule.h"
#include "store/packing.h"
#include "store/secrets.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sj {

QString msgBankIdRefused(const QString& bankId) {
    return QStringLiteral("题库编号不能用作文件名：") + bankId +
           QStringLiteral("!软件启动失败，请与作者联系");
}

Startup::Startup(Tdm1& dm, RunPaths& paths, Prompter& prompter, StartupHost& host, QString startParameter)
    : dm_(dm), paths_(paths), prompter_(prompter), host_(host), startParameter_(std::move(startParameter)) {}

bool Startup::bankMissing() const {
    return dm_.bankMissing;
}

QString Startup::bankTitle() const {
    if (paper_ && !paper_->name.trimmed().isEmpty()) return paper_->name.trimmed();
    const QVector<ChapterNode>& chapters = tree_.nodes(TreeKind::Question);
    if (!chapters.isEmpty() && !chapters.first().text.trimmed().isEmpty())
        return chapters.first().text.trimmed();
    const QString folder = QDir(paths_.programFolder).dirName();
    return folder.isEmpty() ? block_.bankId : folder;
}

bool Startup::dataVersionTooNew(const QString& dataVersion) {
    // Compared as text, character by character: "10.0" counts as older than "4.7.1".
    return QString::compare(dataVersion, kProgramVersion, Qt::CaseSensitive) > 0;
}

void Startup::post(int code) {
    postedCode_ = code;
    if (DeferredMessage::closesMainWindow(code)) outcome_ = Outcome::DeferredClose;
    host_.postDeferredMessage(code);
}

void Startup::fail(const QString& message) {
    prompter_.message(message);
    outcome_ = Outcome::Closed;
    host_.closeMainWindow();
}

Startup::TreeAhead Startup::prepareTree(const QByteArray& bytes) {
    TreeAhead out;
    out.bytes = bytes;
    out.read = ChapterTree::readAhead(bytes);
    if (out.read.file) {
        try {
            ChapterTree tree;
            tree.load(*out.read.file, true);
            out.withOutline = std::move(tree);
        } catch (...) {
            // Loaded again on the window thread, which reports it.
        }
    }
    return out;
}

Startup::TreeAhead Startup::readTreeRow(Database& bank) {
    if (!bank.isOpen()) return {};
    try {
        // A row with companion files is unpacked to the work folder by the creation half, as before.
        std::optional<QByteArray> file = ChapterTree::treeFileAlone(bank);
        if (!file || file->isEmpty()) return {};
        return prepareTree(*file);
    } catch (...) {
        // Read again by the creation half, which reports what fails.
        return {};
    }
}

void Startup::prepare() {
    dm_.bankPath = paths_.bankPath();
    auto tree = std::make_shared<std::promise<TreeAhead>>();
    treeAhead_ = tree->get_future();
    dm_.prepareBank([tree](Database& bank) { tree->set_value(readTreeRow(bank)); });
    startChecksum();
}

void Startup::startChecksum() {
    checksumAhead_ = std::async(std::launch::async, [path = dm_.bankPath] {
        return pack::dbtototal(path, pack::kChecksumStampPosition, 0);
    });
}

Startup::First Startup::createHalf() {
    // Data module: the bank of the program folder, read-only.
    dm_.bankPath = paths_.bankPath();
    setDefaultErrorLog(paths_.errorLog);
    QString message;
    const Tdm1::Connection opened = dm_.openBank(1, &message);
    if (opened == Tdm1::Connection::Refused) {
        // A bank whose schema could run statements of its own is damaged, whatever else it holds.
        prompter_.message(kMsgBankDataError);
        outcome_ = Outcome::CloseCaption;
        return First::Close;
    }
    if (opened != Tdm1::Connection::Connected && !message.isEmpty()) prompter_.message(message);

    // Defaults of the start-up block, then the folders.
    block_ = StartupBlock{};
    block_.bankId = defaultBankId(QDateTime::currentDateTime());
    if (!paths_.ensureWorkFolder())
        saveerror(QStringLiteral("cannot create the work folder ") + paths_.workFolder);
    dm_.setWorkFolder(paths_.workFolder);

    // A missing bank has been reported; the deferred half closes the window.
    if (dm_.bankMissing) return First::ArmTimer;

    // The tree row read on the bank's thread, or unpacked here.
    if (treeAhead_.valid()) treeTaken_ = treeAhead_.get();
    QByteArray head = treeTaken_ ? treeTaken_->bytes : QByteArray();
    if (head.isEmpty()) {
        treeTaken_.reset();
        const QString treeFile = ChapterTree::extractTreeFile(dm_, paths_.workFolder);
        if (treeFile.isEmpty()) {
            prompter_.message(kMsgTreeMissing);
            outcome_ = Outcome::CloseCaption;
            return First::Close;
        }
        QFile f(treeFile);
        if (f.open(QIODevice::ReadOnly)) head = f.readAll();
        f.close();
        QFile::remove(treeFile);
    }
    if (head.size() < StartupBlock::kSize) {
        prompter_.message(kMsgTreeInvalid);
        outcome_ = Outcome::CloseCaption;
        return First::Close;
    }
    block_ = StartupBlock::parse(head);
    // The id names the bank's user files: one that could leave their folder is refused.
    if (!isSafeBankId(block_.bankId)) {
        saveerror(bankIdProblem(block_.bankId));
        prompter_.message(msgBankIdRefused(block_.bankId));
        outcome_ = Outcome::CloseCaption;
        return First::Close;
    }

    if (dataVersionTooNew(block_.dataVersion)) {
        post(DeferredMessage::kVersionTooOld);
        return First::Deferred;
    }
    host_.applyStartupBlock(block_);
    // The deferred half's file work is done meanwhile on other threads; its results are taken in order.
    if (!treeTaken_)
        treeAhead_ = std::async(std::launch::async, [bytes = head] { return prepareTree(bytes); });
    if (!checksumAhead_.valid()) startChecksum();
    return First::ArmTimer;
}

bool Startup::loadTree() {
    const bool withOutline = !settings_.hideBankAndOutline;
    ChapterTree::LoadResult r;
    if (!treeTaken_ && treeAhead_.valid()) treeTaken_ = treeAhead_.get();
    if (treeTaken_) {
        if (withOutline && treeTaken_->withOutline) {
            tree_ = std::move(*treeTaken_->withOutline);
            r.ok = true;
        } else {
            r = tree_.loadstart(treeTaken_->read, withOutline);
        }
        treeTaken_.reset();
    } else {
        r = tree_.loadstart(dm_, paths_.workFolder, withOutline);
    }
    if (!r.ok) {
        fail(r.message);
        return false;
    }
    if (tree_.block().isPaperBank()) {
        // The settings copy read before the tree was made in the first work folder, which is not removed
        // at close; it goes now that its values are read.
        const QString firstFolder = paths_.workFolder;
        const QString firstSettings = paths_.settingsCopy;
        paths_.switchToPaperBank(tree_.block().bankId);
        if (paths_.workFolder != firstFolder && firstSettings.startsWith(firstFolder))
            QFile::remove(firstSettings);
        if (!paths_.ensureWorkFolder())
            saveerror(QStringLiteral("cannot create the work folder ") + paths_.workFolder);
        dm_.setWorkFolder(paths_.workFolder);
        dm_.answerPath = paths_.answerDbPath;
        dm_.statsPath = paths_.statsDbPath;
        userdb::applyResetMarker(paths_.programFolder, paths_.answerDbPath, paths_.statsDbPath);
        // Journals that crashed runs left and no database needs any more.
        userdb::removeStaleJournals(QFileInfo(paths_.answerDbPath).absolutePath());
    }
    host_.treeLoaded(tree_);
    return true;
}

void Startup::deferredHalf() {
    if (deferredRan_) return;
    deferredRan_ = true;

    if (dm_.bankMissing) {
        outcome_ = Outcome::Closed;
        host_.closeMainWindow();
        return;
    }
    if (block_.modeByte == 0) {
        LoginRequest login;
        login.editingBank = true;
        outcome_ = Outcome::LoginOnly;
        host_.showLoginWindow(login);
        return;
    }
    const quint32 checksum = checksumAhead_.valid()
                                 ? checksumAhead_.get()
                                 : pack::dbtototal(dm_.bankPath, pack::kChecksumStampPosition, 0);
    if (checksum == 0) {
        post(DeferredMessage::kBankDataError);
        return;
    }
    if (block_.modeByte != 1) {
        outcome_ = Outcome::MainWindowShown;
        host_.showMainWindow();
        return;
    }

    // Paper bank.
    QString refused;
    if (!paths_.prepareUserData(block_.bankId, &refused)) {
        fail(msgUserDataRefused(refused));
        return;
    }
    paths_.resolveSavedFiles(block_.bankId);
    recordPaperRun(paths_.paperRunList, QCoreApplication::applicationFilePath(),
                   QDateTime::currentDateTime());
    const auto extractSettings = [&] {
        const Tdm1::BlobFile unpacked =
            dm_.DBToDisk(QStringLiteral("select * from init where mark=?"), QStringLiteral("nl"),
                         paths_.settingsCopy, {QStringLiteral("inpz")});
        if (unpacked.written()) paths_.settingsCopy = unpacked.path;
    };
    extractSettings();
    settings_ = BankSettings::read(paths_.settingsCopy, block_.bankId);

    if (!loadTree()) return;

    banner_ = prepareBanner(dm_, paths_.bannerPage);
    host_.showBanner(banner_);

    try {
        paper_ = PredefinedPaper::readFirst(dm_);
    } catch (const SqlError& e) {
        showerror(prompter_, 0, e.message());
        paper_.reset();
    }

    bool hasConditions = false;
    if (paper_) {
        host_.applyPredefinedPaper(*paper_);
        extractSettings();
        // The default assembly conditions of the settings copy.
        AssemblyConditions defaults;
        hasConditions =
            loadConditionsFromSettings(paths_.settingsCopy, defaults) && defaults.grid.hasConditions();
        if (!settings_.announcementUrl.isEmpty()) host_.startAnnouncement(settings_.announcementUrl);
        if (paper_->studentLogin) {
            LoginRequest login;
            login.studentPanel = true;
            login.showSavePassword = login.savePasswordTicked = paper_->savePassword;
            login.acceptAnyName = paper_->anyName;
            login.prompt = paper_->prompt;
            login.savedLoginFile = paths_.savedLoginFile;
            login.savedPasswordFile = paths_.savedPasswordFile;
            outcome_ = Outcome::LoginOnly;
            host_.showLoginWindow(login);
            host_.showSelectedNode();
            startAutomaticPaper(hasConditions, true);
            return;
        }
    }
    // The selected chapter is shown (location bar, current record) whether or not the bank has a paper.
    host_.showSelectedNode();
    startAutomaticPaper(hasConditions, false);
    outcome_ = Outcome::MainWindowShown;
    host_.showMainWindow();
}

void Startup::startAutomaticPaper(bool hasConditions, bool studentLogin) {
    const NodeRecord* selected = tree_.recordOf(TreeKind::Question, tree_.selected(TreeKind::Question));
    const BankShape shape{block_.isWholeBankPaper(), int(tree_.nodes(TreeKind::Question).size())};
    const AutoStart kind =
        chooseAutomaticStart(!startParameter_.trimmed().isEmpty(), hasConditions, shape, block_.modeByte == 1,
                             selected && selected->isQuestionNode(), studentLogin);
    if (kind != AutoStart::None) host_.startAutomaticPaper(kind);
}

bool Startup::mainWindowShown() {
    if (filetojy(dm_)) return true;
    post(DeferredMessage::kBankDataError);
    return false;
}

void Startup::closeDown() {
    keepAnswersOnClose();
    paths_.removeWorkFolder();
}

QString Startup::automaticBackupFolder() const {
    const QString id = block_.bankId;
    // The bank id becomes a folder name only when it cannot leave the backups folder.
    if (paths_.answerDbPath.isEmpty() || id.isEmpty() || id == QLatin1String(".") || id.contains(u'/') ||
        id.contains(u'\\') || id.contains(QLatin1String("..")) || id.contains(u':'))
        return {};
    for (const QChar c : id)
        if (c.unicode() < 0x20) return {};
    return paths_.userDataFolder + QStringLiteral("backups/") + id + u'/';
}

void Startup::keepAnswersOnClose() {
    if (paths_.answerDbPath.isEmpty()) return;
    const QString password = Secrets::get().answers;
    // The day's copy first, so that answers the paper's option clears can still be restored from it.
    const QString folder = automaticBackupFolder();
    if (!folder.isEmpty()) {
        const AnswerFileHeader header{
            block_.programVersion, QStringLiteral("0:0:0"), block_.bankId, {}, block_.dataVersion};
        const AnswerFileResult r = keepDailyBackup(folder, QDate::currentDate(), kAutomaticBackupDays,
                                                   paths_.answerDbPath, password, header, paths_.workFolder);
        if (!r.ok && !r.cause.isEmpty()) saveerror(QStringLiteral("automatic backup: ") + r.cause);
        if (!r.ok && !r.message.isEmpty()) prompter_.message(r.message);
    }
    if (paper_ && hasOptionCode(paper_->options, kOptionClearAnswers)) {
        QString error;
        if (!clearAnswerSheet(paths_.answerDbPath, password, &error))
            saveerror(QStringLiteral("clearda: ") + error);
    }
}

} // namespace sj
