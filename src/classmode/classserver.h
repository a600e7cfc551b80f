// SPDX-License-Identifier: GPL-3.0-or-later
// The class's tables on the PostgreSQL server and what is done with them: made by the teacher's tool
// (one role per student, row-level security), filled by each student's sender, read by the teacher.
//
// A student's role inserts and reads only its own rows (the row's student is the session's user, checked by
// the server); the teacher's role reads the class; nobody else reads anything. Gradings are kept once by
// their id: a batch sent again changes nothing.
#pragma once
#include "classmode/outbox.h"
#include "classmode/pgconnection.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace sj::classserver {

// Makes the class's roles (students' group, teacher) and tables with their policies in the database the
// connection is on (a teacher's account that may create roles); the teacher's password is stored in the
// server's hashed form. Running it again keeps what exists; a database that holds another class is refused.
// Throws ClassError.
void initClass(PgConnection& admin, const QString& code, const QString& teacherPassword);
// A student's role (studentRole) with its first password, in the class's group. Throws ClassError (a number
// that is no valid number, a student already there).
void addStudent(PgConnection& admin, const QString& code, const QString& name, const QString& number,
                const QString& password);
// A new password that is easy to type and read out: 12 letters and digits without look-alikes.
QString newPassword();

// The entries in one server transaction, in order; each id kept once. Throws ClassError.
void send(PgConnection& student, const QList<outbox::Entry>& entries);
// The signed-in student's name as the class knows it (empty for the teacher or an unknown student).
QString studentName(PgConnection& conn);

// ---- what the teacher reads
struct StudentRow {
    QString number, name;
    int gradings = 0;
    double averageScore = 0;
    QDateTime last; // invalid when none
};
struct ScoreRow {
    QString number, name, paper;
    double score = 0;
    QDateTime at;
};
struct QuestionRow {
    QString question; // the bank's question id
    int answered = 0;
    int wrong = 0;
    int studentsWrong = 0;
};
QList<StudentRow> byStudent(PgConnection& teacher);
QList<ScoreRow> scores(PgConnection& teacher);        // every grading, oldest first
QList<QuestionRow> byQuestion(PgConnection& teacher); // most wrong first
int gradingCount(PgConnection& conn);                 // rows the connection's user can read
int answerCount(PgConnection& conn);

} // namespace sj::classserver
