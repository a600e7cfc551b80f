// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bank source: one YAML file plus the content files beside it (tools/bank/FORMAT.md), read into
// plain structs. Every mistake is reported as "FILE:LINE: FIELD: message".
#include "base/version.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace sj::authoring {

// A mistake in a bank source (or a failure while building from it); what() is the full message.
class SourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One content of a question: a text (stored as a plain-text file) or a content file.
struct Content {
    enum Kind { None, Text, File };
    Kind kind = None;
    QString text; // Text: the text itself
    QString path; // File: absolute path of the main file
    int flag = 0; // format flag: 1 text, 2 RTF, 3 HTML, 4 Word, 5 Excel; 0 without content

    bool isSet() const { return kind != None; }
};

struct FontSpec {
    QString name;
    int size = 11;
    int color = 0;
    int style = 0; // bits: 1 bold, 2 italic, 4 underline, 8 strike-out
};

struct BankHeader {
    QString id;
    QString title;
    QString programVersion = kProgramVersion;
    QString dataVersion = QStringLiteral("1.4");
    bool paperMode = true;
    int startKind = 0;
    int treeWidth = 240;
    int background = 0;
    FontSpec font;
    QString takePassword;
    QString gradePassword;
};

struct NodeFlags {
    bool takePassword = false;
    bool gradePassword = false;
    bool noCopy = false;
    bool expandOnLoad = false;
    bool expandOnSelect = false;
};

// Chapter nodes are held flat, in tree order (parents before children).
struct ChapterNode {
    QString text;
    QString key;
    bool questionNode = true;
    int level = 0;
    int parent = -1;  // index of the parent node, -1 at top level
    NodeFlags flags;  // after applying the ancestors' apply_to_children
    QString pagePath; // data node: absolute path of its outline page (empty: none)
    QString path;     // chapter path: texts from the top level down, each followed by "->"
};

struct QuestionType {
    QString name;
    QString kind;
};

struct Question {
    int line = 0; // line in the source, for messages
    QString chapter;
    QString kind;
    QString type;
    QString number;
    QString difficulty = QStringLiteral("中");
    double coefficient = 0.5;
    double score = 1;
    int options = 0;
    // `stps`, the paper's ordering key. Unset: a main question takes its type's position in the bank's
    // type list, so that a paper lists its questions type by type; a sub-question takes 0.
    std::optional<int> order;
    QStringList points;
    bool stored = true;
    Content question;
    Content answer;
    Content explanation;
    QString answerText;           // plain answer used for grading
    bool answerTextGiven = false; // false: taken from the answer content
    QList<Question> subquestions;
};

struct Remark {
    double below = 0;
    QString text;
};

struct Paper {
    bool present = false;
    QString name;
    int minutes = 0;
    QString prompt;
    bool login = false;
    bool anyName = false;
    bool savePassword = false;
    bool hideRanges = false;
    bool percentage = false;
    QString options;
    QString options2;
    QStringList questions; // numbers of main questions in paper order
};

struct Banner {
    QString pagePath; // empty: no banner
    int height = 85;
};

struct BankSource {
    QString sourceName; // the file named in messages
    QString baseDir;    // folder that relative paths start from
    BankHeader bank;
    QList<ChapterNode> tree;
    QList<QuestionType> types;
    QList<Question> questions;
    QList<Remark> remarks;
    Paper paper;
    QString settingsPath; // softpz.ini (UTF-8), empty: none
    Banner banner;
};

// The six standard question types, in table order.
QList<QuestionType> standardTypes();
// The standard type name of a grading kind ("单选" -> "单项选择题"); empty for an unknown kind.
QString standardTypeName(const QString& kind);
// Format flag of a content file by its extension; 0 for an unsupported one.
int formatFlagForPath(const QString& path);

// Reads and validates a bank source. Throws SourceError.
BankSource loadBankSource(const QString& yamlPath);
// The same from text; relative paths start at baseDir, messages name sourceName.
BankSource parseBankSource(const QString& yamlText, const QString& baseDir,
                           const QString& sourceName = QStringLiteral("bank.yaml"));

} // namespace sj::authoring
