// SPDX-License-Identifier: GPL-3.0-or-later
#include "bank/import/importbase.h"

#include "bank/banksource.h"
#include "base/gbk.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cmath>

namespace sj::authoring {

// An empty place is left out, so a problem about a whole file reads "FILE：reason" and a located
// one reads "FILE 第12行：reason". The separator is the full-width colon.
QString ImportProblem::text() const {
    if (place.isEmpty()) return QStringLiteral("%1：%2").arg(file, reason);
    return QStringLiteral("%1 %2：%3").arg(file, place, reason);
}

QString ImportLog::newScratchFolder() {
    // The temporary folder is made on the first call only, and later calls reuse it. Each call
    // adds a numbered subfolder (1, 2, …), so pictures taken from different documents never share
    // a folder. The counter is raised before the check, so a failed call still uses up a number.
    if (!scratch_) scratch_ = std::make_shared<QTemporaryDir>();
    const QString folder = scratch_->path() + QStringLiteral("/%1").arg(++folders_);
    if (!scratch_->isValid() || !QDir().mkpath(folder)) throw SourceError("cannot create a scratch folder");
    return folder;
}

QString decodeText(const QByteArray& bytes) {
    QString text;
    // Input that starts with the UTF-8 byte-order mark is always read as UTF-8 once the three mark
    // bytes are dropped. Any other input is tried as UTF-8 first, and a single decoding error
    // sends the whole input to GBK instead.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8.decode(bytes);
        if (utf8.hasError()) text = gbk::decode(bytes);
    }
    // CRLF is folded before lone CRs. In the other order, each Windows line end would become two
    // line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString kindOfTypeName(const QString& rawName) {
    QString name = rawName.trimmed();
    // Only ASCII spaces inside the name are removed, so "单 选 题" matches "单选题". The table needs an
    // exact match, so a name such as "单选题（共10题）" gives an empty result.
    name.remove(QLatin1Char(' '));
    struct Alias {
        const char16_t* name;
        const char16_t* kind;
    };
    static const Alias aliases[] = {
        {u"单选题", u"单选"},     {u"单项选择题", u"单选"}, {u"单选", u"单选"},
        {u"多选题", u"多选"},     {u"多项选择题", u"多选"}, {u"不定项选择题", u"多选"},
        {u"多选", u"多选"},       {u"判断题", u"判断"},     {u"是非题", u"判断"},
        {u"判断", u"判断"},       {u"填空题", u"填空"},     {u"填空", u"填空"},
        {u"简答题", u"简答"},     {u"名词解释", u"简答"},   {u"名词解释题", u"简答"},
        {u"简答", u"简答"},       {u"计算题", u"简答"},     {u"问答题", u"其它"},
        {u"论述题", u"其它"},     {u"综合题", u"其它"},     {u"案例分析题", u"其它"},
        {u"分析题", u"其它"},     {u"程序阅读题", u"其它"}, {u"程序设计题", u"其它"},
        {u"阅读理解题", u"其它"}, {u"选择题", u"?"},
    };
    for (const Alias& a : aliases)
        if (name == QStringView(a.name)) return QString::fromUtf16(a.kind);
    return {};
}

QString judgeAnswer(const QString& raw) {
    // The case is folded so that "T", "True" and "FALSE" match the lowercase entries. An ASCII "x"
    // or "X" is in the wrong list, so it reads as 错.
    const QString a = raw.trimmed().toLower();
    static const QStringList right = {QStringLiteral("对"), QStringLiteral("√"), QStringLiteral("正确"),
                                      QStringLiteral("是"), QStringLiteral("t"), QStringLiteral("true"),
                                      QStringLiteral("✓"),  QStringLiteral("✔")};
    static const QStringList wrong = {QStringLiteral("错"), QStringLiteral("×"), QStringLiteral("错误"),
                                      QStringLiteral("否"), QStringLiteral("f"), QStringLiteral("false"),
                                      QStringLiteral("x"),  QStringLiteral("✗"), QStringLiteral("✘")};
    if (right.contains(a)) return QStringLiteral("对");
    if (wrong.contains(a)) return QStringLiteral("错");
    return {};
}

