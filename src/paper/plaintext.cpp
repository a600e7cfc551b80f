// SPDX-License-Identifier: GPL-3.0-or-later
#include "paper/plaintext.h"

#include "base/gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <vector>

namespace sj {

namespace {

// Destinations whose text is not part of the document's visible text.
const QSet<QByteArray>& skippedDestinations() {
    // A group whose first control word is one of these is skipped whole, nested groups included,
    // because each group starts from a copy of its parent's state.
    static const QSet<QByteArray> set = {"fonttbl",
                                         "colortbl",
                                         "stylesheet",
                                         "info",
                                         "pict",
                                         "object",
                                         "header",
                                         "headerl",
                                         "headerr",
                                         "headerf",
                                         "footer",
                                         "footerl",
                                         "footerr",
                                         "footerf",
                                         "footnote",
                                         "fldinst",
                                         "themedata",
                                         "colorschememapping",
                                         "latentstyles",
                                         "datastore",
                                         "xmlnstbl",
                                         "listtable",
                                         "listoverridetable",
                                         "rsidtbl",
                                         "generator",
                                         "mmathPr",
                                         "pgdsctbl",
                                         "filetbl",
                                         "revtbl",
                                         "userprops",
                                         "bkmkstart",
                                         "bkmkend",
                                         "template",
                                         "nonshppict",
                                         "shpinst",
                                         "sp",
                                         "xe",
                                         "tc",
                                         "txe",
                                         "operator",
                                         "author",
                                         "title",
                                         "subject",
                                         "keywords",
                                         "comment",
                                         "doccomm",
                                         "company"};
    return set;
}

// Reads RTF byte by byte. Text bytes, including \'hh escapes, gather in bytes_ and are decoded as
// GBK together, so a character written as two escapes becomes one character. Pending bytes are
// decoded at each group boundary and before any text that put() adds, which keeps the output in
// source order.
class RtfReader {
public:
    explicit RtfReader(const QByteArray& src) : s_(src) {}

