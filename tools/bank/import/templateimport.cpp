// SPDX-License-Identifier: GPL-3.0-or-later
#include "bank/import/templateimport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace sj::authoring {

namespace {

// Stands for one picture inside a line's text, so offsets into text() count each picture as one
// character.
constexpr QChar kPictureChar(0xFFFC);

// Blanks at both ends, the full-width one included.
QString trimmed(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b].isSpace() || s[b] == QChar(0x3000)))
        ++b;
    while (e > b && (s[e - 1].isSpace() || s[e - 1] == QChar(0x3000)))
        --e;
    return s.mid(b, e - b);
}

// Index of the first character that is not blank.
int leadingBlanks(const QString& s) {
    // Uses the same blanks as trimmed. Adding this count to an offset within the trimmed text
    // gives the offset in the full line.
    int i = 0;
    while (i < s.size() && (s[i].isSpace() || s[i] == QChar(0x3000)))
        ++i;
    return i;
}

// Pieces of several lines joined with line breaks; HTML as soon as one piece has it.
class TextJoin {
public:
    // Every piece's HTML is kept, with plain pieces converted by htmlOfText, so if a later piece
    // turns out rich the earlier plain pieces are still in the joined HTML.
    void add(const ImportedText& t) {
        texts_ << t.text;
        htmls_ << (t.html.isEmpty() ? htmlOfText(t.text) : t.html);
        rich_ = rich_ || !t.html.isEmpty();
    }
    bool isEmpty() const { return texts_.isEmpty(); }
    // The text is joined with newlines. HTML is produced only when some piece had its own HTML,
    // and its pieces are joined with <br>.
    ImportedText result() const {
        ImportedText t;
        t.text = texts_.join(QLatin1Char('\n'));
        if (rich_) t.html = htmls_.join(QStringLiteral("<br>"));
        return t;
    }

private:
    QStringList texts_, htmls_;
    bool rich_ = false;
};

// Numeral characters accepted in chapter and type headings; they are inserted into regex character
// classes.
const QString kNumerals = QStringLiteral("一二三四五六七八九十百零〇两");

enum class Field { None, Answer, Explanation, Difficulty, Score, Type, Chapter };

struct FieldName {
    const char16_t* name;
    Field field;
};
const FieldName kFieldNames[] = {
    {u"答案", Field::Answer},          {u"正确答案", Field::Answer},  {u"参考答案", Field::Answer},
    {u"标准答案", Field::Answer},      {u"解析", Field::Explanation}, {u"答案解析", Field::Explanation},
    {u"试题解析", Field::Explanation}, {u"解答", Field::Explanation}, {u"分析", Field::Explanation},
    {u"注释", Field::Explanation},     {u"难度", Field::Difficulty},  {u"难度系数", Field::Difficulty},
    {u"分值", Field::Score},           {u"分数", Field::Score},       {u"题型", Field::Type},
    {u"章节", Field::Chapter},
};

// Exact match only; the name has already been cut out of the line by fieldRe.
Field fieldOf(const QString& name) {
    for (const FieldName& f : kFieldNames)
        if (name == QStringView(f.name)) return f.field;
    return Field::None;
}

// Parses a document line by line. Each line is tried as a field, a chapter heading, a type heading
// and a numbered question start, then as options or a continuation of the current part. The open
// question lives in q_, stem_, explanation_, optionParts_ and usedPictures_ until closeQuestion
// moves it to out_. chapter_, kind_ and type_ carry over to the questions that follow. pictures_
// is a reference and must outlive the parser.
class Parser {
public:
    Parser(const QString& file, const QString& unit, const QList<ImportedPicture>& pictures, ImportLog& log)
        : file_(file), unit_(unit), pictures_(pictures), log_(log) {}