QString htmlOfText(const QString& text) {
    // Escaping comes before the replacement, so the inserted <br> tags are not escaped themselves.
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

namespace {

// The letters of a choice answer, separators dropped: "A、C" -> "AC"; nullopt when something else stands
// there.
std::optional<QString> answerLetters(const QString& answer) {
    // An empty answer, or one made only of separators, gives an empty string rather than nullopt.
    // Repeated letters are kept here and dropped later by the caller.
    QString letters;
    for (QChar c : answer) {
        if (c.isSpace() || QStringLiteral(",，、;；/").contains(c)) continue;
        // Full-width letters as the half-width ones.
        if (c.unicode() >= u'Ａ' && c.unicode() <= u'Ｚ') c = QChar(char16_t(u'A' + (c.unicode() - u'Ａ')));
        // Lowercase full-width letters go straight to uppercase ASCII: "ａ" becomes "A".
        if (c.unicode() >= u'ａ' && c.unicode() <= u'ｚ') c = QChar(char16_t(u'A' + (c.unicode() - u'ａ')));
        c = c.toUpper();
        // Any digit, Chinese character or other symbol makes the whole answer non-letters. For
        // example, "对" gives nullopt, and so does "A1".
        if (c < QLatin1Char('A') || c > QLatin1Char('Z')) return std::nullopt;
        letters += c;
    }
    return letters;
}

bool looksLikeBlank(const QString& stem) {
    // A blank is two or more ASCII underscores, one or more full-width underscores, or empty
    // parentheses of either width, with spaces allowed inside. A single "_" does not count.
    static const QRegularExpression blank(QStringLiteral("_{2,}|＿{1,}|（\\s*）|\\(\\s*\\)"));
    return blank.match(stem).hasMatch();
}

} // namespace

std::optional<CheckedQuestion> checkQuestion(const ImportedQuestion& q, ImportLog& log) {
    // An empty place falls back to the question's start. This is how an empty answerPlace gets
    // reported at q.place. Only the first failing check is logged for a question.
    auto fail = [&](const QString& place, const QString& reason) {
        log.add(q.file, place.isEmpty() ? q.place : place, reason);
        return std::nullopt;
    };
    if (q.stem.isEmpty()) return fail(q.place, kMsgNoStem);
    CheckedQuestion c;
    c.q = q;
    const QString answer = q.answer.trimmed();
    const std::optional<QString> letters = answerLetters(answer);
    // "?" is treated like an empty kind, so the question's shape decides the kind.
    c.kind = q.kind == QLatin1String("?") ? QString() : q.kind;
    if (c.kind.isEmpty()) {
        // Shape rules, in order. Options with answer "AC" give 多选. Options with any other answer
        // give 单选, and an answer like "对" then fails as not in the options. With no options, "√"
        // gives 判断. A stem with "（ ）" or "___" gives 填空. Anything else is 简答.
        if (!q.options.isEmpty())
            c.kind = letters && letters->size() > 1 ? QStringLiteral("多选") : QStringLiteral("单选");
        else if (!judgeAnswer(answer).isEmpty())
            c.kind = QStringLiteral("判断");
        else if (looksLikeBlank(q.stem.text))
            c.kind = QStringLiteral("填空");
        else
            c.kind = QStringLiteral("简答");
    }
    // When the kind came from "?", a written type such as "选择题" is replaced by the standard name
    // of the decided kind. Otherwise one type name would hold both 单选 and 多选.
    c.type = q.type.isEmpty() || q.kind == QLatin1String("?") ? standardTypeName(c.kind) : q.type;

    if (answer.isEmpty() && !q.answerOptional) return fail(q.place, kMsgNoAnswer);
    const bool choice = c.kind == QStringLiteral("单选") || c.kind == QStringLiteral("多选");
    if (choice) {
        const int n = int(q.options.size());
        if (n < 2) return fail(q.place, kMsgTooFewOptions);
        // The message quotes the raw answer, because there are no letters to quote.
        if (!letters || letters->isEmpty()) return fail(q.answerPlace, msgAnswerNotInOptions(answer, n));
        QString outside, inside;
        for (QChar l : *letters) {
            // Letters past the last option are collected: with 4 options, "AE" fails with "答案 E
            // 不在选项 A–D 中". Repeated letters that fall inside the options are dropped, so "AA"
            // passes as "A".
            if (l.unicode() - u'A' >= n)
                outside += l;
            else if (!inside.contains(l))
                inside += l;
        }
        if (!outside.isEmpty()) return fail(q.answerPlace, msgAnswerNotInOptions(outside, n));
        // Sorting stores "CA" as "AC", in option order.
        std::sort(inside.begin(), inside.end());
        // An inferred 单选 never has more than one letter, so this check only catches questions
        // whose source declared 单选.
        if (c.kind == QStringLiteral("单选") && inside.size() > 1) return fail(q.answerPlace, kMsgOneLetter);
        c.answer = inside;
    } else if (c.kind == QStringLiteral("判断")) {
        c.answer = judgeAnswer(answer);
        // Written as a choice between two options 对 and 错.
        if (c.answer.isEmpty() && q.options.size() == 2 && letters && letters->size() == 1)
            c.answer = judgeAnswer(q.options[letters->at(0).unicode() == u'A' ? 0 : 1].text);
        if (c.answer.isEmpty()) return fail(q.answerPlace, kMsgJudgeAnswer);
    } else {
        c.answer = answer;
    }

    const QString d = q.difficulty.trimmed();
    if (!d.isEmpty()) {
        static const QList<QPair<QString, QString>> words = {
            {QStringLiteral("很难"), QStringLiteral("很难")}, {QStringLiteral("难"), QStringLiteral("难")},
            {QStringLiteral("较难"), QStringLiteral("难")},   {QStringLiteral("中"), QStringLiteral("中")},
            {QStringLiteral("中等"), QStringLiteral("中")},   {QStringLiteral("一般"), QStringLiteral("中")},
            {QStringLiteral("易"), QStringLiteral("易")},     {QStringLiteral("容易"), QStringLiteral("易")},
            {QStringLiteral("较易"), QStringLiteral("易")},   {QStringLiteral("简单"), QStringLiteral("易")}};
        bool found = false;
        // The words are distinct, so at most one of them matches even though the loop never stops
        // early.
        for (const auto& [word, level] : words)
            if (d == word) {
                c.difficulty = level;
                found = true;
            }
        bool isNumber = false;
        const double v = d.toDouble(&isNumber);
        if (found) {
            // Each word level gets a fixed coefficient: 易 0.3, 中 0.5, 难 0.7, 很难 0.9.
            c.coefficient = c.difficulty == QStringLiteral("易")   ? 0.3
                            : c.difficulty == QStringLiteral("中") ? 0.5
                            : c.difficulty == QStringLiteral("难") ? 0.7
                                                                   : 0.9;
        } else if (isNumber && v >= 0.1 - 1e-9 && v <= 0.9 + 1e-9) {
            // A coefficient is accepted from 0.1 to 0.9, with a tiny tolerance, and is rounded to
            // two places. The level follows from it: "0.45" gives 0.45 and 中, "0.85" gives 很难, and
            // "1" fails.
            c.coefficient = std::round(v * 100) / 100;
            c.difficulty = v < 0.4   ? QStringLiteral("易")
                           : v < 0.6 ? QStringLiteral("中")
                           : v < 0.8 ? QStringLiteral("难")
                                     : QStringLiteral("很难");
        } else {
            return fail(q.place, kMsgBadDifficulty);
        }
    }
    if (!q.score.trimmed().isEmpty()) {
        QString s = q.score.trimmed();
        // Every "分" is removed, so "5分" becomes 5. The score must be finite and lie between 0 and
        // 100000, so "-1", "inf" and "abc" all fail.
        s.remove(QStringLiteral("分"));
        bool ok = false;
        c.score = s.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(c.score) || c.score < 0 || c.score > 100000)
            return fail(q.place, kMsgBadScore);
    }
    return c;
}

} // namespace sj::authoring
