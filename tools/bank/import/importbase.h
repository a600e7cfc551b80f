// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every importer shares: the question read from a file before it becomes part of a bank source, the
// list of problems with their places ("第12行：缺少答案"), text decoding, and the checks of a question's
// kind, options and answer.
#include "bank/banksource.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace sj::authoring {

// The reasons of rejected questions, as the tool prints them.
inline const QString kMsgNoAnswer = QStringLiteral("缺少答案");
inline const QString kMsgNoStem = QStringLiteral("缺少题干");
inline const QString kMsgTooFewOptions = QStringLiteral("选择题至少要有两个选项");
inline const QString kMsgJudgeAnswer = QStringLiteral("判断题的答案应为对或错");
inline const QString kMsgOneLetter = QStringLiteral("单选题只能有一个答案");
inline const QString kMsgBadDifficulty = QStringLiteral("难度应为易、中、难、很难或 0.1 到 0.9 的系数");
inline const QString kMsgBadScore = QStringLiteral("分值应为不小于 0 的数");
inline QString msgAnswerNotInOptions(const QString& letters, int optionCount) {
    return QStringLiteral("答案 %1 不在选项 A–%2 中").arg(letters, QChar(char16_t(u'A' + optionCount - 1)));
}
inline QString msgNoPicture(const QString& name) {
    return QStringLiteral("找不到图片 %1").arg(name);
}
inline QString msgUnsupportedKind(const QString& what) {
    return QStringLiteral("不支持的题型：%1").arg(what);
}

// One problem of an import: the file, the place in it ("第12行", "工作表 Sheet1 第5行", "第7段") and why.
struct ImportProblem {
    QString file;
    QString place;
    QString reason;
    // "FILE 第12行：缺少答案"
    QString text() const;
};

// A picture a content shows: the name its HTML refers to (`src="NAME"`) and the file that holds it.
struct ImportedPicture {
    QString name;
    QString path;
};

// A piece of a question: plain text, and HTML when the source carries formatting or pictures.
struct ImportedText {
    QString text;
    QString html; // empty: the plain text is the content
    bool isEmpty() const { return text.trimmed().isEmpty() && html.trimmed().isEmpty(); }
};

// A question as an importer read it, before it is checked and placed in a bank.
struct ImportedQuestion {
    QString file;        // the file it came from, for messages
    QString place;       // where it starts
    QString answerPlace; // where its answer stands (the start when empty)
    QStringList chapter; // chapter path from the top; empty: a chapter named after the file
    QString kind;        // 单选, 多选, 判断, 填空, 简答 or 其它; empty: from the question's shape
    QString type;        // type name; empty: the standard name of the kind
    ImportedText stem;
    QList<ImportedText> options; // A, B, ...
    QString answer;              // as written: letters, 对/错/√/×, the blanks' text, or an essay answer
    ImportedText explanation;
    QString difficulty;          // as written: 易/中/难/很难 or a coefficient; empty: the default
    QString score;               // as written; empty: the default
    bool answerOptional = false; // the format has no answer for this kind (an essay)
    QList<ImportedPicture> pictures;
};

// A checked question: kind decided, answer in the bank's form.
struct CheckedQuestion {
    ImportedQuestion q;
    QString kind;
    QString type;
    QString answer; // letters in option order, 对 or 错, or the text
    QString difficulty = QStringLiteral("中");
    double coefficient = 0.5;
    double score = 1;
};

// The problems of one import, and a scratch folder for pictures taken out of documents; both last as long
// as the import.
class ImportLog {
public:
    void add(const QString& file, const QString& place, const QString& reason) {
        problems_.append({file, place, reason});
    }
    const QList<ImportProblem>& problems() const { return problems_; }
    bool ok() const { return problems_.isEmpty(); }

    // A new empty folder inside the scratch folder; throws SourceError when none can be made.
    QString newScratchFolder();

private:
    QList<ImportProblem> problems_;
    std::shared_ptr<QTemporaryDir> scratch_;
    int folders_ = 0;
};

// Text of a file's bytes: UTF-8 (with or without a byte-order mark) when they are valid UTF-8, else GBK.
// Line ends are folded to "\n".
QString decodeText(const QByteArray& bytes);

// The kind a type name stands for ("单项选择题" -> 单选, "是非题" -> 判断, "论述题" -> 其它); empty when the
// name is no type heading, "?" when the name leaves the kind to each question's shape ("选择题").
QString kindOfTypeName(const QString& name);

// 对/错 from the ways a true/false answer is written (对, 错, √, ×, 正确, 错误, T, F, true, false); empty
// otherwise.
QString judgeAnswer(const QString& answer);

// Decides the kind and checks the question; a failure is logged with its place and gives nothing.
std::optional<CheckedQuestion> checkQuestion(const ImportedQuestion& q, ImportLog& log);

// HTML of plain text: markup characters escaped, line breaks as <br>.
QString htmlOfText(const QString& text);

} // namespace sj::authoring