    void line(const TemplateLine& l) {
        // startQuestion and collectPictures read line_, so each line must stay alive while it is
        // being handled.
        line_ = &l;
        const QString text = l.text();
        const QString t = trimmed(text);
        if (t.isEmpty()) return;
        const int lead = leadingBlanks(text);

        QRegularExpressionMatch m;
        // "答案：B", "【解析】……"
        static const QRegularExpression fieldRe(
            QStringLiteral("^(?:【([^】]{2,4})】|\\[([^\\]]{2,4})\\]|([^\\s:：【\\[]{2,4})\\s*[:：])\\s*"));
        // Three forms: 【name】, [name], or a name followed by a colon, each with a name of 2 to 4
        // characters. Only one group captures, so joining all three gives the name. Example:
        // "【解析】因为…" gives 解析. A name not in the table, such as "注意：", falls through to the later
        // tests.
        m = fieldRe.match(t);
        if (m.hasMatch()) {
            const QString name = m.captured(1) + m.captured(2) + m.captured(3);
            const Field f = fieldOf(name);
            if (f != Field::None) {
                // Adding lead to capturedEnd turns the offset within the trimmed text back into an
                // offset within the line.
                this->field(f, l, lead + int(m.capturedEnd()));
                return;
            }
        }
        if (chapterHeading(t)) return;
        if (typeHeading(t)) return;
        // "12." "12、" "12．" "12)" "（12）"; "3.14" is no number of a question.
        static const QRegularExpression numberRe(
            QStringLiteral("^(?:(\\d{1,5})\\s*[.．、)）](?!\\d)|[（(](\\d{1,5})[)）])\\s*"));
        // The (?!\d) lookahead rejects "3.14", because "3." is followed by a digit. "（12）题干"
        // captures 12 through the second group.
        m = numberRe.match(t);
        if (m.hasMatch()) {
            startQuestion(m.captured(1) + m.captured(2));
            stem_.add(l.slice(lead + int(m.capturedEnd()), int(text.size()), pictures_));
            part_ = Part::Stem;
            return;
        }
        // Lines before the first question, or after a heading has closed one, are ignored without
        // a log entry.
        if (!open_) return; // a title or a note outside the questions
        collectPictures(l);
        // Options are looked for only in the stem or options part, so "A." inside an answer or
        // explanation stays plain text.
        if ((part_ == Part::Stem || part_ == Part::Options) && options(l, t, lead)) return;
        const ImportedText rest = l.slice(lead, int(text.size()), pictures_);
        switch (part_) {
        case Part::Stem:
            stem_.add(rest);
            break;
        case Part::Options:
            if (!optionParts_.isEmpty()) optionParts_.last().add(rest);
            break;
        case Part::Answer:
            // Each continuation line is added to the answer after a newline.
            q_.answer += QLatin1Char('\n') + rest.text;
            break;
        case Part::Explanation:
            explanation_.add(rest);
            break;
        }
    }

    // Closes any open question, then moves out_, so finish is called once.
    QList<ImportedQuestion> finish() {
        closeQuestion();
        return std::move(out_);
    }

private:
    enum class Part { Stem, Options, Answer, Explanation };

    QString place(int number) const { return QStringLiteral("第%1%2").arg(number).arg(unit_); }

    // Lines longer than 40 characters, or ending in a full stop or question mark, are never
    // headings. The spaced form needs a blank or the line's end after the marker character: "第一章
    // 集合" matches. "第一章集合" fails that check and goes to the tight form, which accepts it only when
    // no comma, full stop or colon follows. The marker 节 makes it a section.
    bool chapterHeading(const QString& t) {
        // "第一章 集合" (a chapter), "第二节 函数" (a section under it); short, and no sentence.
        static const QRegularExpression re(
            QStringLiteral("^第[%1\\d]{1,4}\\s*([章篇编部节])(?![^\\s　])").arg(kNumerals));
        if (t.size() > 40 || t.endsWith(QStringLiteral("。")) || t.endsWith(QStringLiteral("？")) ||
            t.endsWith(QLatin1Char('?')))
            return false;
        const QRegularExpressionMatch m = re.match(t);
        if (!m.hasMatch()) {
            // "第一章集合" without a blank: a heading when nothing but the title follows.
            static const QRegularExpression tight(
                QStringLiteral("^第[%1\\d]{1,4}([章篇编部节])[^，,。：:]*$").arg(kNumerals));
            const QRegularExpressionMatch mt = tight.match(t);
            if (!mt.hasMatch()) return false;
            setChapter(t, mt.captured(1) == QStringLiteral("节"));
            return true;
        }
        setChapter(t, m.captured(1) == QStringLiteral("节"));
        return true;
    }

    // Closes the open question first, so that question keeps its old chapter. A section replaces
    // any earlier section under the first entry: ["第一章", "第一节"] plus "第二节" gives ["第一章", "第二节"]. A
    // chapter, or a section with no chapter before it, starts a one-entry path.
    void setChapter(const QString& t, bool section) {
        closeQuestion();
        if (section && !chapter_.isEmpty())
            chapter_ = {chapter_.first(), t};
        else
            chapter_ = {t};
    }

