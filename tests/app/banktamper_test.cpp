// SPDX-License-Identifier: GPL-3.0-or-later
// Tampered banks: bytes flipped at many offsets and files cut short. The reader's start-up and the
// authoring tool's check and info end with a message (or a normal start when the change is in bytes nobody
// reads), never with a crash or a hang. SHIJUAN_TAMPER_VARIANTS raises the number of flipped variants
// (scripts/tamper.sh runs thousands).
#include "app/startup.h"
#include "recordingprompter.h"
#include "store/datamodule.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace sj;

namespace {

const char* kBank = R"(
bank:
  id: TAMPER01
  passwords: {take: "1234"}
tree:
  - text: 第一章
    key: c1
    children:
      - {text: 第一节, key: c11}
  - {text: 第二章, key: c2}
questions:
  - {chapter: c11, kind: 单选, question: 题目一, answer: A, explanation: 因为}
  - {chapter: c2, kind: 填空, question: 题目二, answer: 北京}
remarks:
  - {below: 60, text: 还需努力}
paper:
  name: 模拟卷
  minutes: 30
)";

struct QuietHost : StartupHost {
    void closeMainWindow() override {}
    void postDeferredMessage(int) override {}
    void showLoginWindow(const LoginRequest&) override {}
    void showSelectedNode() override {}
    void showMainWindow() override {}
};

struct Variant {
    QString name;
    QByteArray bytes;
};

QList<Variant> variants(const QByteArray& bank, int flips) {
    QList<Variant> out;
    std::mt19937 rng(20261213);
    // Every byte of the header's first fields, then offsets spread over the whole file.
    for (int i = 0; i < flips; ++i) {
        const qsizetype at = i < 24 ? i : qsizetype(rng() % quint32(bank.size()));
        QByteArray b = bank;
        b[at] = char(b[at] ^ char(1 + rng() % 255));
        out.append({QStringLiteral("flip at %1").arg(at), b});
    }
    for (qsizetype cut : {qsizetype(0), qsizetype(12), qsizetype(4095), qsizetype(4096),
                          qsizetype(4096 + 100), qsizetype(4096 + 1024), bank.size() / 2, bank.size() - 1})
        out.append({QStringLiteral("cut to %1").arg(cut), bank.left(cut)});
    return out;
}

// The tool on the bank: true when it ended by itself, normally, with something said.
::testing::AssertionResult toolEnds(const QString& command, const QString& bank) {
    QProcess p;
    p.start(QStringLiteral(BANK_TOOL), {command, bank});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return ::testing::AssertionFailure() << command.toStdString() << " hangs";
    }
    const QByteArray said = p.readAllStandardOutput() + p.readAllStandardError();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() > 2)
        return ::testing::AssertionFailure() << command.toStdString() << " crashed: " << said.toStdString();
    if (said.trimmed().isEmpty())
        return ::testing::AssertionFailure() << command.toStdString() << " said nothing";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(BankTampering, FlippedAndCutBanksEndWithAMessage) {
    QTemporaryDir source;
    const QString built = sjtest::buildFixtureBank(kBank, source.path());
    ASSERT_FALSE(built.isEmpty());
    const QByteArray bank = sjtest::readFile(built);
    const int flips = qEnvironmentVariableIsSet("SHIJUAN_TAMPER_VARIANTS")
                          ? qEnvironmentVariableIntValue("SHIJUAN_TAMPER_VARIANTS")
                          : 40;
    const QList<Variant> all = variants(bank, flips);
    int started = 0, refused = 0;
    for (const Variant& v : all) {
        SCOPED_TRACE(v.name.toStdString());
        QTemporaryDir dir;
        sjtest::writeFile(dir.path() + "/data/kydata.gdb", v.bytes);
        sjtest::RecordingPrompter prompter;
        QuietHost host;
        Tdm1 dm;
        RunPaths paths = RunPaths::make(dir.path(), dir.path() + "/temp", dir.path() + "/appdata");
        Startup startup(dm, paths, prompter, host);
        if (startup.createHalf() == Startup::First::ArmTimer) startup.deferredHalf();
        const Startup::Outcome outcome = startup.outcome();
        EXPECT_NE(outcome, Startup::Outcome::Pending);
        if (outcome == Startup::Outcome::MainWindowShown || outcome == Startup::Outcome::LoginOnly) {
            ++started;
        } else {
            ++refused;
            EXPECT_TRUE(!prompter.messages.isEmpty() || startup.postedCode() != 0)
                << "refused without a message";
        }
        const QString path = dir.path() + "/data/kydata.gdb";
        EXPECT_TRUE(toolEnds(QStringLiteral("check"), path));
        EXPECT_TRUE(toolEnds(QStringLiteral("info"), path));
    }
    std::printf("bank tampering: %lld variants (%d started, %d refused with a message)\n",
                qlonglong(all.size()), started, refused);
}
