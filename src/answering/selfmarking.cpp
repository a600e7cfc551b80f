// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/selfmarking.h"

#include "answering/answerreading.h"
#include "base/htmlview.h"
#include "base/inifile.h"
#include "store/datamodule.h"

#include <QJsonDocument>

namespace sj {

namespace {

const QString kRight = QStringLiteral("对");
const QString kWrong = QStringLiteral("错");
const QString kRightPath = QStringLiteral("right/");
const QString kWrongPath = QStringLiteral("wrong/");

// Lets Qt's JSON writer do the escaping: the text goes out as a one-element array, e.g. a"b
// becomes ["a\"b"], and the outer brackets are cut off to leave "a\"b", a quoted literal that can
// be pasted into script.
QString jsonString(const QString& text) {
    const QByteArray a = QJsonDocument::fromVariant(QVariantList{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2)); // ["..."] without the brackets
}

// Builds a script array literal of the ids, each quoted and escaped by jsonString, e.g.
// ["12","x"].
QString idArray(const QStringList& ids) {
    QStringList quoted;
    for (const QString& id : ids)
        quoted << jsonString(id);
    return u'[' + quoted.join(u',') + u']';
}

// Gives the first question with the id, or null when none has it.
const PaperQuestion* findQuestion(const PaperQuestions& questions, const QString& id) {
    for (const PaperQuestion& q : questions)
        if (q.id == id) return &q;
    return nullptr;
}

} // namespace

// Reads key selfmark of section [Paper] with "0" as the fallback; only the exact text "1" turns
// the setting on.
bool readSelfMarking(const QString& settingsPath) {
    return readinifile(settingsPath, QStringLiteral("Paper"), QStringLiteral("0"),
                       QStringLiteral("selfmark")) == QStringLiteral("1");
}

bool writeSelfMarking(const QString& settingsPath, bool on) {
    return writeinifile(settingsPath, QStringLiteral("Paper"), on ? QStringLiteral("1") : QStringLiteral("0"),
                        QStringLiteral("selfmark"));
}

// Matches on the kind (简答 or 问答题) or on the type text with its spaces trimmed, so either field
// alone is enough.
bool isSelfMarked(const PaperQuestion& q) {
    const QString written = QStringLiteral("问答题");
    return q.txmark == QStringLiteral("简答") || q.txmark == written || q.tx.trimmed() == written;
}

QString selfMarkLink(const QString& id, bool right) {
    return kSelfMarkLinkPrefix + (right ? kRightPath : kWrongPath) + id;
}

std::optional<SelfMark> selfMarkOf(const QUrl& url) {
    const QString text = url.toString();
    if (!text.startsWith(kSelfMarkLinkPrefix)) return std::nullopt;
    const QString rest = text.mid(kSelfMarkLinkPrefix.size());
    for (const bool right : {true, false}) {
        const QString& path = right ? kRightPath : kWrongPath;
        if (rest.startsWith(path) && rest.size() > path.size()) return SelfMark{rest.mid(path.size()), right};
    }
    return std::nullopt;
}

QString selfMarkOfferScript(const PaperQuestions& questions, const QStringList& ids) {
    // One entry a question: its id, its two links and which of them is chosen ("" before a mark).
    QStringList rows;
    for (const QString& id : ids) {
        const PaperQuestion* q = findQuestion(questions, id);
        // The question's stored mark, 对 or 错, is what the script compares with each link's third
        // field to make the chosen link bold.
        const QString chosen = q ? q->mark : QString();
        rows << QStringLiteral("[%1,%2,%3,%4]")
                    .arg(jsonString(id), jsonString(selfMarkLink(id, true)),
                         jsonString(selfMarkLink(id, false)), jsonString(chosen));
    }
    // Each row removes an existing "<id>_SELFMARK" row before inserting a new one directly after
    // "<id>_ERROR", so running the script again replaces the rows. A question without an _ERROR
    // element gets no row.
    return QStringLiteral(
               "(function(){var rows=%1;rows.forEach(function(r){"
               "var old=document.getElementById(r[0]+'_SELFMARK');if(old)old.remove();"
               "var after=document.getElementById(r[0]+'_ERROR');if(!after)return;"
               "var tr=document.createElement('tr');tr.id=r[0]+'_SELFMARK';tr.className='SelfMark';"
               "var td=document.createElement('td');td.appendChild(document.createTextNode('自评：'));"
               "[[r[1],'%2','对'],[r[2],'%3','错']].forEach(function(l){var a=document.createElement('a');"
               "a.href=l[0];a.textContent=l[1];a.title='对照正确答案，自己判定本题';"
               "if(r[3]===l[2])a.style.fontWeight='bold';td.appendChild(a);"
               "td.appendChild(document.createTextNode(' '));});"
               "tr.appendChild(td);after.parentNode.insertBefore(tr,after.nextSibling);});})();")
        .arg(QStringLiteral("[") + rows.join(u',') + QStringLiteral("]"), kSelfMarkRight, kSelfMarkWrong);
}

QString selfMarkRemoveScript(const QStringList& ids) {
    return QStringLiteral("(function(){%1.forEach(function(id){var e=document.getElementById(id+'_SELFMARK');"
                          "if(e)e.remove();});})();")
        .arg(idArray(ids));
}

SelfMarking::SelfMarking(Tdm1& dm, HtmlView& view, PaperQuestions& questions)
    : dm_(dm), view_(view), questions_(questions) {}

void SelfMarking::offer(const GradingResult& result) {
    // The list is cleared and the result stored even when the setting is off or the run graded
    // nothing, so mark() then refuses every id.
    offered_.clear();
    result_ = result;
    if (!enabled || !result.graded) return;
    // Offers only answerable questions that have an answer and a mark from the run, and only of
    // the self-marked kinds.
    for (const PaperQuestion& q : questions_)
        if (q.answerable() && !q.answerText.isEmpty() && !q.mark.isEmpty() && isSelfMarked(q))
            offered_ << q.id;
    if (!offered_.isEmpty()) view_.runScript(selfMarkOfferScript(questions_, offered_));
}

void SelfMarking::clear(bool page) {
    // The removal script runs only when asked for and only if a document is loaded; the list is
    // emptied either way.
    if (page && !offered_.isEmpty() && view_.hasDocument()) view_.runScript(selfMarkRemoveScript(offered_));
    offered_.clear();
}

bool SelfMarking::mark(const QString& id, bool right) {
    // Only ids from the last offer are accepted, which keeps marks away from questions the run did
    // not grade.
    if (!offered_.contains(id)) return false;
    PaperQuestion* question = nullptr;
    for (PaperQuestion& q : questions_)
        if (q.id == id) question = &q;
    if (!question) return false;
    const QString mark = right ? kRight : kWrong;

    // The run's figures with this question's new mark.
    GradingResult r = result_;
    double points = 0, total = 0;
    int rightCount = 0, wrongCount = 0;
    // Recounts over the same set offer() drew from (answerable, answered, marked), using the new
    // mark for this question and the stored marks for the rest.
    for (const PaperQuestion& q : questions_) {
        if (!q.answerable() || q.answerText.isEmpty() || q.mark.isEmpty()) continue;
        const bool isRight = &q == question ? right : q.mark == kRight;
        total += q.fz;
        if (isRight) {
            points += q.fz;
            ++rightCount;
        } else {
            ++wrongCount;
        }
    }
    r.total = total;
    // No graded points gives 0. As a percentage, e.g. 7 of 9 points: 7/9*1000 = 777.8 is rounded
    // half-even to 778 and divided by 10; otherwise the raw points are kept.
    r.score = total == 0 ? 0 : percentage ? roundHalfEven(points / total * 1000) / 10 : points;
    r.rightCount = rightCount;
    r.wrongCount = wrongCount;

    try {
        Transaction transaction(dm_.answers());
        bool numeric = false;
        // A numeric id such as "12" is bound as the integer 12, any other id as text.
        const qlonglong n = id.toLongLong(&numeric);
        dm_.exeSql2(QStringLiteral("Update sjda set anspg=? where tmid=?"),
                    {mark, numeric ? QVariant(n) : QVariant(id)});
        // The score record is updated only when the run wrote one (a record id of 0 or more).
        if (r.recordId >= 0)
            dm_.exeSql2(QStringLiteral("Update main.stucj set stucj=?,rightnum=?,errornum=? where id=?"),
                        {r.score, r.rightCount, r.wrongCount, r.recordId});
        transaction.commit();
    } catch (const std::exception& e) {
        const QString text = kMsgSelfMarkFailed + QString::fromUtf8(e.what());
        if (log) log(text);
        if (onFailure) onFailure(text);
        return false;
    }
    // The question's mark, the stored result and the page change only after the commit, so a
    // failed write leaves all of them as they were.
    question->mark = mark;
    result_ = r;
    view_.runScript(right ? markRightScript(id) : markWrongScript(id));
    // Offering the one question again redraws its row with the new choice in bold.
    view_.runScript(selfMarkOfferScript(questions_, {id}));
    return true;
}

} // namespace sj
