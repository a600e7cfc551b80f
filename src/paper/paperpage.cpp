// SPDX-License-Identifier: GPL-3.0-or-later
#include "paper/paperpage.h"

#include "base/gbk.h"
#include "base/paperquestions.h"

#include <QRegularExpression>
#include <QUrl>

namespace sj {

namespace {

const QString kNl = QStringLiteral("\n");
// A written answer's box: as wide as the question, and as high as its text after every change (the
// scroll bar stays for text put in by a script, which does not fire the event).
const QString kGrowingBoxAttributes =
    QStringLiteral("style=\"width:95%;overflow-y:auto;resize:vertical\" "
                   "oninput=\"this.style.height='auto';this.style.height=this.scrollHeight+'px';\"");

// Titles, section types and the error-feedback address go through this; question, answer and
// explanation HTML are inserted into the page unescaped, since they are markup already.
QString esc(const QString& s) {
    return s.toHtmlEscaped();
}

} // namespace

// For row 3 and id T12 this gives kFavouriteLinkPrefix + "3&tmid=T12&end"; the id is put in as it
// stands.
QString favouriteLink(int rowNumber, const QString& id) {
    return kFavouriteLinkPrefix + QString::number(rowNumber) + QStringLiteral("&tmid=") + id +
           QStringLiteral("&end");
}

// Empty text gives an empty string, not an empty paragraph. Escaping comes first so the paragraph
// tags added later stay markup, and '&' is replaced before the others so the entities just made
// are not escaped again.
QString txttohtml(const QString& text) {
    if (text.isEmpty()) return {};
    static const QString p = QStringLiteral(
        "<p style=\"line-height: 100%;margin-top: 20; margin-bottom: 20; text-indent: 20; \">");
    static const QString crlf = QStringLiteral("\r\n");
    QString s = text;
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    s.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    // One blank line between paragraphs disappears: "a\r\n\r\nb" becomes "a\r\nb", and that
    // becomes two paragraphs, a and b.
    s.replace(crlf + crlf, crlf);
    s.replace(crlf, QStringLiteral("</p>") + p);
    s = p + s + QStringLiteral("</p>");
    s.remove(QStringLiteral("</p>") + p + QStringLiteral("</p>"));
    // A full-width blank keeps an empty paragraph visible.
    s.replace(QStringLiteral("></p>"), QStringLiteral(">\u3000</p>"));
    return s;
}

// The search for "</body" starts after the '>' of the body tag, so the body's own attributes are
// never searched. For "<BODY bgcolor=x>hi</BODY>" the result is "hi".
QString htmlBody(const QString& page) {
    const qsizetype open = page.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive);
    if (open < 0) return {};
    const qsizetype gt = page.indexOf(QLatin1Char('>'), open);
    if (gt < 0) return {};
    const qsizetype close = page.indexOf(QStringLiteral("</body"), gt + 1, Qt::CaseInsensitive);
    if (close < 0) return {};
    QString body = page.mid(gt + 1, close - gt - 1);
    // A cell that comes before any table opening would stand outside a table, so the whole body is
    // wrapped in one.
    const qsizetype td = body.indexOf(QStringLiteral("<td"), 0, Qt::CaseInsensitive);
    const qsizetype table = body.indexOf(QStringLiteral("<table"), 0, Qt::CaseInsensitive);
    if (td >= 0 && (table < 0 || td < table))
        body = QStringLiteral("<TABLE>") + body + QStringLiteral("</TABLE>");
    return body;
}

QString sectionNumber(int section) {
    static const char16_t* const numbers[] = {u"一、",   u"二、",   u"三、",   u"四、",  u"五、",
                                              u"六、",   u"七、",   u"八、",   u"九、",  u"十、",
                                              u"十一、", u"十二、", u"十三、", u"十四、"};
    // Sections are clamped to 1..14: 0 or a negative section gives "一、", and 20 gives "十四、".
    const int i = qBound(1, section, 14) - 1;
    return QString::fromUtf16(numbers[i]);
}