    QString run() {
        struct State {
            bool skip = false;
            int uc = 1;
        };
        std::vector<State> stack{State{}};
        bool groupStart = false; // just after '{': the next control word may name a destination
        int fallbackToSkip = 0;  // characters after \uN that stand in for it
        const qsizetype n = s_.size();
        qsizetype i = 0;
        while (i < n) {
            const char c = s_[i];
            if (c == '{') {
                flush();
                stack.push_back(stack.back());
                groupStart = true;
                fallbackToSkip = 0;
                ++i;
                continue;
            }
            if (c == '}') {
                flush();
                // The outermost state is never popped, so a stray '}' cannot empty the stack.
                if (stack.size() > 1) stack.pop_back();
                groupStart = false;
                fallbackToSkip = 0;
                ++i;
                continue;
            }
            State& st = stack.back();
            // Raw line breaks in RTF source are not text; only \par and similar words make lines.
            if (c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            if (c != '\\') {
                groupStart = false;
                if (fallbackToSkip > 0) {
                    --fallbackToSkip;
                } else if (!st.skip) {
                    bytes_.append(c);
                }
                ++i;
                continue;
            }
            // Control sequence.
            if (i + 1 >= n) break;
            const char d = s_[i + 1];
            if (!std::isalpha(static_cast<unsigned char>(d))) {
                i += 2;
                const bool wasStart = groupStart;
                groupStart = false;
                // \* right after '{' marks an ignorable destination and skips the group; anywhere
                // else it is dropped.
                if (d == '*') {
                    if (wasStart) st.skip = true;
                    continue;
                }
                if (d == '\'') {
                    const int v =
                        i + 2 <= n ? QByteArray::fromRawData(s_.constData() + i, 2).toInt(nullptr, 16) : 0;
                    i += 2;
                    if (fallbackToSkip > 0) {
                        --fallbackToSkip;
                    } else if (!st.skip) {
                        bytes_.append(char(v));
                    }
                    continue;
                }
                if (fallbackToSkip > 0) {
                    --fallbackToSkip;
                    continue;
                }
                if (st.skip) continue;
                // Escaped backslashes and braces are kept, a non-breaking space becomes a blank, a
                // non-breaking hyphen becomes '-', and a backslash before a line break starts a
                // new line.
                if (d == '\\' || d == '{' || d == '}')
                    bytes_.append(d);
                else if (d == '~')
                    bytes_.append(' ');
                else if (d == '_')
                    bytes_.append('-');
                else if (d == '\r' || d == '\n')
                    put(QStringLiteral("\n"));
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && std::isalpha(static_cast<unsigned char>(s_[j])))
                ++j;
            // Views into the source, not copies: a content has many control words.
            const QByteArray word = QByteArray::fromRawData(s_.constData() + i + 1, j - i - 1);
            bool hasParam = false;
            int param = 0;
            qsizetype k = j;
            if (k < n && (s_[k] == '-' || std::isdigit(static_cast<unsigned char>(s_[k])))) {
                ++k;
                while (k < n && std::isdigit(static_cast<unsigned char>(s_[k])))
                    ++k;
                param = QByteArray::fromRawData(s_.constData() + j, k - j).toInt();
                hasParam = true;
            }
            if (k < n && s_[k] == ' ') ++k; // the delimiting blank belongs to the control word
            i = k;
            const bool wasStart = groupStart;
            groupStart = false;
            // Destinations are recognised only as the first word of a group: "{\fonttbl …}" is
            // skipped, but the same word later in a group is not.
            if (wasStart && skippedDestinations().contains(word)) {
                st.skip = true;
                continue;
            }
            if (word == "uc") {
                st.uc = hasParam ? param : 1;
                continue;
            }
            if (fallbackToSkip > 0 && word != "u") {
                // A control word inside the fallback counts as one fallback character.
                --fallbackToSkip;
                continue;
            }
            if (st.skip) {
                if (word == "u") fallbackToSkip = st.uc;
                continue;
            }
            if (word == "par" || word == "line" || word == "row" || word == "sect" || word == "page")
                put(QStringLiteral("\n"));
            else if (word == "tab" || word == "cell")
                put(QStringLiteral("\t"));
            else if (word == "emdash")
                put(QString(QChar(0x2014)));
            else if (word == "endash")
                put(QString(QChar(0x2013)));
            else if (word == "lquote")
                put(QString(QChar(0x2018)));
            else if (word == "rquote")
                put(QString(QChar(0x2019)));
            else if (word == "ldblquote")
                put(QString(QChar(0x201C)));
            else if (word == "rdblquote")
                put(QString(QChar(0x201D)));
            else if (word == "bullet")
                put(QString(QChar(0x2022)));
            else if (word == "u" && hasParam) {
                // RTF writes values above 32767 as negatives: -3913 + 65536 = 61623. Only one
                // UTF-16 unit is produced, so only characters of the Basic Multilingual Plane come
                // out.
                put(QString(QChar(char16_t(param < 0 ? param + 65536 : param))));
                fallbackToSkip = st.uc;
            }
        }
        flush();
        return out_;
    }

private:
    void flush() {
        if (!bytes_.isEmpty()) out_ += gbk::decode(bytes_);
        bytes_.clear();
    }
    void put(const QString& s) {
        flush();
        out_ += s;
    }

    // A reference, not a copy: the source array must outlive the reader, as it does inside
    // rtfToText.
    const QByteArray& s_;
    QByteArray bytes_; // pending GBK bytes
    QString out_;
};

// An unknown name or an invalid number gives a null string, and the caller then keeps the entity
// as written. "#x41" gives "A", and "#0" or a code above 0x10FFFF gives null. Names are compared
// in lower case, and nbsp becomes a plain blank.
QString decodeEntity(const QString& name) {
    if (name.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
                              ? name.mid(2).toUInt(&ok, 16)
                              : name.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF) return {};
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    static const QHash<QString, QString> named = {{QStringLiteral("nbsp"), QStringLiteral(" ")},
                                                  {QStringLiteral("lt"), QStringLiteral("<")},
                                                  {QStringLiteral("gt"), QStringLiteral(">")},
                                                  {QStringLiteral("amp"), QStringLiteral("&")},
                                                  {QStringLiteral("quot"), QStringLiteral("\"")},
                                                  {QStringLiteral("apos"), QStringLiteral("'")},
                                                  {QStringLiteral("ldquo"), QString(QChar(0x201C))},
                                                  {QStringLiteral("rdquo"), QString(QChar(0x201D))},
                                                  {QStringLiteral("lsquo"), QString(QChar(0x2018))},
                                                  {QStringLiteral("rsquo"), QString(QChar(0x2019))},
                                                  {QStringLiteral("mdash"), QString(QChar(0x2014))},
                                                  {QStringLiteral("hellip"), QString(QChar(0x2026))},
                                                  {QStringLiteral("times"), QString(QChar(0x00D7))},
                                                  {QStringLiteral("divide"), QString(QChar(0x00F7))}};
    return named.value(name.toLower(), QString());
}

} // namespace

QString rtfToText(const QByteArray& rtf) {
    return RtfReader(rtf).run();
}

QString htmlPageText(const QByteArray& html) {
    // The charset is looked for only in the first 2048 bytes, in lower case.
    const QByteArray head = html.left(2048).toLower();
    const bool declaredUtf8 = head.contains("charset=utf-8") || head.contains("charset=\"utf-8\"");
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString asUtf8 = utf8.decode(html);
    // Declared UTF-8 is decoded as UTF-8 even with bad bytes. Otherwise UTF-8 is used when it
    // decodes without error, else GBK; pure ASCII reads the same either way.
    return (declaredUtf8 || !utf8.hasError()) ? asUtf8 : gbk::decode(html);
}

// The format is chosen in order: RTF header, UTF-8 byte-order mark, any NUL byte (an empty
// result), and otherwise GBK.
QString richTextOf(const QByteArray& bytes) {
    QString text;
    if (bytes.startsWith("{\\rtf"))
        text = rtfToText(bytes);
    else if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(bytes.mid(3));
    else if (bytes.contains('\0'))
        return {};
    else
        text = gbk::decode(bytes);
    // CR LF is turned into LF first and then into CR LF, so no CR is doubled. "a\rb\r\nc\n"
    // becomes "a\r\nb\r\nc\r\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

QString htmlToText(const QByteArray& html) {
    QString text = htmlPageText(html);

    // Matching is lazy, and \1 requires the same tag name at both ends, so each comment, script,
    // style, head or title is removed only up to its own closing tag.
    static const QRegularExpression dropped(
        QStringLiteral("<!--.*?-->|<(script|style|head|title)\\b[^>]*>.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    text.remove(dropped);
    // Block openings and closings become line breaks: "<p>a</p>" gives "\na\n".
    static const QRegularExpression breaks(
        QStringLiteral("<(br|p|div|tr|li|h[1-6]|table)\\b[^>]*>|</(p|div|tr|li|h[1-6])\\s*>"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(breaks, QStringLiteral("\n"));
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    text.remove(tags);
    // HTML source line breaks are blanks; tags that break lines were turned into \n above, keep those.
    static const QRegularExpression entity(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"));
    // Entities are decoded only after the tags are removed, so "&lt;b&gt;" stays as the text
    // "<b>". One pass means "&amp;lt;" becomes "&lt;", not "<".
    QString out;
    qsizetype last = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        const QString decoded = decodeEntity(m.captured(1));
        out += decoded.isNull() ? m.captured(0) : decoded;
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString utf8FileText(const QByteArray& bytes) {
    return QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
}

// The kind is chosen by the suffix, in any case. .txt is always read as UTF-8, unlike richTextOf.
// An unreadable file or any other suffix gives an empty string.
QString plainTextOfFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("txt")) return utf8FileText(bytes);
    if (ext == QLatin1String("rtf")) return rtfToText(bytes);
    if (ext == QLatin1String("htm") || ext == QLatin1String("html")) return htmlToText(bytes);
    return {};
}

// Blanks are collapsed, apostrophes are removed and full-width blanks are folded, then at most 30
// characters are kept. A text of 31 characters keeps its first 30.
QString digestOf(const QString& plainText) {
    QString s = plainText.simplified();
    s.remove(QLatin1Char('\''));
    // Fold the full-width blank too, it is common in Chinese texts.
    s.replace(QChar(0x3000), QLatin1Char(' '));
    s = s.simplified();
    // Count characters, not UTF-16 units, and never cut a surrogate pair.
    qsizetype units = 0;
    int chars = 0;
    while (units < s.size() && chars < 30) {
        // A high surrogate with a unit after it takes two units as one character; a lone one at
        // the end counts as one.
        units += (s.at(units).isHighSurrogate() && units + 1 < s.size()) ? 2 : 1;
        ++chars;
    }
    return s.left(units);
}

} // namespace sj
