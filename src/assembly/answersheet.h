// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The answer sheet as a range draw reads it: every `sjda` row read once per draw and kept as the facts the
// ranges ask about, so that the eligibility of each candidate is a look-up instead of one or two queries.
// The answers are those of the per-question statements (see eligibilitySql), row for row.
#include "assembly/conditions.h"

#include <QHash>
#include <vector>

namespace sj {

class Database;

class AnswerSheetIndex {
public:
    // Reads every row of `sjda` on the answer connection.
    void load(Database& answers);
    void clear();

    // Eligibility of question `id` with `xtnum` sub-questions for `range`.
    bool eligible(Range range, qlonglong id, int xtnum) const;

private:
    // What the rows say about one question id: its own rows (tmid) and the rows of its sub-questions,
    // which name it in tmid1.
    enum Fact : quint16 {
        HasRow = 1 << 0,
        OwnUnanswered = 1 << 1, // userans1 empty or null
        OwnAnswered = 1 << 2,   // userans1 not empty
        OwnRight = 1 << 3,
        OwnWrong = 1 << 4,
        OwnInLastPaper = 1 << 5, // ttbz 1, 2 or 3
        SubUnanswered = 1 << 6,
        SubAnswered = 1 << 7,
        SubRight = 1 << 8,
        SubWrong = 1 << 9,
    };
    quint16 factsOf(qlonglong id) const;
    // Ids from 0 to a small multiple of the row count (a bank's, as a rule) are looked up by position;
    // others (an id far out, a negative one) by hash.
    std::vector<quint16> dense_;
    QHash<qlonglong, quint16> sparse_;
};

} // namespace sj