// showElement and toggleElement do nothing for an empty id or an id that no element has.
// questionBlock's answer links call display(id_RIGHTDA, id_1, id_2), which toggles the answer row
// and swaps the two link captions in one click.
QString displayScripts() {
    return QStringLiteral(
        " <script type=\"text/javascript\">\n"
        "function $(s){return document.getElementById(s);}\n"
        "function showElement(id,shown){if(!id)return;var e=$(id);if(e)e.style.display=shown?'':'none';}\n"
        "function toggleElement(id){if(!id)return;var e=$(id);"
        "if(e)e.style.display=(e.style.display=='none')?'':'none';}\n"
        "function display(y,m,n){toggleElement(y);toggleElement(m);toggleElement(n);}\n"
        "function displayall(y,m,n){showElement(y,true);showElement(m,true);showElement(n,false);}\n"
        "function displayNone(y,m,n){showElement(y,false);showElement(m,false);showElement(n,true);}\n"
        "function displaypg(m,n){showElement(m,true);showElement(n,false);}\n"
        "function displaypgnone(m,n){showElement(m,false);showElement(n,false);}\n"
        "</script>");
}

// zoomInOut moves in steps of 10 between 50 and 500 percent. For a stored "120%", parseInt gives
// 120, 'in' makes it 130, and both the content div and the cookie take "130%". At 500, 'in'
// returns with nothing changed. The cookie lasts 365 days.
QString zoomScripts() {
    // The cookie keeps the factor between papers; where the engine keeps no cookies for local pages,
    // currZoom still carries it within the page.
    return QStringLiteral(
        "<SCRIPT>\n"
        " <!-- \n"
        " var zoomRate = 10;\n"
        " var maxRate = 500; \n"
        " var minRate = 50;\n"
        " var currZoom = 100;\n"
        "function GetCookie(name){var a=document.cookie.split('; ');for(var i=0;i<a.length;i++){"
        "var p=a[i].split('=');if(p[0]==name)return unescape(p[1]);}return null;}\n"
        "function SetCookie(name,value){var d=new Date();d.setTime(d.getTime()+365*24*3600*1000);"
        "document.cookie=name+'='+escape(value)+';expires='+d.toGMTString();}\n"
        "function zoomInOut(contentid,how){var c=document.getElementById(contentid);if(!c)return;"
        "var v=GetCookie('zoomVal');var z=v?parseInt(v,10):currZoom;if(isNaN(z))z=100;"
        "if(how=='in'){if(z>=maxRate)return;z+=zoomRate;}else if(how=='out'){if(z<=minRate)return;"
        "z-=zoomRate;}else return;currZoom=z;c.style.zoom=z+'%';SetCookie('zoomVal',z+'%');}\n"
        "function initZoom(contentid){var c=document.getElementById(contentid);var v=GetCookie('zoomVal');"
        "if(!v)v='100%';currZoom=parseInt(v,10)||100;if(c)c.style.zoom=v;}\n"
        "function showCurrZoom(contentid){}\n"
        " //-->\n"
        "</SCRIPT>");
}

QString contentLookStyle(const ContentLook& look) {
    // Turns 0x00BBGGRR into #RRGGBB by putting the low byte first. For example, 0x0000FF gives
    // "#FF0000", and a font colour of 0 gives "#000000".
    const auto colour = [](qint32 bgr) {
        const quint32 v = quint32(bgr);
        return QStringLiteral("#%1%2%3")
            .arg(v & 0xff, 2, 16, QLatin1Char('0'))
            .arg((v >> 8) & 0xff, 2, 16, QLatin1Char('0'))
            .arg((v >> 16) & 0xff, 2, 16, QLatin1Char('0'))
            .toUpper();
    };
    // A background of 0 is written out as white here, not passed through the colour conversion.
    QString rule = QStringLiteral("background-color:") +
                   (look.background == 0 ? QStringLiteral("#FFFFFF") : colour(look.background)) + u';';
    // Size, colour and style bits apply only together with a font name; without a name the rule
    // holds only the background.
    if (!look.fontName.isEmpty()) {
        // The name goes inside quotes; characters that could end the rule are dropped.
        QString name = look.fontName;
        // Quotes, angle brackets, semicolons, braces and backslashes are removed, so the name can
        // neither close the quoted value nor the style element.
        name.remove(QRegularExpression(QStringLiteral("[\"'<>;{}\\\\]")));
        rule += QStringLiteral("font-family:\"") + name + QStringLiteral("\";");
        if (look.fontSize > 0) rule += QStringLiteral("font-size:%1pt;").arg(look.fontSize);
        rule += QStringLiteral("color:") + colour(look.fontColor) + u';';
        if (look.fontStyle & 1) rule += QStringLiteral("font-weight:bold;");
        if (look.fontStyle & 2) rule += QStringLiteral("font-style:italic;");
        QStringList lines;
        if (look.fontStyle & 4) lines << QStringLiteral("underline");
        if (look.fontStyle & 8) lines << QStringLiteral("line-through");
        // Underline and strike-out share one text-decoration value, for example "underline
        // line-through" when both bits 4 and 8 are set.
        if (!lines.isEmpty()) rule += QStringLiteral("text-decoration:") + lines.join(u' ') + u';';
    }
    return QStringLiteral("<style type=\"text/css\">body{") + rule + QStringLiteral("}</style>\n");
}

