// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The password gate that stands before every action that opens questions (take-questions password) and
// before grading (grading password), with the password dialog contract, the saved passwords and the random
// subset a wrong take-questions password may still get.
//
// Saved passwords are kept as salted hashes ("sha256$" + salt + "$" + hex of SHA-256 over salt and
// password), never in the clear. A value saved in the clear by an older version is accepted once and then
// rewritten as a hash.
#include "assembly/conditions.h"
#include "browse/treefile.h"

#include <QString>
#include <QVector>
#include <optional>

namespace sj {

class ChapterTree;
class Prompter;
struct AssemblyState;
struct StartupBlock;

// promptPurpose: the guarded action.
namespace purpose {
constexpr int kAssemble = 1;      // take-questions
constexpr int kFind = 11;         // take-questions
constexpr int kFavourites = 12;   // take-questions
constexpr int kReview = 13;       // take-questions
constexpr int kNodePractice = 16; // take-questions
constexpr int kGrade = 3;         // grading (also showing all answers)
} // namespace purpose

bool isTakeQuestionsPurpose(int promptPurpose);

inline const QString kMsgWrongPassword = QStringLiteral("密码错误");
QString msgRandomPaperOnly(int count); // "密码错误，只能随机组卷" + N + "道题"

// Contact lines of the password dialog, from section [softinfo] of the bank's settings file (read with the
// other bank settings). A line without value is hidden by the dialog.
struct ContactLines {
    QString tel;     // "tel"
    QString qq;      // "qq", shown as "QQ客服：" + value
    QString qqLink;  // "qqlink": opened by clicking the QQ line
    QString wwLink;  // "wwlink": opened by clicking the second messaging line (and the e-mail line)
    QString email;   // "email"
    QString mainWeb; // "mainweb"
};

// What the password dialog shows.
struct PasswordDialogRequest {
    int purpose = 0;
    QString prompt; // the predefined paper's prompt text (rich text; links open in the system browser)
    ContactLines contacts;
};

// The password dialog, implemented by the window side: a small topmost non-modal window with the prompt,
// the contact lines, a password box, a confirm button that calls PasswordGate::checkPassword(text, false)
// and a close button.
class PasswordAsker {
public:
    virtual ~PasswordAsker() = default;
    virtual void openPasswordDialog(const PasswordDialogRequest& request) = 0;
    virtual void closePasswordDialog() = 0;
};

// What the gate starts when a password was accepted or refused.
class GuardedActions {
public:
    virtual ~GuardedActions() = default;
    // Run the guarded action again: assemble, find, favourites, review, node practice set or grade.
    virtual void rerun(int promptPurpose) = 0;
    // createPaper with `count` (a random subset after a wrong take-questions password).
    virtual void drawRandomPaper(int count) = 0;
    virtual void raiseMainWindow() {}
};

// The state the need for a password depends on, at the moment of asking.
struct GateQuery {
    const QVector<TreeNode>* nodes = nullptr;
    const QVector<NodeRecord>* records = nullptr;
    int selected = -1; // selected chapter node, -1 none
    bool gridHasConditions = false;
    Scope scope = Scope::CurrentChapter;
};

// The question tree in the form the gate reads, copied from the chapter tree at the moment of asking (the
// gate keeps pointers into it while it asks).
struct GateTree {
    QVector<TreeNode> nodes;
    QVector<NodeRecord> records; // in node order; a node without a record gets an empty one
    int selected = -1;

    void copyFrom(const ChapterTree& tree);
    GateQuery query(const AssemblyConditions& conditions) const;
};

// Saved-password file: temp root + "lzmm" + bank id, or when that does not exist the user data folder +
// "lzmm" + bank id. Both folders are given with or without a trailing separator.
QString savedPasswordFilePath(const QString& tempRoot, const QString& userDataFolder, const QString& bankId);
// A fresh salted hash of the password.
QString hashSavedPassword(const QString& password);
bool isHashedSavedPassword(const QString& stored);
// True when the stored value (hash, or an old value in the clear) stands for the password.
bool savedPasswordMatches(const QString& stored, const QString& password);

class PasswordGate {
public:
    // The block's password records are changed in memory when a password is accepted (set no more for
    // the rest of the run); state.randomDrawCount is read and reset.
    PasswordGate(StartupBlock& block, AssemblyState& state, Prompter& prompter, PasswordAsker& asker,
                 GuardedActions& actions);

    QString bankId;            // INI section of the saved-password file
    QString savedPasswordFile; // see savedPasswordFilePath; empty: nothing is saved
    QString prompt;            // the predefined paper's prompt text
    ContactLines contacts;
    int promptPurpose = 0;

    // Whether the action needs a password now.
    bool passwordNeeded(int purpose, const GateQuery& query) const;
    // Sets promptPurpose. True when the action may go on now; false when it must stop (a saved password was
    // accepted and the action has been rerun, or the password dialog is open).
    bool passwordGate(int purpose, const GateQuery& query);
    // The entry against the expected password of promptPurpose; see the class comment for what follows.
    bool checkPassword(const QString& entry, bool silent);

    // The expected password of a purpose: empty when none is set, nothing when its record is damaged.
    std::optional<QString> expectedPassword(int purpose) const;

private:
    void accept(const QString& password);
    QString savedKey() const;

    StartupBlock& block_;
    AssemblyState& state_;
    Prompter& prompter_;
    PasswordAsker& asker_;
    GuardedActions& actions_;
};

} // namespace sj
