#include "assembly/answersheet.h"

#include "store/sqlengine.h"

namespace sj {

namespace {

// The key a column value matches in "tmid=?" with an integer id: only a value stored as an integer does.
bool idOf(const QVariant& v, qlonglong* id) {
    if (v.typeId() != QMetaType::LongLong) return false;
    *id = v.toLongLong();
    return true;
}

} // namespace

void AnswerSheetIndex::load(Database& answers) {
    facts_.clear();
    // The tests of the ranges are made by the engine, as the per-question statements make them (null
    // matches neither "=''" nor "<>''"); they come back as the bits of one integer, so that the sheet, as
    // large as the bank, is read as three values a row.
    const ResultSet rs = answers.query(
        QStringLiteral(
            "select tmid,tmid1,ifnull(userans1='' or userans1 is null,0)|(ifnull(userans1<>'',0)<<1)|"
            "(ifnull(anspg=?,0)<<2)|(ifnull(anspg=?,0)<<3)|(ifnull(ttbz=? or ttbz=? or ttbz=?,0)<<4) "
            "from sjda"),
        {QStringLiteral("对"), QStringLiteral("错"), QStringLiteral("1"), QStringLiteral("2"),
         QStringLiteral("3")});
    facts_.reserve(rs.rowCount());
    for (int r = 0; r < rs.rowCount(); ++r) {
        const qlonglong tests = rs.valueAt(r, 2).toLongLong();
        const bool unanswered = tests & 1;
        const bool answered = tests & 2;
        const bool right = tests & 4;
        const bool wrong = tests & 8;
        const bool lastPaper = tests & 16;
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
