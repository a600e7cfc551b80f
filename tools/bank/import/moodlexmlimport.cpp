// SPDX-License-Identifier: GPL-3.0-or-later
#include "bank/import/moodlexmlimport.h"

#include "paper/plaintext.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace sj::authoring {

namespace {

// Holds one <answer> element. `fraction` is read from the answer's fraction attribute, and take
// counts any value above zero as a right answer: 100 and 50 both count, while 0 and negative
// values do not.
struct Answer {
    double fraction = 0;
    QString text;
};

// One <question> element as read, before it becomes a question.
struct XmlQuestion {
    // Read from the type attribute, this picks the question's kind in take. The value "category"
    // marks an entry that carries no question and only sets the chapter path.
    QString type;
    // The reader's line number at the <question> start tag, used to build the place reported for
    // this question.
    int line = 0;
    QString text;                            // questiontext/text (HTML unless format says otherwise)
    QString format;                          // questiontext's format
    QString feedback;                        // generalfeedback/text
    QString category;                        // category/text
    QString grade;                           // defaultgrade
    QString graderInfo;                      // essay: graderinfo/text
    QList<QPair<QString, QByteArray>> files; // questiontext's <file name=...> in base64
    QList<Answer> answers;
};

// read walks the document, readQuestion fills one XmlQuestion for each <question>, and take turns
// it into an ImportedQuestion in out_. chapter_ carries the latest category forward, so the order
// of entries in the file decides which chapter each question gets.
class XmlReader {
public:
    XmlReader(const QString& file, ImportLog& log) : file_(file), log_(log) {}

    // Scans start elements at any depth. readQuestion consumes everything inside a question, so
    // this loop only meets the next <question>. A question is taken only while the reader has no
    // error, so one cut off by bad XML is dropped, and the error is logged once, after the loop,
    // with the line where reading stopped.
    QList<ImportedQuestion> read(const QByteArray& bytes) {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == QLatin1String("question")) {
                XmlQuestion q;
                q.type = xml.attributes().value(QStringLiteral("type")).toString();
                q.line = int(xml.lineNumber());
                readQuestion(xml, q);
                if (!xml.hasError()) take(q);
            }
        }
        if (xml.hasError())
            log_.add(file_, QStringLiteral("第%1行").arg(xml.lineNumber()),
                     QStringLiteral("XML 无法读取（%1）").arg(xml.errorString()));
        // out_ is moved out, so each reader is read once.
        return std::move(out_);
    }