// Opens html, head, body, the form and the zoom div in that order; pageEnd closes the same
// elements in reverse. The declared gb2312 charset matches the GBK bytes that encodePage produces.
QString pageHead(const QString& title, const QString& styleSheetPath, const QString& lookStyle) {
    QString h;
    h.reserve(4096);
    h += QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
                        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
                        "<head>\n"
                        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />\n"
                        "<META http-equiv=\"MSThemeCompatible\" content=\"yes\" >\n");
    h += QStringLiteral("<title>") + esc(title) + QStringLiteral("</title>\n");
    h += lookStyle;
    // toEncoded gives a percent-encoded file URL, so the result is pure ASCII and fromLatin1 loses
    // nothing, even for folders with Chinese names; esc then guards the quotes of the href.
    const QString css = QString::fromLatin1(QUrl::fromLocalFile(styleSheetPath).toEncoded());
    h += QStringLiteral("<link href=\"") + esc(css) +
         QStringLiteral("\" rel=\"stylesheet\" type=\"text/css\" /> \n");
    h += QStringLiteral("</head>\n<body class=\"TestBody\">\n");
    h += displayScripts() + kNl;
    h += zoomScripts() + kNl;
    h += QStringLiteral("<form name=\"form1\" method=\"post\" action=\"") + kPaperFormAction +
         QStringLiteral("\">\n<div id=\"zoom\">\n");
    h += QStringLiteral("<div id=\"lztesttitle\" class=\"TestCaption\">") + esc(title) +
         QStringLiteral("</div>\n");
    return h;
}

// initZoom is called only here, after the content div has been written, so getElementById('zoom')
// finds it.
QString pageEnd() {
    return QStringLiteral("</div>\n"
                          "<script type=\"text/javascript\">initZoom('zoom');</script>\n"
                          "</Form>\n</Body>\n</HTML>\n");
}

// For example, section 2 of type 单选 gives a one-cell table reading "二、单选". The type is escaped.
QString sectionHeading(int section, const QString& type) {
    return QStringLiteral("<TABLE width=\"95%\" border=0 align=\"center\" cellPadding=0 cellSpacing=3><TR>"
                          "<TD class=\"TestStyleExplain\">") +
           sectionNumber(section) + esc(type) + QStringLiteral("</TD></TR></TABLE>\n");
}

// For the address "e.asp" the result is "?opermark=geterror&tmid=ID"; for "e.asp?x=1" it is
// "&opermark=…"; for an address ending in '?' or '&' nothing is put in between.
QString errorFeedbackQuery(const QString& address, const QString& id) {
    const QString query = QStringLiteral("opermark=geterror&tmid=") + id;
    if (address.endsWith(u'?') || address.endsWith(u'&')) return query;
    return (address.contains(u'?') ? u'&' : u'?') + query;
}

// Any other mark counts as written, including an empty one.
bool isWrittenKind(const QString& txmark) {
    return txmark != QStringLiteral("单选") && txmark != QStringLiteral("多选") &&
           txmark != QStringLiteral("判断") && txmark != QStringLiteral("填空");
}

