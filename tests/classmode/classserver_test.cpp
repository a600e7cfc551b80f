// SPDX-License-Identifier: GPL-3.0-or-later
// The class's server side on a real PostgreSQL: TLS with the class's authority, one role per student with
// row-level security, gradings kept once by their id.
#include "classfixture.h"
#include "classmode/outbox.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

using namespace sj;

namespace {

// The grading's score is always 2 of 3 with 2 right; wrong is answers - 2, so answers 5 gives 3
// wrong. Seq and id come from the caller.
outbox::Entry entry(qlonglong seq, const QString& id, int answers = 3) {
    outbox::Grading g;
    g.bankId = QStringLiteral("BANK1");
    g.score = 2;
    g.total = 3;
    g.rightCount = 2;
    g.wrongCount = answers - 2;
    g.duration = QStringLiteral("0:1:5");
    g.gradedAt = QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0));
    for (int i = 0; i < answers; ++i)
        g.answers.append({QString::number(100 + i), QStringLiteral("A"), i < 2, 1});
    g.paperKey = outbox::paperKey(g.answers);
    return {seq, id, outbox::payload(g, id)};
}

// Each call gives a new id, since the server keeps one grading per id.
QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class ClassServer : public sjtest::ClassFixture {};

TEST_F(ClassServer, StudentsConnectOnlyOverTlsWithTheClassAuthority) {
    PgConnection c;
    ASSERT_NO_THROW(c.open(student(1)));
    EXPECT_EQ(c.user(), studentRole(code, "1"));
    EXPECT_EQ(classserver::studentName(c), QStringLiteral("张三"));
    // The pg_stat_ssl row of this connection's own backend reads "t" only when the connection uses
    // TLS.
    EXPECT_EQ(c.exec("select ssl from pg_stat_ssl where pid = pg_backend_pid()").value(0, 0), "t");

    // Refused: a wrong password, another authority, a name the certificate does not carry, no TLS.
    auto wrongPassword = student(1);
    wrongPassword["password"] = "guess";
    QTemporaryDir other;
    const QString otherCa = other.filePath("other.crt");
    // A second authority that has nothing to do with the server's certificate.
    ASSERT_TRUE(server->makeAuthority(otherCa));
    auto wrongCa = student(1);
    wrongCa["sslrootcert"] = otherCa;
    auto wrongName = student(1);
    wrongName["host"] = "127.0.0.2";
    auto plain = student(1);
    plain["sslmode"] = "disable";
    for (const auto& keywords : {wrongPassword, wrongCa, wrongName, plain}) {
        PgConnection refused;
        EXPECT_THROW(refused.open(keywords), ClassError) << keywords.value("host").toStdString();
    }
}

TEST_F(ClassServer, AGradingSentTwiceIsKeptOnce) {
    PgConnection c;
    c.open(student(1));
    const QList<outbox::Entry> batch{entry(1, newId()), entry(2, newId(), 5)};
    classserver::send(c, batch);
    classserver::send(c, batch); // the reply was lost: sent again
    classserver::send(c, {batch[1], entry(3, newId())});
    // Three distinct ids reach the server, and each id's answers count once: 3 + 5 + 3 = 11, not
    // the 19 that were sent.
    EXPECT_EQ(classserver::gradingCount(c), 3);
    EXPECT_EQ(classserver::answerCount(c), 3 + 5 + 3);
    const PgRows r =
        c.exec("select student, score, right_count, duration, questions from sj_grading where id = $1",
               {batch[1].id});
    ASSERT_EQ(r.size(), 1);
    // The student column is filled with the sender's role, and questions is the grading's answer
    // count, 5.
    EXPECT_EQ(r.rows[0], (QStringList{studentRole(code, "1"), "2", "2", "0:1:5", "5"}));
}

TEST_F(ClassServer, AStudentReadsAndWritesOnlyTheirOwnRows) {
    PgConnection one, two, teach;
    one.open(student(1));
    two.open(student(2));
    teach.open(teacher());
    const outbox::Entry ones = entry(1, newId());
    classserver::send(one, {ones});
    classserver::send(two, {entry(1, newId()), entry(2, newId())});

    EXPECT_EQ(classserver::gradingCount(one), 1);
    EXPECT_EQ(classserver::gradingCount(two), 2);
    // The teacher sees every student's gradings: 1 + 2.
    EXPECT_EQ(classserver::gradingCount(teach), 3);
    // Student two cannot even see student one's grading.
    EXPECT_EQ(two.exec("select count(*) from sj_grading where id = $1", {ones.id}).value(0, 0), "0");
    // Each student sees only their own sj_student row; the teacher sees both.
    EXPECT_EQ(two.exec("select count(*) from sj_student").value(0, 0), "1");
    EXPECT_EQ(teach.exec("select count(*) from sj_student").value(0, 0), "2");

    // Rows in another student's name, or answers hung on another student's grading, are refused.
    const QString other = studentRole(code, "1");
    // A row naming another student as its owner is refused.
    EXPECT_THROW(
        two.exec("insert into sj_grading(id, student, bank, paper, questions, score, total, right_count, "
                 "wrong_count, duration, graded_at) values($1, $2, 'B', 'p', 0, 100, 100, 0, 0, '', now())",
                 {newId(), other}),
        ClassError);
    // Answers hung on another student's grading are refused.
    EXPECT_THROW(two.exec("insert into sj_answer(grading, position, question, answer, is_right, points) "
                          "values($1, 99, '1', 'A', true, 1)",
                          {ones.id}),
                 ClassError);
    // Updating is refused, even for one's own gradings.
    EXPECT_THROW(two.exec("update sj_grading set score = 0"), ClassError);
    // The teacher cannot insert a grading with no student.
    EXPECT_THROW(
        teach.exec("insert into sj_grading(id, bank, paper, questions, score, total, right_count, "
                   "wrong_count, duration, graded_at) values($1, 'B', 'p', 0, 1, 1, 0, 0, '', now())",
                   {newId()}),
        ClassError);
    // Sending another student's grading id in one's own name takes nothing over.
    classserver::send(two, {ones});
    // Sending student one's entry as student two changes nothing: two still has 2 gradings, one
    // keeps its 3 answers, and the owner stays student one.
    EXPECT_EQ(classserver::gradingCount(two), 2);
    EXPECT_EQ(classserver::answerCount(one), 3);
    EXPECT_EQ(teach.exec("select student from sj_grading where id = $1", {ones.id}).value(0, 0), other);
}

TEST_F(ClassServer, InitAgainKeepsTheClassAndAStudentIsAddedOnce) {
    PgConnection c;
    c.open(student(1));
    classserver::send(c, {entry(1, newId())});
    // Running init again, here with a new teacher password, keeps the gradings already sent.
    ASSERT_NO_THROW(classserver::initClass(admin, code, "new-teacher-pw"));
    EXPECT_EQ(classserver::gradingCount(c), 1);
    // A second class code on the same database is refused.
    EXPECT_THROW(classserver::initClass(admin, code + "x", "pw"), ClassError); // one class per database
    // Number 1 is already taken, so it is refused even under another name.
    EXPECT_THROW(classserver::addStudent(admin, code, "又一个", "1", "x"), ClassError);
    // Empty, spaced, quote-bearing and 21-character numbers are refused, and the grading count
    // after them is unchanged.
    for (const char* number : {"", "a b", "x'; drop table sj_grading; --", "123456789012345678901"})
        EXPECT_THROW(classserver::addStudent(admin, code, "某", number, "x"), ClassError) << number;
    EXPECT_EQ(classserver::gradingCount(admin), 1);
}

} // namespace
