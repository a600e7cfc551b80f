// SPDX-License-Identifier: GPL-3.0-or-later
// The class file and the student's private copy of the class and the account.
#include "classmode/classfile.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace sj;

namespace {

// The certificate text only has to come back unchanged; it is compared byte for byte both with the
// class file read back and with the store's copy.
const QByteArray kCa = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";

// Every part is filled and valid, so each case below can break exactly one part and expect that
// part's cause.
ClassFile sample() {
    ClassFile f;
    f.host = "class.example.org";
    f.port = 5433;
    f.database = "class7";
    f.code = "c7a";
    f.caPem = kCa;
    return f;
}

TEST(ClassFileTest, WrittenAndReadBack) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("class.ini");
    ASSERT_TRUE(sample().write(path));
    const auto back = ClassFile::read(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->host, "class.example.org");
    EXPECT_EQ(back->port, 5433);
    EXPECT_EQ(back->database, "class7");
    EXPECT_EQ(back->code, "c7a");
    EXPECT_EQ(back->caPem, kCa);
    // The written class file has no password entry; the account's password is kept only by
    // ClassStore::saveAccount, as the ClassStoreTest shows.
    EXPECT_FALSE(sjtest::readFile(path).contains("password"));
}

TEST(ClassFileTest, AFileMissingAPartIsRefusedWithItsCause) {
    struct Case {
        const char* key;
        const char* value;
        const char* cause;
    };
    // Each case gives the key to break, its new value and a word the error must contain: 70000 is
    // beyond a port's range, a code starting with a digit or holding an underscore is refused.
    const Case cases[] = {
        {"host", "", "server"},       {"port", "x", "port"},         {"port", "70000", "port"},
        {"code", "7c", "class code"}, {"code", "a_b", "class code"}, {"ca", "", "authority"},
    };
    QTemporaryDir tmp;
    for (const Case& c : cases) {
        const QString path = tmp.filePath("class.ini");
        ASSERT_TRUE(sample().write(path));
        // Only "key=" is replaced, so the old value moves to a line of its own: with key port and
        // value x, "port=5433" becomes "port=x", then a new line "#5433".
        sjtest::writeFile(path, sjtest::readFile(path).replace(QByteArray(c.key) + "=",
                                                               QByteArray(c.key) + "=" + c.value + "\n#"));
        QString error;
        EXPECT_FALSE(ClassFile::read(path, &error)) << c.key;
        EXPECT_TRUE(error.contains(c.cause)) << error.toStdString();
    }
    QString error;
    // A file that does not exist is also refused; only the refusal is checked here, not its
    // message.
    EXPECT_FALSE(ClassFile::read(tmp.filePath("none.ini"), &error));
}

TEST(ClassFileTest, RoleNames) {
    // The number appears lower-cased after "_s": class c7 and number A12 give c7_sa12.
    EXPECT_EQ(studentRole("c7", "A12"), "c7_sa12");
    EXPECT_EQ(teacherRole("c7"), "c7_teacher");
    EXPECT_EQ(studentsGroup("c7"), "c7_students");
    EXPECT_TRUE(isValidStudentNumber("2024001"));
    // Refused: empty, punctuation, a space, non-ASCII characters and a 21-character number;
    // "2024001" (7 digits) is accepted.
    for (const char* bad : {"", "a-b", "x y", "学号", "123456789012345678901"})
        EXPECT_FALSE(isValidStudentNumber(bad)) << bad;
}

TEST(ClassStoreTest, TheAccountIsKeptPrivateAndAFileOthersCanReadIsNotTrusted) {
    QTemporaryDir tmp;
    // The root ends in a separator because paths are built by appending: folder("c7a") + "account"
    // is the account file.
    const ClassStore store(tmp.path() + "/");
    ASSERT_TRUE(store.keepClass(sample()));
    const ClassAccount a{"张三", "1", "secret", false};
    ASSERT_TRUE(store.saveAccount("c7a", a));
    const QString path = store.folder("c7a") + "account";
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Masking with 0777 keeps only the permission bits: the account file must be 0600 and its
    // folder 0700.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(store.folder("c7a")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const auto back = store.account("c7a");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->password, "secret");
    EXPECT_EQ(back->name, "张三");
    EXPECT_EQ(sjtest::readFile(store.caFile("c7a")), kCa);

    ::chmod(QFile::encodeName(path).constData(), 0644);
    // Once the account file is readable by group and others (0644), account() no longer returns
    // it.
    EXPECT_FALSE(store.account("c7a"));

    // The bank remembers the class it was joined to.
    EXPECT_FALSE(store.classOfBank("BANK9"));
    ASSERT_TRUE(store.rememberBank("BANK9", "c7a"));
    const auto joined = store.classOfBank("BANK9");
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->host, "class.example.org");
    // A bank id holding "../" is refused, so nothing is remembered for it.
    EXPECT_FALSE(store.rememberBank("../x", "c7a"));
}

} // namespace