// Every element id is derived from q.id: id_name for the input group, id_A… for options, id_text,
// id_RIGHTDA, id_1 and id_2 for the answer links, and id_RIGHT and id_ERROR. Two questions with
// the same id would therefore clash.
QString questionBlock(const QuestionMarkup& q, const PageOptions& options) {
    const QString& id = q.id;
    QString b;
    b.reserve(1024 + q.questionHtml.size() + q.answerHtml.size() + q.explanationHtml.size());
    // 1: the question text.
    b += QStringLiteral("<TABLE width=\"95%\" border=0 align=\"center\" cellPadding=0 cellSpacing=3>\n"
                        "<TR><TD class=\"TestMainTitle\"><SPAN id=\"") +
         id + QStringLiteral("\">\n<p style=\"margin-top: 7px\">") + q.questionHtml +
         QStringLiteral("</SPAN>\n</TD></TR>\n");

    // 2: the inputs.
    if (q.hasInputs) {
        b += QStringLiteral("<TR><TD class=\"TestContent\">");
        const QString name = id + QStringLiteral("_name");
        // All options share one name, so a radio group allows one choice, while checkboxes submit
        // every ticked letter.
        const bool single = q.txmark == QStringLiteral("单选");
        if (single || q.txmark == QStringLiteral("多选")) {
            const QString type = single ? QStringLiteral("radio") : QStringLiteral("checkbox");
            // The options are lettered from A upwards; with a count of 4, the result is A | B | C
            // | D with ids id_A … id_D.
            const int letters = optionCount(q.danum);
            for (int i = 0; i < letters; ++i) {
                const QString letter(QChar(u'A' + i));
                const QString elem = id + u'_' + letter;
                b += kNl;
                if (i > 0) b += QStringLiteral(" | ");
                b += QStringLiteral("<input type=\"") + type + QStringLiteral("\" id=\"") + elem +
                     QStringLiteral("\" name=\"") + name + QStringLiteral("\" value=\"") + letter +
                     QStringLiteral("\"/><label for=\"") + elem + QStringLiteral("\"> ") + letter +
                     QStringLiteral("</label>");
            }
        } else if (q.txmark == QStringLiteral("判断")) {
            // Right or wrong is a two-option radio group: value A stands for 对 and value B for 错.
            b += QStringLiteral("\n<input type=\"radio\" id=\"") + id + QStringLiteral("_A\" name=\"") +
                 name + QStringLiteral("\" value=\"A\"/><label for=\"") + id +
                 QStringLiteral("_A\"> 对 | </label>\n<input type=\"radio\" id=\"") + id +
                 QStringLiteral("_B\" name=\"") + name + QStringLiteral("\" value=\"B\"/><label for=\"") +
                 id + QStringLiteral("_B\"> 错 </label>");
        } else if (isWrittenKind(q.txmark)) {
            // Room to write: several lines, growing with the text. It keeps the id and name of the
            // one-line box, and its value is read the same way.
            b += QStringLiteral("输入答案：<br><textarea id=\"") + id + QStringLiteral("_text\" name=\"") +
                 name + QStringLiteral("\" rows=\"4\" cols=\"80\" ") + kGrowingBoxAttributes +
                 QStringLiteral("></textarea>");
        } else {
            // The first three kinds and isWrittenKind leave only 填空 for this branch: a one-line
            // box.
            b += QStringLiteral("输入答案：<input type=\"text\" size=\"80\" id=\"") + id +
                 QStringLiteral("_text\" name=\"") + name + QStringLiteral("\">");
        }
        b += QStringLiteral("\n</td></tr>\n");
    }

    // 3: the links.
    const bool hasAnswer = !q.answerHtml.isEmpty();
    // The links row is written even when it holds no link.
    b += QStringLiteral("<tr>\n<td >\n<p align=\"right\">\n");
    if (hasAnswer) {
        // The hide caption (_1) starts hidden. The show caption (_2) is visible only when showda
        // is "0", so with any other setting neither caption shows at first.
        b += QStringLiteral("<a href=\"#\"  onclick=\"display('") + id + QStringLiteral("_RIGHTDA','") + id +
             QStringLiteral("_1','") + id + QStringLiteral("_2');return false;\"><span id=\"") + id +
             QStringLiteral("_1\" class=\"ShowAnswer\" style=\"display:none\">隐藏答案</span></a>\n");
        b += QStringLiteral("<a href=\"#\"  onclick=\"display('") + id + QStringLiteral("_RIGHTDA','") + id +
             QStringLiteral("_2','") + id + QStringLiteral("_1');return false;\"><span id=\"") + id +
             QStringLiteral("_2\" class=\"ShowAnswer\"") +
             (options.showda == QStringLiteral("0") ? QString() : QStringLiteral(" style=\"display:none\"")) +
             QStringLiteral(">显示答案</span></a>\n");
    }
    // Sub-questions set favourite to false and get no favourites link.
    if (q.favourite)
        b += QStringLiteral("&nbsp;<a href=\"") + favouriteLink(q.rowNumber, id) +
             QStringLiteral("\">\n<span class=\"ShowAnswer\">收藏本题</span>\n</a>\n");
    // The address is escaped but the query after it is added raw, with the id inside it.
    if (!options.errorFeedback.isEmpty())
        b += QStringLiteral("&nbsp;<a target=\"_blank\" href=\"") + esc(options.errorFeedback) +
             errorFeedbackQuery(options.errorFeedback, id) +
             QStringLiteral("\"><span class=\"ShowAnswer\">错误反馈</span>\n</a>\n");
    b += QStringLiteral("</td></tr>\n");

    // 4: the correct answer and the explanation, hidden.
    if (hasAnswer) {
        // The answer row starts hidden; the display script shows it. An explanation made only of
        // blanks adds no "解析" paragraph.
        b += QStringLiteral("<tr id=\"") + id +
             QStringLiteral("_RIGHTDA\" style=\"display:none\">\n<td bgcolor=\"#CCFFFF\">正确答案:") +
             q.answerHtml;
        if (!q.explanationHtml.trimmed().isEmpty())
            b += QStringLiteral("<P>解析:") + q.explanationHtml + QStringLiteral("</P>");
        b += QStringLiteral("</td></tr>\n");
    }

    // 5: the right and wrong marks, hidden; 6: the rule.
    b += QStringLiteral("<tr id=\"") + id +
         QStringLiteral("_RIGHT\" style=\"display:none\">\n<td bgcolor=\"#FFCCCC\"><font color=\"#FF0000\">"
                        "对</font></td>\n</tr>\n<tr id=\"") +
         id +
         QStringLiteral("_ERROR\" style=\"display:none\">\n<td bgcolor=\"#CCFFCC\"><font color=\"#FF00FF\">"
                        "错</font></td>\n</tr>\n"
                        "<tr>\n<td colspan=\"2\" height=\"2\"><hr></td></tr>\n</table>\n");
    return b;
}

