// SPDX-License-Identifier: GPL-3.0-or-later
#include "assembly/passwordgate.h"

#include "assembly/assembler.h"
#include "assembly/passwordrecord.h"
#include "base/errorlog.h"
#include "base/inifile.h"
#include "base/prompter.h"
#include "browse/chaptertree.h"
#include "browse/treefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace sj {

namespace {

// A saved entry starting with this prefix is salt$digest; any other entry is taken as a password
// in the clear.
const QString kHashPrefix = QStringLiteral("sha256$");
constexpr int kSaltBytes = 16;
constexpr quint8 kTakeDoneByte = 17;  // take-questions record after a right password: not set
constexpr quint8 kGradeDoneByte = 19; // grading record after a right password: not set

// An empty folder stays empty, so the result is then the bare file name.
QString withSeparator(const QString& folder) {
    QString f = QDir::fromNativeSeparators(folder);
    if (!f.isEmpty() && !f.endsWith(u'/')) f += u'/';
    return f;
}

// Callers pass the salt's hex text, not its raw bytes. The digest covers that text followed by the
// UTF-8 password and is returned as lowercase hex.
QString digest(const QByteArray& salt, const QString& password) {
    return QString::fromLatin1(
        QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Compares without stopping at the first difference.
bool sameText(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    // Each differing character pair leaves bits set in diff. The loop always runs the full length,
    // and the result is equal only when no bit was set.
    char16_t diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= a[i].unicode() ^ b[i].unicode();
    return diff == 0;
}

} // namespace

// These purposes are checked against the take-questions record; every other purpose uses the
// grading record.
bool isTakeQuestionsPurpose(int promptPurpose) {
    switch (promptPurpose) {
    case purpose::kAssemble:
    case purpose::kFind:
    case purpose::kFavourites:
    case purpose::kReview:
    case purpose::kNodePractice:
        return true;
    default:
        return false;
    }
}

QString msgRandomPaperOnly(int count) {
    return QStringLiteral("密码错误，只能随机组卷") + QString::number(count) + QStringLiteral("道题");
}

void GateTree::copyFrom(const ChapterTree& tree) {
    // nodes and records are sized together so index i refers to the same node in both. A node
    // without a record gets a default NodeRecord.
    const auto& treeNodes = tree.nodes(TreeKind::Question);
    nodes.resize(treeNodes.size());
    records.resize(treeNodes.size());
    for (int i = 0; i < treeNodes.size(); ++i) {
        nodes[i] = TreeNode{treeNodes[i].level, treeNodes[i].text, treeNodes[i].parent};
        const NodeRecord* rec = tree.recordOf(TreeKind::Question, i);
        records[i] = rec ? *rec : NodeRecord{};
    }
    selected = tree.selected(TreeKind::Question);
}

GateQuery GateTree::query(const AssemblyConditions& conditions) const {
    // The query points into this GateTree's vectors, so the GateTree must outlive the query.
    GateQuery q;
    q.nodes = &nodes;
    q.records = &records;
    q.selected = selected;
    q.gridHasConditions = conditions.grid.hasConditions();
    q.scope = conditions.scope;
    return q;
}

QString savedPasswordFilePath(const QString& tempRoot, const QString& userDataFolder, const QString& bankId) {
    const QString name = QStringLiteral("lzmm") + bankId;
    // A file under the temp root is preferred when it exists. Otherwise the user-data path is
    // returned whether or not the file is there.
    const QString inTemp = withSeparator(tempRoot) + name;
    if (QFileInfo::exists(inTemp)) return inTemp;
    return withSeparator(userDataFolder) + name;
}

QString hashSavedPassword(const QString& password) {
    QByteArray salt(kSaltBytes, '\0');
    // The 16 bytes are filled as four 32-bit words. The stored form is the prefix, 32 hex salt
    // characters, '$', then 64 hex digest characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / 4);
    const QByteArray saltHex = salt.toHex();
    return kHashPrefix + QString::fromLatin1(saltHex) + u'$' + digest(saltHex, password);
}

bool isHashedSavedPassword(const QString& stored) {
    return stored.startsWith(kHashPrefix);
}

bool savedPasswordMatches(const QString& stored, const QString& password) {
    if (!isHashedSavedPassword(stored)) return sameText(stored, password);
    const QStringList parts = stored.mid(kHashPrefix.size()).split(u'$');
    // Without exactly one '$' or with an empty salt, nothing matches. The stored digest is lowered
    // because digest() yields lowercase hex.
    if (parts.size() != 2 || parts[0].isEmpty()) return false;
    return sameText(digest(parts[0].toLatin1(), password), parts[1].toLower());
}

PasswordGate::PasswordGate(StartupBlock& block, AssemblyState& state, Prompter& prompter,
                           PasswordAsker& asker, GuardedActions& actions)
    : block_(block), state_(state), prompter_(prompter), asker_(asker), actions_(actions) {}

std::optional<QString> PasswordGate::expectedPassword(int purpose) const {
    return readPasswordRecord(isTakeQuestionsPurpose(purpose) ? block_.takePasswordRecord
                                                              : block_.gradePasswordRecord);
}

QString PasswordGate::savedKey() const {
    return isTakeQuestionsPurpose(promptPurpose) ? QStringLiteral("opmm") : QStringLiteral("pgmm");
}

bool PasswordGate::passwordNeeded(int purpose, const GateQuery& q) const {
    const bool haveTree = q.nodes && q.records;
    // haveNode guards every later (*q.records)[q.selected] access.
    const bool haveNode = haveTree && q.selected >= 0 && q.selected < q.records->size();
    auto subtreeFlag = [&](int index, int kind) {
        return haveTree && anyFlagInSubtree(*q.nodes, *q.records, index, kind);
    };
    // Taking questions is gated only when a take password is set. With conditions, a branch scope
    // asks when any node under the selection has flag kind 1, and the all-chapters scope searches
    // the whole tree (-1). A whole-bank paper always asks; otherwise the selected node's own flag
    // decides.
    if (isTakeQuestionsPurpose(purpose)) {
        if (!passwordIsSet(block_.takePasswordRecord)) return false;
        if (q.gridHasConditions) {
            if (q.scope == Scope::ChapterBranch && haveNode && subtreeFlag(q.selected, 1)) return true;
            if (q.scope == Scope::AllChapters && subtreeFlag(-1, 1)) return true;
        }
        if (block_.isWholeBankPaper()) return true;
        return haveNode && (*q.records)[q.selected].needTakePassword;
    }
    // Grading asks when the selected node's flag is set under scopeMark 1, or for a whole-bank
    // paper, or under scopeMark 2 or 3. Otherwise it asks when any node under the selection has
    // flag kind 2.
    if (purpose == purpose::kGrade) {
        if (!passwordIsSet(block_.gradePasswordRecord)) return false;
        if (haveNode && (*q.records)[q.selected].needGradePassword && state_.scopeMark == 1) return true;
        if (block_.isWholeBankPaper()) return true;
        if (state_.scopeMark == 2 || state_.scopeMark == 3) return true;
        return haveNode && subtreeFlag(q.selected, 2);
    }
    return false;
}

bool PasswordGate::passwordGate(int purpose, const GateQuery& query) {
    // This is stored first because savedKey, checkPassword and accept all read promptPurpose
    // later.
    promptPurpose = purpose;
    if (!passwordNeeded(purpose, query)) return true;
    if (!savedPasswordFile.isEmpty() && QFileInfo::exists(savedPasswordFile)) {
        const QString saved = readinifile(savedPasswordFile, bankId, QString(), savedKey());
        if (!saved.isEmpty()) {
            const std::optional<QString> expected = expectedPassword(purpose);
            // A hashed entry stands for the expected password when it matches it; an old entry in the
            // clear is checked as it is (and saved hashed once accepted).
            const QString entry =
                isHashedSavedPassword(saved) && expected && savedPasswordMatches(saved, *expected) ? *expected
                                                                                                   : saved;
            // The saved entry is tried silently. On success, accept has already rerun the action,
            // so false still tells the caller not to run it again itself.
            if (checkPassword(entry, true)) return false;
        }
    }
    // The gate returns false here as well. The action runs only once a password from the dialog
    // passes checkPassword, which calls accept and then rerun.
    asker_.openPasswordDialog(PasswordDialogRequest{purpose, prompt, contacts});
    return false;
}

bool PasswordGate::checkPassword(const QString& entry, bool silent) {
    const std::optional<QString> expected = expectedPassword(promptPurpose);
    if (expected && sameText(entry, *expected)) {
        accept(entry);
        return true;
    }
    if (silent) return false;
    // A wrong assembly password with a predefined random count closes the dialog. A random paper
    // of that many questions is drawn instead of showing the plain wrong-password message.
    if (promptPurpose == purpose::kAssemble && state_.randomDrawCount >= 1) {
        const int count = state_.randomDrawCount;
        asker_.closePasswordDialog();
        prompter_.message(msgRandomPaperOnly(count));
        actions_.drawRandomPaper(count);
    } else {
        prompter_.message(kMsgWrongPassword);
    }
    return false;
}

void PasswordGate::accept(const QString& password) {
    if (!savedPasswordFile.isEmpty()) {
        const QString key = savedKey();
        const QString stored = readinifile(savedPasswordFile, bankId, QString(), key);
        // Keep a hash that already stands for this password; anything else (nothing, an entry in the clear,
        // an old password) is replaced by a fresh hash.
        if (!(isHashedSavedPassword(stored) && savedPasswordMatches(stored, password)))
            if (!writeinifile(savedPasswordFile, bankId, hashSavedPassword(password), key))
                saveerror(QStringLiteral("cannot save the password in ") + savedPasswordFile);
    }
    asker_.closePasswordDialog();
    if (isTakeQuestionsPurpose(promptPurpose)) {
        // The done byte goes into the record's first byte, marking the take password as no longer
        // set for this run.
        block_.takePasswordRecord[0] = char(kTakeDoneByte);
        // Clearing the count stops a later wrong password from falling back to a random paper.
        state_.randomDrawCount = 0;
    } else {
        block_.gradePasswordRecord[0] = char(kGradeDoneByte);
    }
    actions_.raiseMainWindow();
    // The gated action is run again now that its password has been accepted.
    actions_.rerun(promptPurpose);
}

} // namespace sj