    bool typeHeading(const QString& t) {
        // "一、单项选择题（每题2分，共20分）", "判断题：", "三. 程序阅读题"
        static const QRegularExpression re(QStringLiteral("^(?:([%1]{1,3})\\s*[、.．]\\s*)?([^\\s（(：:、.．]"
                                                          "{2,10}?)\\s*(?:[（(][^）)]*[）)])?\\s*[:：]?$")
                                               .arg(kNumerals));
        // The whole line must be an optional numeral prefix, a name of 2 to 10 characters, an
        // optional note in parentheses and an optional colon. "一、单项选择题（每题2分，共20分）" gives the name
        // 单项选择题.
        const QRegularExpressionMatch m = re.match(t);
        if (!m.hasMatch()) return false;
        const QString name = m.captured(2);
        QString kind = kindOfTypeName(name);
        if (kind.isEmpty()) {
            // An unknown name counts as a heading only when it has a numeral prefix and ends in 题;
            // it then becomes 其它.
            if (m.captured(1).isEmpty() || !name.endsWith(QStringLiteral("题"))) return false;
            kind = QStringLiteral("其它");
        }
        // The heading closes the open question and sets the kind and type for the questions that
        // follow.
        closeQuestion();
        kind_ = kind;
        type_ = kind == QLatin1String("?") ? QString() : name;
        return true;
    }

    void startQuestion(const QString& number) {
        // Kind, type and chapter are copied from the current headings, so a later heading does not
        // change questions already started.
        closeQuestion();
        open_ = true;
        q_ = ImportedQuestion();
        q_.file = file_;
        q_.place = place(line_->number);
        // Kept so the answer's place can cite it as well, as in 第12行（第3题）.
        number_ = number.isEmpty() ? QString() : QStringLiteral("（第%1题）").arg(number);
        q_.place += number_;
        q_.chapter = chapter_;
        q_.kind = kind_;
        q_.type = type_;
        stem_ = TextJoin();
        explanation_ = TextJoin();
        optionParts_.clear();
        usedPictures_.clear();
        collectPictures(*line_);
    }

    // Picture indexes are recorded in first-seen order, each once per question.
    void collectPictures(const TemplateLine& l) {
        for (const LineSegment& s : l.segments)
            if (s.picture >= 0 && !usedPictures_.contains(s.picture)) usedPictures_.append(s.picture);
    }

    void closeQuestion() {
        // Does nothing when no question is open, so headings and finish can call it freely.
        if (!open_) return;
        open_ = false;
        q_.stem = stem_.result();
        for (const TextJoin& o : optionParts_)
            q_.options.append(o.result());
        q_.explanation = explanation_.result();
        for (int p : usedPictures_)
            q_.pictures.append(pictures_[p]);
        out_.append(std::move(q_));
    }

    void field(Field f, const TemplateLine& l, int from) {
        const QString text = l.text();
        // The value runs from just after the field name to the end of the line.
        const ImportedText value = l.slice(from, int(text.size()), pictures_);
        // A chapter field works even outside a question. It closes the open question so that
        // question keeps its old chapter, and it splits the path on slashes the way the sheet
        // importer does.
        if (f == Field::Chapter) {
            closeQuestion();
            chapter_.clear();
            for (const QString& part :
                 trimmed(value.text)
                     .split(QRegularExpression(QStringLiteral("\\s*[/／]\\s*")), Qt::SkipEmptyParts))
                chapter_ << part;
            return;
        }
        if (!open_) {
            // A field without its question: say so rather than drop it.
            log_.add(file_, place(l.number),
                     QStringLiteral("“%1”不属于任何试题").arg(trimmed(text).left(20)));
            return;
        }
        collectPictures(l);
        switch (f) {
        case Field::Answer:
            q_.answer = value.text;
            // Records the answer's own line next to the question's number.
            q_.answerPlace = place(l.number) + number_;
            part_ = Part::Answer;
            break;
        case Field::Explanation:
            explanation_.add(value);
            part_ = Part::Explanation;
            break;
        // Difficulty and score leave part_ as it was, so the lines that follow keep extending the
        // earlier part.
        case Field::Difficulty:
            q_.difficulty = trimmed(value.text);
            break;
        case Field::Score:
            q_.score = trimmed(value.text);
            break;
        case Field::Type: {
            const QString kind = kindOfTypeName(trimmed(value.text));
            if (kind.isEmpty()) {
                log_.add(file_, place(l.number), msgUnsupportedKind(trimmed(value.text)));
            } else {
                q_.kind = kind;
                q_.type = kind == QLatin1String("?") ? QString() : trimmed(value.text);
                if (q_.type.size() <= 2) q_.type.clear(); // "单选" names the kind, not a type
            }
            break;
        }
        case Field::None:
        case Field::Chapter:
            break;
        }
    }

