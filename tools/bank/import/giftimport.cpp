// SPDX-License-Identifier: GPL-3.0-or-later
#include "bank/import/giftimport.h"

#include "paper/plaintext.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace sj::authoring {

namespace {

// Index of the first `what` at or after `from` that no backslash escapes; -1 when none.
qsizetype findUnescaped(const QString& s, const QString& what, qsizetype from = 0) {
    // A backslash skips the character after it, so in "a\=b=c" a search for "=" returns 4, not 2.
    for (qsizetype i = from; i + what.size() <= s.size(); ++i) {
        if (s[i] == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (QStringView(s).mid(i, what.size()) == what) return i;
    }
    return -1;
}

// "\n" becomes a newline and any other escaped character is kept as itself ("\{" → "{"); a
// trailing lone backslash stays. The result is trimmed.
QString unescape(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) {
            const QChar c = s[++i];
            out += c == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : c;
            continue;
        }
        out += s[i];
    }
    return out.trimmed();
}

// Removes a "#feedback" from an answer; the answer alone is returned.
QString withoutFeedback(const QString& s) {
    // "Paris#Well done" gives "Paris"; an escaped "\#" is not a feedback mark.
    const qsizetype hash = findUnescaped(s, QStringLiteral("#"));
    return hash < 0 ? s : s.left(hash);
}

struct Choice {
    bool right = false;
    QString text;
};

// Splits GIFT text into blocks at blank lines and $CATEGORY lines, skipping // comment lines, and
// turns each block into one imported question filed under the latest category.
class GiftReader {
public:
    GiftReader(const QString& file, ImportLog& log) : file_(file), log_(log) {}

    QList<ImportedQuestion> read(const QString& text) {
        const QStringList lines = text.split(QLatin1Char('\n'));
        QStringList block;
        int start = 0;
        // Runs one step past the end with an empty line, so the last block is flushed.
        for (int i = 0; i <= lines.size(); ++i) {
            const QString line = i < lines.size() ? lines[i] : QString();
            const QString t = line.trimmed();
            // A comment line neither ends a block nor joins it.
            if (t.startsWith(QStringLiteral("//"))) continue;
            if (t.startsWith(QStringLiteral("$CATEGORY:"))) {
                flush(block, start);
                category(t.mid(10));
                continue;
            }
            if (t.isEmpty()) {
                flush(block, start);
                continue;
            }
            // start is the 1-based line of the block's first line, used as its place.
            if (block.isEmpty()) start = i + 1;
            block << line;
        }
        // Moves the results out, so a reader serves a single read.
        return std::move(out_);
    }

private:
    QString place(int line) const { return QStringLiteral("第%1行").arg(line); }

    // "$course$/top/Algebra/Linear" gives the chapter path Algebra, Linear.
    void category(const QString& path) {
        chapter_.clear();
        for (const QString& part : path.trimmed().split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            const QString p = part.trimmed();
            // The platform's own roots name no chapter.
            if (p.startsWith(QLatin1Char('$')) || p == QLatin1String("top")) continue;
            chapter_ << p;
        }
    }

    void flush(QStringList& block, int start) {
        if (block.isEmpty()) return;
        QString text = block.join(QLatin1Char('\n'));
        block.clear();
        question(text, start);
    }

