// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A class on the tests' private PostgreSQL server: a database of its own, a class code of its own (roles
// belong to the whole server), the teacher and two students.
#include "classmode/classfile.h"
#include "classmode/classserver.h"
#include "classmode/pgconnection.h"
#include "pgserver.h"

#include <gtest/gtest.h>

namespace sjtest {

// Each test gets a new database and a new class code; both the code and its roles must differ from
// test to test because roles belong to the whole server.
class ClassFixture : public ::testing::Test {
protected:
    void SetUp() override {
        server = PgServer::shared();
        if (!server) {
            // A missing PostgreSQL installation skips the test; any other reason the shared server
            // is unavailable fails it.
            if (PgServer::skipReason().contains(QStringLiteral("not installed")))
                GTEST_SKIP() << PgServer::skipReason().toStdString();
            FAIL() << PgServer::skipReason().toStdString();
        }
        // The server is shared by all tests, and a test may stop it (the sender test does), so it
        // is started again here when needed.
        if (!server->running()) {
            QString error;
            ASSERT_TRUE(server->start(&error)) << error.toStdString();
        }
        // The counter lives for the whole process, giving k1, k2, ... so no two tests' role names
        // collide on the shared server.
        static int classes = 0;
        code = QStringLiteral("k%1").arg(++classes);
        database = server->createDatabase();
        ASSERT_FALSE(database.isEmpty());
        file.host = QStringLiteral("localhost");
        file.port = server->port();
        file.database = database;
        file.code = code;
        file.caPem = server->caPem().toLatin1();
        // A ClassError from making the class or adding a student becomes a test failure carrying
        // its message.
        try {
            openAdmin(admin);
            sj::classserver::initClass(admin, code, kTeacherPassword);
            sj::classserver::addStudent(admin, code, QStringLiteral("张三"), QStringLiteral("1"), kPassword1);
            sj::classserver::addStudent(admin, code, QStringLiteral("李四"), QStringLiteral("2"), kPassword2);
        } catch (const sj::ClassError& e) {
            FAIL() << e.message().toStdString();
        }
    }

    void openAdmin(sj::PgConnection& c) const {
        // The admin connection string is passed under the "dbname" keyword.
        c.open({{QStringLiteral("dbname"), server->adminConninfo(database)}}, true);
    }
    // Keywords of a class account over TLS, as the reader connects.
    QMap<QString, QString> account(const QString& role, const QString& password) const {
        return sj::classConnection(file, server->caFile(), role, password);
    }
    QMap<QString, QString> student(int n) const {
        // Student 1 is 张三 with kPassword1; any other n uses kPassword2, so only 1 and 2 name real
        // accounts.
        return account(sj::studentRole(code, QString::number(n)), n == 1 ? kPassword1 : kPassword2);
    }
    QMap<QString, QString> teacher() const { return account(sj::teacherRole(code), kTeacherPassword); }

    static inline const QString kTeacherPassword = QStringLiteral("teacher-pw");
    static inline const QString kPassword1 = QStringLiteral("first-pw-1");
    static inline const QString kPassword2 = QStringLiteral("first-pw-2");

    PgServer* server = nullptr;
    QString code, database;
    sj::ClassFile file;
    // Stays open for the whole test, so tests can call initClass and addStudent on it after SetUp.
    sj::PgConnection admin;
};

} // namespace sjtest