// gbk::encode writes characters outside GBK as four-byte sequences, whose second byte is a digit
// 0x30..0x39. Each such sequence is decoded back and written as "&#N;" with N its code point.
// Two-byte characters are stepped over whole, so a trail byte is never read as a lead.
QByteArray encodePage(const QString& page) {
    QByteArray bytes = gbk::encode(page);
    const qsizetype n = bytes.size();
    const char* p = bytes.constData();
    // Runs without a four-byte sequence are copied whole; a page without one is returned as encoded.
    QByteArray out;
    // After any replacement, copied is at least 4, so 0 means nothing was replaced and the encoded
    // bytes are returned as they are.
    qsizetype copied = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        // A lead byte in the last position has no second byte and is left alone.
        if (!gbk::isLeadByte(c) || i + 1 >= n) continue;
        const auto d = static_cast<unsigned char>(p[i + 1]);
        // i + 3 < n makes sure all four bytes are present before they are decoded.
        if (d >= 0x30 && d <= 0x39 && i + 3 < n) {
            // A four-byte sequence: the character is outside GBK.
            if (copied == 0) out.reserve(n + 64);
            out.append(p + copied, i - copied);
            // If decoding gives nothing, value(0) yields 0 and the reference becomes "&#0;".
            const QList<uint> ucs = gbk::decode(p + i, 4).toUcs4();
            out += "&#" + QByteArray::number(ucs.value(0)) + ';';
            i += 3;
            copied = i + 1;
            continue;
        }
        ++i;
    }
    if (copied == 0) return bytes;
    out.append(p + copied, n - copied);
    return out;
}

} // namespace sj