private:
    // The <text> of the element the reader stands on; <file> children are collected when `files` is given.
    static QString textOf(QXmlStreamReader& xml, QList<QPair<QString, QByteArray>>* files = nullptr) {
        QString text;
        // readNextStartElement returns false at the end tag of the element the reader stands on,
        // so this loop consumes that whole element. If there are several <text> children, the last
        // one wins.
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("text")) {
                text = xml.readElementText();
            } else if (files && xml.name() == QLatin1String("file")) {
                const QString name = xml.attributes().value(QStringLiteral("name")).toString();
                // The name is kept as written; take later uses only its file-name part.
                files->append({name, QByteArray::fromBase64(xml.readElementText().toLatin1())});
            } else {
                // Skipping unknown children keeps the reader aligned for the next
                // readNextStartElement.
                xml.skipCurrentElement();
            }
        }
        return text;
    }

    // Consumes the children of <question> up to its end tag. A repeated child overwrites the
    // earlier one, except <answer>, which appends in document order; that order gives multichoice
    // options their letters.
    static void readQuestion(QXmlStreamReader& xml, XmlQuestion& q) {
        while (xml.readNextStartElement()) {
            const QStringView n = xml.name();
            if (n == QLatin1String("questiontext")) {
                q.format = xml.attributes().value(QStringLiteral("format")).toString();
                q.text = textOf(xml, &q.files);
            } else if (n == QLatin1String("generalfeedback")) {
                q.feedback = textOf(xml);
            } else if (n == QLatin1String("category")) {
                q.category = textOf(xml);
            } else if (n == QLatin1String("graderinfo")) {
                q.graderInfo = textOf(xml);
            } else if (n == QLatin1String("defaultgrade")) {
                // defaultgrade holds its value directly rather than inside a <text> child.
                q.grade = xml.readElementText();
            } else if (n == QLatin1String("answer")) {
                Answer a;
                a.fraction = xml.attributes().value(QStringLiteral("fraction")).toDouble();
                a.text = textOf(xml);
                q.answers.append(a);
            } else {
                xml.skipCurrentElement();
            }
        }
    }

    // Used for answers, feedback and grader info whatever the question's format; only the stem
    // honours a non-HTML format.
    static QString plain(const QString& html) { return htmlToText(html.toUtf8()).trimmed(); }

    void take(const XmlQuestion& x) {
        const QString place = QStringLiteral("第%1行").arg(x.line);
        // A category entry replaces the chapter path for all following questions. Example:
        // "$course$/top/Algebra/ Linear " splits into "$course$", "top", "Algebra" and " Linear ".
        // The first two are skipped, which leaves the chapter ["Algebra", "Linear"].
        if (x.type == QLatin1String("category")) {
            chapter_.clear();
            for (const QString& part : x.category.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                const QString p = part.trimmed();
                if (p.startsWith(QLatin1Char('$')) || p == QLatin1String("top")) continue;
                chapter_ << p;
            }
            return;
        }
        ImportedQuestion q;
        q.file = file_;
        q.place = place;
        q.chapter = chapter_;
        // A questiontext with no format attribute is treated as HTML.
        const bool html = x.format.isEmpty() || x.format == QLatin1String("html");
        QString text = x.text;
        text.replace(QStringLiteral("@@PLUGINFILE@@/"), QString());
        q.stem.text = html ? plain(text) : text.trimmed();
        // The HTML form is kept only when there is markup or an embedded file to show. A stem that
        // has neither keeps just its plain text.
        if (html && (text.contains(QLatin1Char('<')) || !x.files.isEmpty())) q.stem.html = text.trimmed();
        if (!x.files.isEmpty()) {
            // Each question with files gets its own scratch folder. Each file is written under its
            // bare file name, so two files in one question that share a base name end up as one
            // file, holding the later one.
            const QString folder = log_.newScratchFolder();
            for (const auto& [name, bytes] : x.files) {
                const QString path = folder + QLatin1Char('/') + QFileInfo(name).fileName();
                QFile f(path);
                // A failed open or short write throws SourceError and ends the whole import,
                // rather than being logged.
                if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                    throw SourceError(QStringLiteral("%1: cannot write").arg(path).toStdString());
                q.pictures.append({QFileInfo(name).fileName(), path});
            }
        }
        q.explanation.text = plain(x.feedback);
        q.score = x.grade;
        // right holds the answers with a positive fraction, in document order.
        QList<Answer> right;
        for (const Answer& a : x.answers)
            if (a.fraction > 0) right.append(a);
        if (x.type == QLatin1String("multichoice")) {
            QString letters;
            // Letters follow answer order, with the first <answer> as A. Example: fractions 0, 50,
            // 0, 50 give options A to D, answer "BD" and kind 多选. With no positive fraction the
            // answer is empty and the kind is 单选.
            for (int i = 0; i < x.answers.size(); ++i) {
                q.options.append({plain(x.answers[i].text), {}});
                if (x.answers[i].fraction > 0) letters += QChar(char16_t(u'A' + i));
            }
            q.kind = letters.size() > 1 ? QStringLiteral("多选") : QStringLiteral("单选");
            q.answer = letters;
        } else if (x.type == QLatin1String("truefalse")) {
            q.kind = QStringLiteral("判断");
            // judgeAnswer reads the first right answer's text. When it gives nothing back, the
            // plain text itself is kept so the answer is not lost.
            q.answer = right.isEmpty() ? QString() : judgeAnswer(plain(right.first().text));
            if (q.answer.isEmpty() && !right.isEmpty()) q.answer = plain(right.first().text);
        } else if (x.type == QLatin1String("shortanswer") || x.type == QLatin1String("numerical")) {
            q.kind = QStringLiteral("填空");
            // The reader grades one text: the best answer.
            const Answer* best = nullptr;
            // Only a strictly greater fraction replaces best, so among equal fractions the first
            // answer stays.
            for (const Answer& a : right)
                if (!best || a.fraction > best->fraction) best = &a;
            q.answer = best ? plain(best->text) : QString();
        } else if (x.type == QLatin1String("essay")) {
            q.kind = QStringLiteral("简答");
            q.answer = plain(x.graderInfo);
            q.answerOptional = true;
        } else {
            // The question is logged with its line and left out of the output.
            log_.add(file_, place, msgUnsupportedKind(x.type));
            return;
        }
        out_.append(q);
    }

    QString file_;
    ImportLog& log_;
    QStringList chapter_;
    QList<ImportedQuestion> out_;
};

} // namespace

// Log entries use the bare file name. A file that cannot be opened gives one log entry and no
// questions.
QList<ImportedQuestion> importMoodleXmlFile(const QString& path, ImportLog& log) {
    QFile f(path);
    const QString name = QFileInfo(path).fileName();
    if (!f.open(QIODevice::ReadOnly)) {
        log.add(name, QString(), QStringLiteral("无法读取文件（%1）").arg(f.errorString()));
        return {};
    }
    return XmlReader(name, log).read(f.readAll());
}

} // namespace sj::authoring
