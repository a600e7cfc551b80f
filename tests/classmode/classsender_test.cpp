// SPDX-License-Identifier: GPL-3.0-or-later
// The sender against the real server: in order and in batches, waiting while the server is down, and never
// sending what the outbox no longer holds.
#include "classmode/classsession.h"
#include "sendingfixture.h"

using namespace sj;

namespace {

class ClassSending : public sjtest::SendingFixture {};

TEST_F(ClassSending, SendsTheOutboxInBatchesAndEmptiesIt) {
    Student s;
    openOutbox(s, "answers.db");
    addGradings(s, 23);
    // Batches of 5: the 23 gradings need at least five sends, four of 5 and one of 3.
    ClassSender sender(settings(s, student(1), 5));
    // Waits for both an empty outbox and at least one finished round.
    ASSERT_TRUE(sjtest::waitUntil([&] { return sender.pending() == 0 && sender.rounds() > 0; }, 30000))
        << sender.lastError().toStdString();
    EXPECT_EQ(sender.sent(), 23);
    EXPECT_TRUE(sender.lastError().isEmpty());
    // Sent entries are removed from the local outbox for this class code.
    EXPECT_EQ(outbox::count(s.db, code), 0);
    QStringList onServer = serverIds();
    std::sort(onServer.begin(), onServer.end());
    QStringList added = s.ids;
    std::sort(added.begin(), added.end());
    // Order is not checked here; server ids and added ids are compared as sorted lists.
    EXPECT_EQ(onServer, added);
}

TEST_F(ClassSending, WaitsWhileTheServerIsDownAndSendsOnceItIsBack) {
    Student s;
    openOutbox(s, "answers.db");
    ClassSender sender(settings(s, student(2)));
    ASSERT_TRUE(sjtest::waitUntil([&] { return sender.rounds() > 0; }, 30000));
    // With nothing queued, the status text is kSynced.
    EXPECT_EQ(syncStatusText(sender.pending()), kSynced);

    QString error;
    ASSERT_TRUE(server->stop(&error)) << error.toStdString();
    addGradings(s, 1);
    const qint64 before = sender.rounds();
    // sendSoon asks for a round now instead of waiting for the 250 ms retry.
    sender.sendSoon();
    // Waits for at least two rounds after the stop, so a failed attempt has surely been made.
    ASSERT_TRUE(sjtest::waitUntil([&] { return sender.rounds() > before + 1; }, 30000));
    // One entry still waiting shows as "待同步 1".
    EXPECT_EQ(syncStatusText(sender.pending()), QStringLiteral("待同步 1"));
    EXPECT_FALSE(sender.lastError().isEmpty());

    // Nothing calls sendSoon after the restart; only the sender's own retry brings the entry over.
    ASSERT_TRUE(server->start(&error)) << error.toStdString();
    // The sender's own timer brings it over; nobody asks.
    ASSERT_TRUE(sjtest::waitUntil([&] { return sender.pending() == 0; }, 30000))
        << sender.lastError().toStdString();
    EXPECT_EQ(syncStatusText(sender.pending()), kSynced);
    // Compared in order: the server's ids, oldest received first, match the order the gradings
    // were added.
    EXPECT_EQ(serverIds(), s.ids);
}

TEST_F(ClassSending, AnAccountTheServerRefusesKeepsEverything) {
    Student s;
    openOutbox(s, "answers.db");
    addGradings(s, 2);
    auto wrong = student(1);
    // Only the password is changed; everything else stays student 1's.
    wrong["password"] = "wrong";
    {
        // The sender lives only in this block, so it is destroyed before the outbox and server are
        // checked.
        ClassSender sender(settings(s, wrong));
        ASSERT_TRUE(sjtest::waitUntil([&] { return sender.rounds() > 0; }, 30000));
        EXPECT_EQ(sender.pending(), 2);
        EXPECT_TRUE(sender.lastError().contains("password")) << sender.lastError().toStdString();
    }
    // A refused login sends nothing and deletes nothing: both entries are still in the outbox.
    EXPECT_EQ(outbox::count(s.db, code), 2);
    EXPECT_TRUE(serverIds().isEmpty());
}

TEST_F(ClassSending, TheAccountCheckNamesTheStudent) {
    struct Case {
        ClassAccount account;
        QString error; // part of the failure; empty: accepted
    };
    // An empty name is accepted, a different name fails with "name", a wrong password with
    // "password", and a teacher account needs neither name nor number.
    const QList<Case> cases = {
        {{"张三", "1", kPassword1, false}, ""},     {{"", "1", kPassword1, false}, ""},
        {{"王五", "1", kPassword1, false}, "name"}, {{"张三", "1", "wrong", false}, "password"},
        {{"", "", kTeacherPassword, true}, ""},
    };
    QTemporaryDir ca;
    const QString caFile = server->caFile();
    for (const Case& c : cases) {
        bool finished = false;
        QString error, name;
        // Passed to checkAccount as the QObject with which the callback is registered.
        QObject context;
        checkAccount(file, caFile, c.account, &context, [&](const QString& e, const QString& n) {
            finished = true;
            error = e;
            name = n;
        });
        // The callback comes through the event loop, which waitUntil keeps running.
        ASSERT_TRUE(sjtest::waitUntil([&] { return finished; }, 30000));
        if (c.error.isEmpty()) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            if (!c.account.teacher) {
                // For an accepted student the server's name comes back, even when the account gave
                // an empty one.
                EXPECT_EQ(name, QStringLiteral("张三"));
            }
        } else {
            EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
        }
    }
}

} // namespace
