// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/answerreading.h"

#include "base/htmlview.h"
#include "base/prompter.h"

namespace sj {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// An id as the inside of a single-quoted script string. Ids are numbers; the escaping only keeps a
// malformed id from breaking out of the string.
QString js(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\\' || c == u'\'')
            out += u'\\';
        else if (c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029)) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            // The escape stands in for the character, so the raw character must not be appended
            // after it.
            continue;
        }
        out += c;
    }
    return out;
}

// The result is a call such as displaypg('12_RIGHT','12_ERROR'); followed by CR LF, with both
// arguments escaped.
QString call2(const char* fn, const QString& a, const QString& b) {
    return QString::fromLatin1(fn) + QStringLiteral("('") + js(a) + QStringLiteral("','") + js(b) +
           QStringLiteral("');") + kCrLf;
}

QString call3(const char* fn, const QString& a, const QString& b, const QString& c) {
    return QString::fromLatin1(fn) + QStringLiteral("('") + js(a) + QStringLiteral("','") + js(b) +
           QStringLiteral("','") + js(c) + QStringLiteral("');") + kCrLf;
}

// An id that is absent, or whose state says the element does not exist, throws PageError with that
// id. The caller stops there and does not read a blank answer.
const InputState& element(const QHash<QString, InputState>& inputs, const QString& id) {
    const auto it = inputs.constFind(id);
    if (it == inputs.constEnd() || !it->exists) throw PageError(id);
    return *it;
}

} // namespace

PageError::PageError(const QString& elementId)
    : std::runtime_error("page element missing: " + elementId.toStdString()), elementId_(elementId) {}

bool documentCheck(const HtmlView& view, Prompter& prompter) {
    if (view.hasDocument()) return true;
    prompter.message(kMsgNoPaper);
    return false;
}

bool isChoiceKind(const QString& txmark) {
    return txmark == QStringLiteral("单选") || txmark == QStringLiteral("多选");
}

bool isJudgementKind(const QString& txmark) {
    return txmark == QStringLiteral("判断");
}

int optionCount(const PaperQuestion& q) {
    return optionCount(q.danum);
}

QStringList optionLetters(const PaperQuestion& q) {
    // A judgement question always has exactly two letters, whatever its option count says.
    if (isJudgementKind(q.txmark)) return {QStringLiteral("A"), QStringLiteral("B")};
    QStringList letters;
    const int n = optionCount(q);
    for (int i = 0; i < n; ++i)
        letters << QString(QChar(65 + i));
    return letters;
}

// Any other text, including an empty one, maps to "B".
QString judgementLetter(const QString& answerText) {
    return answerText == QStringLiteral("对") || answerText == QStringLiteral("A") ? QStringLiteral("A")
                                                                                   : QStringLiteral("B");
}

namespace {
void appendInputIds(const PaperQuestion& q, QStringList& ids) {
    if (!q.answerable()) return;
    if (isChoiceKind(q.txmark) || isJudgementKind(q.txmark)) {
        for (const QString& letter : optionLetters(q))
            ids << q.id + u'_' + letter;
    } else {
        ids << q.id + QStringLiteral("_text");
    }
}
} // namespace

QStringList inputIds(const PaperQuestion& q) {
    QStringList ids;
    appendInputIds(q, ids);
    return ids;
}

QStringList inputIds(const PaperQuestions& questions) {
    // One list for the whole paper: the largest asks for some 60,000 ids.
    QStringList ids;
    // Four ids per question is only an estimate for the reservation; the list grows past it when a
    // question has more options.
    ids.reserve(questions.size() * 4);
    for (const PaperQuestion& q : questions)
        appendInputIds(q, ids);
    return ids;
}

QString readAnswer(const PaperQuestion& q, const QHash<QString, InputState>& inputs) {
    if (isChoiceKind(q.txmark) || isJudgementKind(q.txmark)) {
        QString answer;
        for (const QString& letter : optionLetters(q))
            if (element(inputs, q.id + u'_' + letter).checked) answer += letter;
        return answer;
    }
    return element(inputs, q.id + QStringLiteral("_text")).value;
}

QString markRightScript(const QString& id) {
    return call2("displaypg", id + QStringLiteral("_RIGHT"), id + QStringLiteral("_ERROR"));
}

QString markWrongScript(const QString& id) {
    return call2("displaypg", id + QStringLiteral("_ERROR"), id + QStringLiteral("_RIGHT"));
}

QString removeMarksScript(const QString& id) {
    return call2("displaypgnone", id + QStringLiteral("_ERROR"), id + QStringLiteral("_RIGHT"));
}

QString showAnswerScript(const QString& id, const QString& showda) {
    // When showda is not "0", two empty strings are passed, giving displayall('id_RIGHTDA','','').
    if (showda != QStringLiteral("0")) return call3("displayall", id + QStringLiteral("_RIGHTDA"), {}, {});
    return call3("displayall", id + QStringLiteral("_RIGHTDA"), id + QStringLiteral("_1"),
                 id + QStringLiteral("_2"));
}

QString hideAnswerScript(const QString& id, const QString& showda) {
    if (showda != QStringLiteral("0")) return call3("displayNone", id + QStringLiteral("_RIGHTDA"), {}, {});
    return call3("displayNone", id + QStringLiteral("_RIGHTDA"), id + QStringLiteral("_1"),
                 id + QStringLiteral("_2"));
}

QString clearInputsScript(const PaperQuestions& questions) {
    QStringList options, texts;
    for (const PaperQuestion& q : questions) {
        if (!q.answerable()) continue;
        if (isChoiceKind(q.txmark) || isJudgementKind(q.txmark)) {
            for (const QString& letter : optionLetters(q))
                options << u'\'' + js(q.id + u'_' + letter) + u'\'';
        } else {
            texts << u'\'' + js(q.id + QStringLiteral("_text")) + u'\'';
        }
    }
    // Every id goes into one of two script arrays, each walked by a single loop, so one runScript
    // clears the whole paper. A null lookup is skipped.
    return QStringLiteral("(function(){var c=[") + options.join(u',') + QStringLiteral("],t=[") +
           texts.join(u',') +
           QStringLiteral("],i,e;"
                          "for(i=0;i<c.length;i++){e=document.getElementById(c[i]);if(e)e.checked=false;}"
                          "for(i=0;i<t.length;i++){e=document.getElementById(t[i]);if(e)e.value='';}"
                          "})();") +
           kCrLf;
}

ScriptBatch::ScriptBatch(HtmlView& view, int batchSize, bool isolate)
    : view_(view), batchSize_(batchSize > 0 ? batchSize : 1), isolate_(isolate) {}

ScriptBatch::~ScriptBatch() {
    // The destructor sends whatever is left. Any exception is swallowed, because it must not leave
    // a destructor.
    try {
        flush();
    } catch (...) {
        // A view that fails while being torn down has nothing left to show.
    }
}

void ScriptBatch::add(const QString& script) {
    // When isolate is set, each call gets its own try/catch on its own line, so a failing call
    // does not stop the rest of the batch.
    if (isolate_)
        pending_ += QStringLiteral("try{") + script + QStringLiteral("}catch(e){}") + kCrLf;
    else
        pending_ += script;
    // With the default size of 200, the 200th add sends the batch and starts a new one.
    if (++count_ >= batchSize_) flush();
}

void ScriptBatch::flush() {
    if (count_ == 0) return;
    // The pending text and the count are emptied before runScript. If the view throws, those calls
    // are not sent a second time by a later flush or by the destructor.
    QString script;
    script.swap(pending_);
    count_ = 0;
    view_.runScript(script);
}

} // namespace sj