    // Option lines: "A. 甲", "（B）乙", or several on one line "A. 甲  B. 乙  C. 丙".
    // `t` is the line without its blanks, which start at `lead` in the line.
    bool options(const TemplateLine& l, const QString& t, int lead) {
        // A marker sits at the line's start or after a blank: an optional parenthesis, a letter
        // from A to H in half or full width, then a separator. Letters continue from the options
        // already collected, so "C." is accepted when two options exist. If the first marker is
        // not at the start or has the wrong letter, the line is not options. Later out-of-order
        // markers stay inside the option before them.
        static const QRegularExpression optRe(
            QStringLiteral("(?:^|(?<=\\s))[（(]?([A-HＡ-Ｈ])\\s*[.．、:：)）]\\s*"));
        QList<QPair<int, int>> starts; // (start of the marker, start of the option text)
        QChar expected = QChar(char16_t(u'A' + optionParts_.size()));
        for (auto it = optRe.globalMatch(t); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            QChar letter = m.captured(1).at(0);
            // Full-width Ａ to Ｈ map to A to H by their offset from Ａ.
            if (letter.unicode() >= u'Ａ') letter = QChar(char16_t(u'A' + (letter.unicode() - u'Ａ')));
            if (starts.isEmpty() && (m.capturedStart() != 0 || letter != expected)) break;
            if (letter != expected) continue;
            starts.append({lead + int(m.capturedStart()), lead + int(m.capturedEnd())});
            expected = QChar(char16_t(expected.unicode() + 1));
        }
        if (starts.isEmpty()) return false;
        collectPictures(l);
        for (int i = 0; i < starts.size(); ++i) {
            // Each option ends where the next marker begins; the last one ends at the end of the
            // trimmed text. Example: "A. 甲  B. 乙" gives starts (0,3) and (6,9), so A is "甲" once
            // trimmed and B is "乙".
            const int end = i + 1 < starts.size() ? starts[i + 1].first : lead + int(t.size());
            TextJoin option;
            ImportedText piece = l.slice(starts[i].second, end, pictures_);
            piece.text = trimmed(piece.text);
            option.add(piece);
            optionParts_.append(option);
        }
        part_ = Part::Options;
        return true;
    }

    QString file_;
    QString unit_;
    const QList<ImportedPicture>& pictures_;
    ImportLog& log_;
    const TemplateLine* line_ = nullptr;

    QStringList chapter_;
    QString kind_, type_;
    QString number_; // "（第3题）" of the open question, or empty
    bool open_ = false;
    Part part_ = Part::Stem;
    ImportedQuestion q_;
    TextJoin stem_, explanation_;
    QList<TextJoin> optionParts_;
    QList<int> usedPictures_;
    QList<ImportedQuestion> out_;
};

} // namespace

// Picture segments add their placeholder character, so offsets match those used by slice.
QString TemplateLine::text() const {
    QString t;
    for (const LineSegment& s : segments)
        t += s.text;
    return t;
}