    // Drops a "::title::", reads an optional [format] tag, splits the text at the first unescaped
    // braces, takes "####" general feedback as the explanation, then classifies the question by
    // the answer body. Problems are logged and the question is skipped.
    void question(QString text, int line) {
        ImportedQuestion q;
        q.file = file_;
        q.place = place(line);
        q.chapter = chapter_;
        text = text.trimmed();
        if (text.startsWith(QStringLiteral("::"))) {
            const qsizetype end = findUnescaped(text, QStringLiteral("::"), 2);
            // Without a closing "::" the text is kept as it is.
            if (end > 0) text = text.mid(end + 2).trimmed();
        }
        bool html = false;
        static const QRegularExpression format(QStringLiteral("^\\[(html|moodle|plain|markdown)\\]"));
        if (const QRegularExpressionMatch m = format.match(text); m.hasMatch()) {
            // Only [html] makes the stem HTML; the other tags are dropped and the text is kept as
            // written.
            html = m.captured(1) == QLatin1String("html");
            text = text.mid(m.capturedEnd());
        }
        const qsizetype open = findUnescaped(text, QStringLiteral("{"));
        const qsizetype close = open < 0 ? -1 : findUnescaped(text, QStringLiteral("}"), open);
        // No "{" means a description, which is reported as unsupported.
        if (open < 0 || close < 0) {
            log_.add(file_, q.place,
                     open < 0 ? msgUnsupportedKind(QStringLiteral("说明（没有答案部分）"))
                              : QStringLiteral("答案部分缺少“}”"));
            return;
        }
        const QString before = unescape(text.left(open));
        const QString after = unescape(text.mid(close + 1));
        QString body = text.mid(open + 1, close - open - 1).trimmed();
        // General feedback: the explanation.
        if (const qsizetype fb = findUnescaped(body, QStringLiteral("####")); fb >= 0) {
            q.explanation.text = unescape(body.mid(fb + 4));
            body = body.left(fb).trimmed();
        }
        // Text after the answers: a missing-word question, the blank where the answers stood.
        const QString stem = after.isEmpty() ? before : before + QStringLiteral("（ ）") + after;
        q.stem.text = html ? htmlToText(stem.toUtf8()).trimmed() : stem;
        if (html) q.stem.html = stem;

        // Matches T, TRUE, F or FALSE in any case, optionally followed by "#feedback".
        static const QRegularExpression trueFalse(QStringLiteral("^(T|TRUE|F|FALSE)\\s*(#.*)?$"),
                                                  QRegularExpression::CaseInsensitiveOption |
                                                      QRegularExpression::DotMatchesEverythingOption);
        // An empty body "{}" is an essay: short answer, answer optional.
        if (body.isEmpty()) {
            q.kind = QStringLiteral("简答");
            q.answerOptional = true;
        } else if (body.startsWith(QLatin1Char('#'))) {
            q.kind = QStringLiteral("填空");
            // Numeric answers: "#=3.14:0.01=3:1" keeps the first "=" alternative "3.14:0.01", then
            // drops the tolerance to give "3.14"; "#%50%3" drops the weight to give "3".
            QString value = body.mid(1).trimmed();
            if (value.startsWith(QLatin1Char('='))) {
                const qsizetype next = findUnescaped(value, QStringLiteral("="), 1);
                value = value.mid(1, next < 0 ? -1 : next - 1);
            }
            value = unescape(withoutFeedback(value));
            static const QRegularExpression weight(QStringLiteral("^%[-\\d.]+%"));
            value.remove(weight);
            // "3.14:0.01": the value and its tolerance; the reader compares the text, so the value.
            if (const qsizetype colon = value.indexOf(QLatin1Char(':')); colon >= 0)
                value = value.left(colon);
            q.answer = value.trimmed();
        } else if (const QRegularExpressionMatch m = trueFalse.match(body); m.hasMatch()) {
            q.kind = QStringLiteral("判断");
            q.answer = m.captured(1).toUpper().startsWith(QLatin1Char('T')) ? QStringLiteral("对")
                                                                            : QStringLiteral("错");
        } else {
            QList<Choice> choices;
            bool anyWrong = false;
            qsizetype pos = 0;
            // Each option starts with = or ~ and runs to the next unescaped = or ~. Example
            // "=Paris ~London ~Rome" gives three options, A right.
            while (pos < body.size()) {
                const QChar marker = body[pos];
                if (marker != QLatin1Char('=') && marker != QLatin1Char('~')) {
                    log_.add(file_, q.place, QStringLiteral("答案部分应以 = 或 ~ 开始每个选项"));
                    return;
                }
                qsizetype next = body.size();
                for (const QString& m : {QStringLiteral("="), QStringLiteral("~")}) {
                    const qsizetype n = findUnescaped(body, m, pos + 1);
                    if (n >= 0 && n < next) next = n;
                }
                QString item = body.mid(pos + 1, next - pos - 1).trimmed();
                pos = next;
                // A matching pair drops the whole question.
                if (findUnescaped(item, QStringLiteral("->")) >= 0) {
                    log_.add(file_, q.place, msgUnsupportedKind(QStringLiteral("匹配题")));
                    return;
                }
                Choice c;
                c.right = marker == QLatin1Char('=');
                static const QRegularExpression weight(QStringLiteral("^%(-?[\\d.]+)%"));
                if (const QRegularExpressionMatch w = weight.match(item); w.hasMatch()) {
                    // A weight decides rightness over the marker: "~%50%B" is right, "=%-50%B" is
                    // not.
                    c.right = w.captured(1).toDouble() > 0;
                    item = item.mid(w.capturedEnd());
                }
                anyWrong = anyWrong || marker == QLatin1Char('~');
                c.text = unescape(withoutFeedback(item));
                choices.append(c);
            }
            // "{=Paris =paris}" becomes a fill-in with the first text "Paris"; later alternatives
            // are not kept.
            if (!anyWrong) {
                // Only right answers: a short answer; the reader grades one text.
                q.kind = QStringLiteral("填空");
                q.answer = choices.value(0).text;
            } else {
                QString letters;
                for (int i = 0; i < choices.size(); ++i) {
                    q.options.append({choices[i].text, {}});
                    // Letters follow option position: a right third option adds "C".
                    if (choices[i].right) letters += QChar(char16_t(u'A' + i));
                }
                // More than one right option makes a multiple choice, otherwise a single choice.
                q.kind = letters.size() > 1 ? QStringLiteral("多选") : QStringLiteral("单选");
                q.answer = letters;
            }
        }
        out_.append(q);
    }

    QString file_;
    ImportLog& log_;
    QStringList chapter_;
    QList<ImportedQuestion> out_;
};

} // namespace

QList<ImportedQuestion> importGiftText(const QString& text, const QString& file, ImportLog& log) {
    return GiftReader(file, log).read(text);
}

// Log entries name the file without its folder; an unreadable file logs once and yields no
// questions.
QList<ImportedQuestion> importGiftFile(const QString& path, ImportLog& log) {
    QFile f(path);
    const QString name = QFileInfo(path).fileName();
    if (!f.open(QIODevice::ReadOnly)) {
        log.add(name, QString(), QStringLiteral("无法读取文件（%1）").arg(f.errorString()));
        return {};
    }
    return importGiftText(decodeText(f.readAll()), name, log);
}

} // namespace sj::authoring
