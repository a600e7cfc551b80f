// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start-up of the reader in its two halves, run against the window layer through StartupHost and the
// prompter: the creation half before the message loop, the deferred half from the 200 ms one-shot timer,
// and the close of the main window.
//
// Window-layer wiring:
//   Startup s(dm, paths, prompter, host, startParameter);
//   if (s.createHalf() == Startup::First::Close) close the window (caption "close");
//   else if First::ArmTimer: start the 200 ms single-shot timer -> s.deferredHalf();
//   (First::Deferred: a deferred message was posted; its timer closes the window.)
//   Every show of the main window -> s.mainWindowShown(); window closing -> s.closeDown().
#include "answering/loginrequest.h"
#include "app/banksettings.h"
#include "app/banner.h"
#include "app/runpaths.h"
#include "assembly/assembler.h"
#include "assembly/predefinedpaper.h"
#include "browse/chaptertree.h"
#include "browse/treefile.h"

#include <QString>
#include <future>
#include <optional>

namespace sj {

class Database;
class Prompter;
class Tdm1;

// A bank whose id cannot name files (base/bankid.h) is refused with this message.
QString msgBankIdRefused(const QString& bankId);

// What the main window does for the start-up.
class StartupHost {
public:
    virtual ~StartupHost() = default;
    // Close the main window (ends the program).
    virtual void closeMainWindow() = 0;
    // Start the deferred-message timer for the code (a pending code is replaced).
    virtual void postDeferredMessage(int code) = 0;
    // The start-up block was read: tree-panel width (when 51..499), colours and fonts of the rich views.
    virtual void applyStartupBlock(const StartupBlock& block) { (void)block; }
    // Show the login window (created on first use).
    virtual void showLoginWindow(const LoginRequest& request) = 0;
    // The chapter trees were loaded: fill the tree views (tree.nodes(...)), select the first node.
    virtual void treeLoaded(const ChapterTree& tree) { (void)tree; }
    // The banner: show the panel with the page at the height, or keep it hidden.
    virtual void showBanner(const BannerSetup& banner) { (void)banner; }
    // The predefined paper: caption, answer-time panels, scope list, login-window options.
    virtual void applyPredefinedPaper(const PredefinedPaper& paper) { (void)paper; }
    // A non-empty announcement address for this bank (the announcement timer starts).
    virtual void startAnnouncement(const QString& url) { (void)url; }
    // Show the question tree's selected node (getdata on it, without a selection event).
    virtual void showSelectedNode() = 0;
    // Assemble and start the automatic first paper (never AutoStart::None).
    virtual void startAutomaticPaper(AutoStart kind) { (void)kind; }
    // Show the main window maximised and load the toolbar (ToolbarModel::load). The host then calls
    // Startup::mainWindowShown() from its show handler.
    virtual void showMainWindow() = 0;
};

class Startup {
public:
    enum class First { ArmTimer, Close, Deferred };
    enum class Outcome {
        Pending,       // nothing decided yet (timer armed)
        CloseCaption,  // caption "close": the fatal failure before the message loop
        DeferredClose, // a closing deferred message was posted (501/504)
        Closed,        // the deferred half closed the main window
        LoginOnly,     // the login window stands alone (editing bank, student login)
        MainWindowShown
    };

    Startup(Tdm1& dm, RunPaths& paths, Prompter& prompter, StartupHost& host, QString startParameter = {});

    // Starts opening the bank on another thread (its key derivation is slow) and, with it, the reads of
    // the halves that need no window: the tree row, unpacked and its trees built, and the bank checksum.
    // Called while the window is made, before the creation half.
    void prepare();
    // Creation half: opens the bank (messages for a missing or unreadable bank), prepares the folders, reads
    // the start-up block and tests the data version.
    First createHalf();
    // Deferred half, run once from the timer.
    void deferredHalf();
    // Every show of the main window: the consistency test of the stored record counts; false (and 501
    // posted) when it fails.
    bool mainWindowShown();
    // Closing the main window: keeps the day's copy of the answers (automaticBackupFolder()), clears the
    // answer sheet when the paper's options hold "clearda;", and deletes the work folder, silently.
    void closeDown();
    // Where the automatic copies of this bank's answers go (empty before a paper bank's tree was loaded).
    QString automaticBackupFolder() const;
    static constexpr int kAutomaticBackupDays = 5;

    Outcome outcome() const { return outcome_; }
    int postedCode() const { return postedCode_; } // last deferred code posted (0 none)

    // ---- run state for the window layer
    const StartupBlock& block() const { return block_; }
    ChapterTree& tree() { return tree_; }
    const ChapterTree& tree() const { return tree_; }
    const BankSettings& settings() const { return settings_; }
    const BannerSetup& banner() const { return banner_; }
    const std::optional<PredefinedPaper>& paper() const { return paper_; }
    const RunPaths& paths() const { return paths_; }
    QString startParameter() const { return startParameter_; }
    bool bankMissing() const;
    // The bank's title where a person reads it (the recent-bank list, a backup's proposed name): the
    // predefined paper's name, else the first chapter's text, else the bank folder's name, else the bank id.
    QString bankTitle() const;

    // True when the data version compares (as text) greater than the program version.
    static bool dataVersionTooNew(const QString& dataVersion);

private:
    void post(int code);
    void fail(const QString& message); // message, close the main window
    bool loadTree();
    // The final choice of the automatic first paper, handed to the host.
    void startAutomaticPaper(bool hasConditions, bool studentLogin);
    void keepAnswersOnClose();

    Tdm1& dm_;
    RunPaths& paths_;
    Prompter& prompter_;
    StartupHost& host_;
    QString startParameter_;
    StartupBlock block_;
    ChapterTree tree_;
    BankSettings settings_;
    BannerSetup banner_;
    std::optional<PredefinedPaper> paper_;
    // The tree file and its trees, made away from the window thread.
    struct TreeAhead {
        QByteArray bytes; // the tree file; empty when the row is left to the plain unpacking
        ChapterTree::ReadAhead read;
        std::optional<ChapterTree> withOutline; // loaded with the outline, when the file is sound
    };
    static TreeAhead readTreeRow(Database& bank);
    static TreeAhead prepareTree(const QByteArray& bytes);
    void startChecksum();
    // Read while the window is made: the tree row and its trees on the bank's thread (or, when the row holds
    // more than the file, the trees of the file the creation half unpacks); taken once ready. The bank
    // checksum.
    std::future<TreeAhead> treeAhead_;
    std::optional<TreeAhead> treeTaken_;
    std::future<quint32> checksumAhead_;
    Outcome outcome_ = Outcome::Pending;
    int postedCode_ = 0;
    bool deferredRan_ = false;
};

} // namespace sj
