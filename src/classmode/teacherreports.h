// SPDX-License-Identifier: GPL-3.0-or-later
// The tables of the teacher view, read from the class server away from the window's thread: every score
// over time, by student, each chapter's accuracy and the questions most of the class got wrong. The server
// knows questions by id; the window's own bank names them between the two reads.
#pragma once
#include "classmode/classreport.h"

#include <QMap>
#include <QObject>
#include <functional>

namespace sj {

struct TeacherReports {
    ReportTable scores, students, chapters, questions;
    QString error; // empty when read
};

// Reads the reports with the teacher's connection keywords on a thread of its own. `questions` runs on
// `context`'s thread with the ids the class answered and gives what the bank says of them; `done` runs
// there with the tables. Nothing runs once `context` is gone.
void loadTeacherReports(const QMap<QString, QString>& teacher, QObject* context,
                        std::function<QHash<QString, QuestionInfo>(const QStringList& ids)> questions,
                        std::function<void(const TeacherReports&)> done);

} // namespace sj
