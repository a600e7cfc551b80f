// SPDX-License-Identifier: GPL-3.0-or-later
// The soak: 30 students grade 100 papers each while the server is restarted twice and stopped for a while.
// Every grading must be on the server exactly once, and every outbox empty at the end.
#include "sendingfixture.h"

#include <QSet>
#include <memory>

using namespace sj;

namespace {

constexpr int kStudents = 30;
constexpr int kGradings = 100;

class ClassSoak : public sjtest::SendingFixture {};

TEST_F(ClassSoak, EveryGradingArrivesOnceThroughRestartsAndAnOutage) {
    for (int n = 3; n <= kStudents; ++n)
        classserver::addStudent(admin, code, QStringLiteral("学生%1").arg(n), QString::number(n),
                                QStringLiteral("pw-%1").arg(n));
    auto accountOf = [&](int n) {
        return n <= 2 ? student(n)
                      : account(studentRole(code, QString::number(n)), QStringLiteral("pw-%1").arg(n));
    };
    std::vector<std::unique_ptr<Student>> students;
    std::vector<std::unique_ptr<ClassSender>> senders;
    for (int n = 1; n <= kStudents; ++n) {
        students.push_back(std::make_unique<Student>());
        openOutbox(*students.back(), QStringLiteral("student%1.db").arg(n));
        senders.push_back(std::make_unique<ClassSender>(settings(*students.back(), accountOf(n), 40)));
    }

    QString error;
    // Each round every student grades one paper and asks their sender; the server goes through its troubles
    // on the way.
    for (int round = 0; round < kGradings; ++round) {
        for (int s = 0; s < kStudents; ++s) {
            addGradings(*students[s], 1);
            senders[s]->sendSoon();
        }
        QCoreApplication::processEvents();
        bool ok = true;
        if (round == 25 || round == 50) ok = server->restart(&error);
        if (round == 70) ok = server->stop(&error);
        if (round == 85) ok = server->start(&error);
        ASSERT_TRUE(ok) << error.toStdString();
    }

    const bool drained = sjtest::waitUntil(
        [&] {
            for (const auto& s : senders)
                if (s->pending() != 0) return false;
            return true;
        },
        90000);
    int left = 0;
    for (const auto& s : senders)
        left += std::max(0, s->pending());
    ASSERT_TRUE(drained) << left << " gradings still waiting; " << senders[0]->lastError().toStdString();

    QSet<QString> local;
    for (const auto& s : students) {
        EXPECT_EQ(outbox::count(s->db, code), 0);
        for (const QString& id : s->ids)
            local.insert(id);
    }
    ASSERT_EQ(local.size(), kStudents * kGradings);
    PgConnection t;
    t.open(teacher());
    const PgRows rows = t.exec("select id, student from sj_grading");
    QSet<QString> remote;
    QHash<QString, int> perStudent;
    for (const QStringList& row : rows.rows) {
        remote.insert(row[0]);
        ++perStudent[row[1]];
    }
    EXPECT_EQ(rows.size(), kStudents * kGradings); // ids are the table's key: none twice
    EXPECT_EQ(remote, local);
    for (int n = 1; n <= kStudents; ++n)
        EXPECT_EQ(perStudent.value(studentRole(code, QString::number(n))), kGradings) << n;
    EXPECT_EQ(classserver::answerCount(t), kStudents * kGradings * 10);
}

} // namespace
