// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bank's tree file: the 900-byte start-up block, the chapter tree text and one node record per chapter.
//
// Layout: start-up block at 0; the tree text (GBK, one chapter per line, leading tabs or blanks give the
// level) as an unscrambled compressed item without trailer at 900; the node records, in tree-text order, at
// the block's node records position. Integers are 32-bit little-endian; short strings are a length byte
// followed by GBK bytes in a fixed-size slot.
#include "base/version.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVector>
#include <stdexcept>

namespace sj {

// An unreadable tree file, or a block or record that cannot be written.
class TreeFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Cap on the tree text (far above any real bank's chapter list): a tree file declaring more is refused
// before anything is inflated.
constexpr qint64 kMaxTreeTextBytes = 8 * 1024 * 1024;
// Cap on the chapters of a tree (its nodes): a textbook series has a few thousand chapters; at this cap the
// tree still loads in well under a second and some 100 MB. A tree text of more lines is refused before it is
// split into nodes.
constexpr qsizetype kMaxTreeNodes = 100000;

// Invalid tree text; line() is the 1-based line that broke the tree.
class TreeTextError : public TreeFileError {
public:
    TreeTextError(const std::string& message, int line) : TreeFileError(message), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

struct StartupBlock {
    static constexpr int kSize = 900;
    static constexpr int kPasswordRecordSize = 20;

    QString authorText;                       // 0, up to 30 bytes; not interpreted
    QString programVersion = kProgramVersion; // 31, up to 10 bytes
    QString bankId;                           // 42, up to 20 bytes
    QString dataVersion = "1.4";              // 63, up to 10 bytes
    QByteArray takePasswordRecord = QByteArray(kPasswordRecordSize, '\0');  // 188
    QByteArray gradePasswordRecord = QByteArray(kPasswordRecordSize, '\0'); // 208
    qint32 treePanelWidth = 0;                                              // 236
    qint32 treeTextLength = 0;      // 240: bytes of the compressed tree text at 900
    qint32 nodeRecordSize = 240;    // 244
    qint32 nodeRecordsPosition = 0; // 248
    quint8 modeByte = 1;            // 252: 1 paper bank, 0 editing bank
    quint8 startKind = 0;           // 292: 3 = the whole bank is one paper
    qint32 backgroundColor = 0;     // 296: 0 means white
    QString fontName;               // 300, up to 19 bytes; empty keeps the designed font
    qint32 fontSize = 0;            // 320
    qint32 fontColor = 0;           // 324
    quint8 fontStyle = 0;           // 328: 1 bold, 2 italic, 4 underline, 8 strike-out

    bool isPaperBank() const { return modeByte == 1; }
    bool isWholeBankPaper() const { return startKind == 3; }

    // Reads the first 900 bytes; throws TreeFileError when fewer are given. A length byte larger than its
    // slot is cut to the slot.
    static StartupBlock parse(QByteArrayView bytes);
    // 900 bytes, zeros in the unused ones; throws TreeFileError when a text does not fit its slot or a
    // password record is not 20 bytes.
    QByteArray toBytes() const;
};

struct NodeRecord {
    static constexpr int kSize = 240;
    // Bytes a record must have to carry every field read here (key, kind and the flags 197..201).
    static constexpr int kMinSize = 202;

    QString key;                    // 0, up to 64 bytes: the chapter's identity in the bank
    quint8 kind = 0;                // 65: 1 question node, anything else data node
    bool needTakePassword = false;  // 197
    bool needGradePassword = false; // 198
    bool noCopy = false;            // 199
    bool expandOnLoad = false;      // 200
    bool expandOnSelect = false;    // 201

    bool isQuestionNode() const { return kind == 1; }

    // Missing bytes of a short record count as zeros; a flag is set only when its byte is 1.
    static NodeRecord parse(QByteArrayView bytes);
    // 240 bytes; throws TreeFileError when the key does not fit.
    QByteArray toBytes() const;
};

// One chapter of the tree text, in text order (depth first).
struct TreeNode {
    int level = 0; // depth, 0 = top level
    QString text;
    int parent = -1; // index of the parent node, -1 at top level
};

// Builds the tree from its text. Throws TreeTextError for a line more than one level deeper than the node
// before it. Lines end in CR LF or LF; one empty last line is ignored.
QVector<TreeNode> parseTreeText(const QString& text);
// Tabs for the levels, CR LF after every line. Throws TreeFileError for levels that do not form a tree or a
// text that would not read back the same (line breaks, leading tabs or blanks).
QString writeTreeText(const QVector<TreeNode>& nodes);

struct TreeFile {
    StartupBlock block;
    QVector<TreeNode> nodes;
    QVector<NodeRecord> records; // one per node, same order
};

// Throws TreeFileError (TreeTextError for bad tree text). Node records of any size from 202 bytes up are
// accepted: the fields are read from their first bytes and the rest is skipped.
TreeFile readTreeFile(QByteArrayView data);
// Authoring side: the tree text compressed at the best level, unscrambled and without trailer, node records
// of 240 bytes right after it; fills in the block's tree text length, node record size and position.
// Throws TreeFileError when the records do not match the nodes or a field does not fit.
QByteArray writeTreeFile(const TreeFile& file);

// Navigation over the nodes in text order.
// Texts of the node and its ancestors, root first, each followed by "->".
QString nodePath(const QVector<TreeNode>& nodes, int index);
// Text of the node's top-level ancestor (its own text at top level).
QString rootName(const QVector<TreeNode>& nodes, int index);
// Number of descendants on all levels: they are the consecutive nodes after it.
int descendantCount(const QVector<TreeNode>& nodes, int index);
// True when the node or one of its descendants has the flag set: kind 1 the take-questions password
// (byte 197), kind 2 the grading password (byte 198). index -1 tests the whole tree.
bool anyFlagInSubtree(const QVector<TreeNode>& nodes, const QVector<NodeRecord>& records, int index,
                      int kind);

} // namespace sj