// from and to are offsets into text(). Each segment is clipped to that range. A picture segment
// adds only an <img> to the HTML and nothing to the text. HTML is produced only when a picture or
// a styled segment falls in the range.
ImportedText TemplateLine::slice(int from, int to, const QList<ImportedPicture>& pictures) const {
    ImportedText out;
    QString html;
    bool rich = false;
    int pos = 0;
    for (const LineSegment& s : segments) {
        const int b = qMax(from, pos), e = qMin(to, pos + int(s.text.size()));
        pos += int(s.text.size());
        if (b >= e) continue;
        if (s.picture >= 0) {
            // An index out of range gives a default picture, and so an empty name.
            html += QStringLiteral("<img src=\"%1\">").arg(pictures.value(s.picture).name.toHtmlEscaped());
            rich = true;
            continue;
        }
        // The segment started at pos minus its size. Example: segments "ab" and "cdef" with
        // slice(3,5): the second segment starts at 2, so mid(1,2) gives "de".
        const QString piece = s.text.mid(b - (pos - int(s.text.size())), e - b);
        out.text += piece;
        QString h = htmlOfText(piece);
        if (s.style) {
            rich = true;
            // Tags wrap in the order b, i, u, sup, sub, so a bold italic segment becomes
            // <i><b>…</b></i>.
            if (s.style & LineSegment::Bold) h = QStringLiteral("<b>%1</b>").arg(h);
            if (s.style & LineSegment::Italic) h = QStringLiteral("<i>%1</i>").arg(h);
            if (s.style & LineSegment::Underline) h = QStringLiteral("<u>%1</u>").arg(h);
            if (s.style & LineSegment::Superscript) h = QStringLiteral("<sup>%1</sup>").arg(h);
            if (s.style & LineSegment::Subscript) h = QStringLiteral("<sub>%1</sub>").arg(h);
        }
        html += h;
    }
    if (rich) out.html = html.trimmed();
    out.text = trimmed(out.text);
    return out;
}

// Lines are fed in order; unit names the kind of line in every reported place.
QList<ImportedQuestion> parseTemplate(const QList<TemplateLine>& lines, const QString& file,
                                      const QString& unit, const QList<ImportedPicture>& pictures,
                                      ImportLog& log) {
    Parser p(file, unit, pictures, log);
    for (const TemplateLine& l : lines)
        p.line(l);
    return p.finish();
}

// Decodes the bytes and splits them on '\n', one TemplateLine per row numbered from 1. Markers
// such as [图片：name], [图:name] or <img src=…> become picture segments resolved against folder. Each
// resolved path gets one index, reused on every mention.
QList<ImportedQuestion> importTextBytes(const QByteArray& bytes, const QString& file, const QString& folder,
                                        ImportLog& log) {
    const QString text = decodeText(bytes);
    QList<TemplateLine> lines;
    QList<ImportedPicture> pictures;
    QHash<QString, int> pictureIndex;
    static const QRegularExpression pictureRe(QStringLiteral(
        "\\[(?:图片|图)[:：]\\s*([^\\]]+?)\\s*\\]|<img\\s[^>]*src\\s*=\\s*[\"']?([^\"'>\\s]+)[^>]*>"));
    int number = 0;
    for (const QStringView row : QStringView(text).split(QLatin1Char('\n'))) {
        TemplateLine l;
        l.number = ++number;
        const QString s = row.toString();
        // A row with neither '[' nor '<' cannot hold a marker and becomes a single text segment.
        if (!s.contains(QLatin1Char('[')) && !s.contains(QLatin1Char('<'))) {
            l.segments.append({s, 0, -1});
            lines.append(std::move(l));
            continue;
        }
        int pos = 0;
        for (auto it = pictureRe.globalMatch(s); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedStart() > pos) l.segments.append({s.mid(pos, m.capturedStart() - pos), 0, -1});
            pos = int(m.capturedEnd());
            const QString name = m.captured(1) + m.captured(2);
            const QString path = QDir(folder).absoluteFilePath(name);
            // A missing file is logged and its marker is dropped entirely, text included, since
            // pos has already moved past it.
            if (!QFileInfo(path).isFile()) {
                log.add(file, QStringLiteral("第%1行").arg(l.number), msgNoPicture(name));
                continue;
            }
            int index = pictureIndex.value(path, -1);
            if (index < 0) {
                index = int(pictures.size());
                pictures.append({QFileInfo(name).fileName(), path});
                pictureIndex.insert(path, index);
            }
            l.segments.append({QString(kPictureChar), 0, index});
        }
        if (pos < s.size()) l.segments.append({s.mid(pos), 0, -1});
        lines.append(std::move(l));
    }
    return parseTemplate(lines, file, QStringLiteral("行"), pictures, log);
}

// Pictures are resolved against the folder that holds the text file.
QList<ImportedQuestion> importTextFile(const QString& path, ImportLog& log) {
    QFile f(path);
    const QString name = QFileInfo(path).fileName();
    if (!f.open(QIODevice::ReadOnly)) {
        log.add(name, QString(), QStringLiteral("无法读取文件（%1）").arg(f.errorString()));
        return {};
    }
    return importTextBytes(f.readAll(), name, QFileInfo(path).absolutePath(), log);
}

} // namespace sj::authoring
