#include "assembly/answersheet.h"

#include "store/sqlengine.h"

namespace sj {

namespace {

// The key a column value matches in "tmid=?" with an integer id; false for a value no id can equal.
bool idOf(const QVariant& v, qlonglong* id) {
    if (v.isNull()) return false;
    if (v.typeId() == QMetaType::LongLong) {
        *id = v.toLongLong();
        return true;
    }
    bool ok = false;
    *id = v.toString().toLongLong(&ok);
    return ok;
}

} // namespace

void AnswerSheetIndex::load(Database& answers) {
    facts_.clear();
    const ResultSet rs = answers.query(QStringLiteral("select tmid,tmid1,userans1,anspg,ttbz from sjda"));
    facts_.reserve(rs.rowCount());
    for (int r = 0; r < rs.rowCount(); ++r) {
        const QVariant userans = rs.valueAt(r, 2);
        // As the statements compare: null matches neither "=''" nor "<>''".
        const bool unanswered = userans.isNull() || userans.toString().isEmpty();
        const bool answered = !userans.isNull() && !userans.toString().isEmpty();
        const QString anspg = rs.valueAt(r, 3).toString();
        const bool right = anspg == QStringLiteral("对");
        const bool wrong = anspg == QStringLiteral("错");
        const QString ttbz = rs.valueAt(r, 4).toString();
        const bool lastPaper =
            ttbz == QStringLiteral("1") || ttbz == QStringLiteral("2") || ttbz == QStringLiteral("3");
        qlonglong id;
        if (idOf(rs.valueAt(r, 0), &id)) {
            quint16& f = facts_[id];
            f |= HasRow;
            if (unanswered) f |= OwnUnanswered;
            if (answered) f |= OwnAnswered;
            if (right) f |= OwnRight;
            if (wrong) f |= OwnWrong;
            if (lastPaper) f |= OwnInLastPaper;
        }
        if (idOf(rs.valueAt(r, 1), &id)) {
            quint16 sub = 0;
            if (unanswered) sub |= SubUnanswered;
            if (answered) sub |= SubAnswered;
            if (right) sub |= SubRight;
            if (wrong) sub |= SubWrong;
            if (sub) facts_[id] |= sub;
        }
    }
}

bool AnswerSheetIndex::eligible(Range range, qlonglong id, int xtnum) const {
    if (range == Range::All) return true;
    const quint16 f = facts_.value(id, 0);
    // Every extended test needs a row of the question itself.
    if (!(f & HasRow)) return range == Range::NotDone;
    const bool compound = xtnum >= 2;
    switch (range) {
    case Range::LastPaper:
        return f & OwnInLastPaper;
    case Range::NotDone:
        return f & (compound ? SubUnanswered : OwnUnanswered);
    case Range::Done:
        return f & (compound ? SubAnswered : OwnAnswered);
    case Range::Right:
        return f & (compound ? SubRight : OwnRight);
    case Range::Wrong:
        return f & (compound ? SubWrong : OwnWrong);
    default:
        return false;
    }
}

} // namespace sj
