// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How far each question chapter has been practised, from the answer sheet (sjda): the questions of the
// chapter that were part of a paper, how many of them were answered at their last grading, and how many
// of those were right. A chapter is the one the sheet's row was made under (sjda.treeid).
#include <QHash>
#include <QString>

namespace sj {

class Database;

struct ChapterProgress {
    int total = 0;    // answerable questions on the sheet (a compound question counts through its parts)
    int answered = 0; // graded with an answer given
    int right = 0;    // of those, right

    // "12/30 · 80%"; without an answered question "0/30".
    QString caption() const;
    // The same in words, for the tooltip and the accessible description.
    QString description() const;
    bool operator==(const ChapterProgress&) const = default;
};

// Every chapter's progress in one query on an open answer database, by node key. Throws SqlError.
QHash<QString, ChapterProgress> readChapterProgress(Database& answers);

} // namespace sj
