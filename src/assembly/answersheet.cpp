// SPDX-License-Identifier: GPL-3.0-or-later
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

void AnswerSheetIndex::clear() {
    dense_.clear();
    sparse_.clear();
}

void AnswerSheetIndex::load(Database& answers) {
    clear();
    // What one row says about the question it names (tmid) and about the main question of a sub-question
    // (tmid1); the facts are merged per id once every row is read, when the range of the ids is known.
    struct Said {
        qlonglong id;
        quint16 facts;
    };
    std::vector<Said> said;
    qlonglong maxId = -1;
    bool negative = false;
    auto note = [&](qlonglong id, quint16 facts) {
        said.push_back({id, facts});
        maxId = qMax(maxId, id);
        negative = negative || id < 0;
    };
    // The tests of the ranges are made by the engine, as the per-question statements make them (null
    // matches neither "=''" nor "<>''"); they come back as the bits of one integer, so that the sheet, as
    // large as the bank, is read as three values a row, and no row is kept.
    answers.query(
        QStringLiteral(
            "select tmid,tmid1,ifnull(userans1='' or userans1 is null,0)|(ifnull(userans1<>'',0)<<1)|"
            "(ifnull(anspg=?,0)<<2)|(ifnull(anspg=?,0)<<3)|(ifnull(ttbz=? or ttbz=? or ttbz=?,0)<<4) "
            "from sjda"),
        {QStringLiteral("对"), QStringLiteral("错"), QStringLiteral("1"), QStringLiteral("2"),
         QStringLiteral("3")},
        [&](const RowView& row) {
            const qlonglong tests = row.value(2).toLongLong();
            const bool unanswered = tests & 1;
            const bool answered = tests & 2;
            const bool right = tests & 4;
            const bool wrong = tests & 8;
            const bool lastPaper = tests & 16;
            qlonglong id;
            if (idOf(row.value(0), &id)) {
                quint16 f = HasRow;
                if (unanswered) f |= OwnUnanswered;
                if (answered) f |= OwnAnswered;
                if (right) f |= OwnRight;
                if (wrong) f |= OwnWrong;
                if (lastPaper) f |= OwnInLastPaper;
                note(id, f);
            }
            if (idOf(row.value(1), &id)) {
                quint16 sub = 0;
                if (unanswered) sub |= SubUnanswered;
                if (answered) sub |= SubAnswered;
                if (right) sub |= SubRight;
                if (wrong) sub |= SubWrong;
                if (sub) note(id, sub);
            }
            return false;
        });
    constexpr qlonglong kDenseSlack = 4096;
    if (!negative && maxId >= 0 && maxId < 4 * qlonglong(said.size()) + kDenseSlack) {
        dense_.assign(size_t(maxId) + 1, 0);
        for (const Said& s : said)
            dense_[size_t(s.id)] |= s.facts;
    } else {
        sparse_.reserve(qsizetype(said.size()));
        for (const Said& s : said)
            sparse_[s.id] |= s.facts;
    }
}

quint16 AnswerSheetIndex::factsOf(qlonglong id) const {
    if (!dense_.empty()) return id >= 0 && quint64(id) < dense_.size() ? dense_[size_t(id)] : 0;
    return sparse_.value(id, 0);
}

bool AnswerSheetIndex::eligible(Range range, qlonglong id, int xtnum) const {
    if (range == Range::All) return true;
    const quint16 f = factsOf(id);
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
