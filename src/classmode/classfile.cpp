// SPDX-License-Identifier: GPL-3.0-or-later
#include "classmode/classfile.h"

#include "base/atomicfile.h"
#include "base/bankid.h"
#include "base/inifile.h"
#include "base/privatefiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <sys/stat.h>

namespace sj {

namespace {

// Every key of a class file is under the [class] section.
const QString kSection = QStringLiteral("class");
// The owner may read and write; group and others get nothing.
constexpr unsigned kPrivateFile = 0600;

// Sets *error when a pointer is given and returns false, so a caller can write `return fail(...)`.
bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

} // namespace

bool isValidClassCode(const QString& code) {
    // One lower-case letter followed by up to 15 lower-case letters or digits, so 1 to 16
    // characters. "c7a" passes, while "7a" and "Abc" fail. The code becomes a folder name and a
    // role prefix.
    static const QRegularExpression re(QStringLiteral("^[a-z][a-z0-9]{0,15}$"));
    return re.match(code).hasMatch();
}

bool isValidStudentNumber(const QString& number) {
    // 1 to 20 ASCII letters or digits, in either case. studentRole lowers the case later.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9]{1,20}$"));
    return re.match(number).hasMatch();
}

QString studentRole(const QString& code, const QString& number) {
    // Only the number is lowered, since a valid code is already lower case. Code "math1" with
    // number "AB12" gives "math1_sab12".
    return code + QStringLiteral("_s") + number.toLower();
}
QString studentsGroup(const QString& code) {
    return code + QStringLiteral("_students");
}
QString teacherRole(const QString& code) {
    return code + QStringLiteral("_teacher");
}

std::optional<ClassFile> ClassFile::read(const QString& path, QString* error) {
    if (!QFileInfo(path).isFile()) {
        fail(error, QStringLiteral("no class file at ") + path);
        return std::nullopt;
    }
    ClassFile f;
    f.host = readinifile(path, kSection, {}, QStringLiteral("host")).trimmed();
    bool ok = false;
    // A missing port key reads as 5432. Text that is not a number leaves ok false, which is
    // refused below.
    f.port = readinifile(path, kSection, QStringLiteral("5432"), QStringLiteral("port")).toInt(&ok);
    f.database = readinifile(path, kSection, {}, QStringLiteral("database")).trimmed();
    f.code = readinifile(path, kSection, {}, QStringLiteral("code")).trimmed();
    // The certificate is stored as base64 so that the multi-line PEM fits in one INI value. base64
    // is plain ASCII, so toLatin1 loses nothing.
    f.caPem = QByteArray::fromBase64(readinifile(path, kSection, {}, QStringLiteral("ca")).toLatin1());
    QString why;
    // The checks run in this order and only the first failing cause is reported. A file with no
    // host and a bad port reports only the missing server.
    if (f.host.isEmpty() || f.database.isEmpty())
        why = QStringLiteral("the server or the database is missing");
    else if (!ok || f.port <= 0 || f.port > 65535)
        why = QStringLiteral("the port is no port number");
    else if (!isValidClassCode(f.code))
        why = QStringLiteral("the class code is not valid");
    else if (!f.caPem.contains("-----BEGIN CERTIFICATE-----"))
        why = QStringLiteral("the server's certificate authority is missing");
    if (!why.isEmpty()) {
        fail(error, path + QStringLiteral(": ") + why);
        return std::nullopt;
    }
    return f;
}

bool ClassFile::write(const QString& path, QString* error) const {
    // One INI file, written whole: every key into a copy, which then replaces the file.
    const QString temp = path + QStringLiteral(".new");
    // Any copy left over from an earlier attempt is removed before this write begins.
    QFile::remove(temp);
    // The && chain stops at the first key that cannot be written. The half-written copy is then
    // removed and the target file is left untouched.
    const bool ok = writeinifile(temp, kSection, host, QStringLiteral("host")) &&
                    writeinifile(temp, kSection, QString::number(port), QStringLiteral("port")) &&
                    writeinifile(temp, kSection, database, QStringLiteral("database")) &&
                    writeinifile(temp, kSection, code, QStringLiteral("code")) &&
                    writeinifile(temp, kSection, QString::fromLatin1(caPem.toBase64()), QStringLiteral("ca"));
    if (!ok) {
        QFile::remove(temp);
        return fail(error, QStringLiteral("cannot write ") + path);
    }
    QString why;
    if (!replaceWithFinishedFile(temp, path, &why)) return fail(error, why);
    return true;
}

QMap<QString, QString> classConnection(const ClassFile& file, const QString& caFile, const QString& role,
                                       const QString& password) {
    // connect_timeout is 5 s. Keepalives start after 20 s idle and probe every 5 s, three times,
    // so a silent peer is dropped after about 35 s. tcp_user_timeout is 20000 ms. Each statement
    // is cancelled after 60000 ms (one minute).
    return {
        {QStringLiteral("host"), file.host},
        {QStringLiteral("port"), QString::number(file.port)},
        {QStringLiteral("dbname"), file.database},
        {QStringLiteral("user"), role},
        {QStringLiteral("password"), password},
        {QStringLiteral("sslmode"), QStringLiteral("verify-full")},
        {QStringLiteral("sslrootcert"), caFile},
        {QStringLiteral("gssencmode"), QStringLiteral("disable")},
        {QStringLiteral("connect_timeout"), QStringLiteral("5")},
        {QStringLiteral("keepalives_idle"), QStringLiteral("20")},
        {QStringLiteral("keepalives_interval"), QStringLiteral("5")},
        {QStringLiteral("keepalives_count"), QStringLiteral("3")},
        {QStringLiteral("tcp_user_timeout"), QStringLiteral("20000")},
        {QStringLiteral("application_name"), QStringLiteral("shijuan")},
        {QStringLiteral("options"), QStringLiteral("-c statement_timeout=60000")},
    };
}

QString ClassStore::folder(const QString& code) const {
    // root_ is joined without a separator, so it must already end with one.
    return root_ + QStringLiteral("class/") + code + u'/';
}

bool ClassStore::keepClass(const ClassFile& file, QString* error) const {
    // The code is checked first because it becomes a path component. The outer and inner folders
    // are made in that order. The authority is written before class.ini, so a failure on class.ini
    // leaves ca.crt in place.
    if (!isValidClassCode(file.code)) return fail(error, QStringLiteral("the class code is not valid"));
    QString why;
    if (!ensurePrivateFolder(root_ + QStringLiteral("class"), &why) ||
        !ensurePrivateFolder(folder(file.code), &why))
        return fail(error, why);
    if (!writeFileAtomically(caFile(file.code), file.caPem, &why, kPrivateFile)) return fail(error, why);
    return file.write(folder(file.code) + kClassFileName, error);
}

bool ClassStore::saveAccount(const QString& code, const ClassAccount& account, QString* error) const {
    QString why;
    if (!ensurePrivateFolder(root_ + QStringLiteral("class"), &why) ||
        !ensurePrivateFolder(folder(code), &why))
        return fail(error, why);
    const QJsonObject o{{QStringLiteral("name"), account.name},
                        {QStringLiteral("number"), account.number},
                        {QStringLiteral("password"), account.password},
                        {QStringLiteral("teacher"), account.teacher}};
    const QString path = folder(code) + QStringLiteral("account");
    // isOwnFileOrMissing is checked before the account file is written.
    if (!isOwnFileOrMissing(path, &why)) return fail(error, why);
    if (!writeFileAtomically(path, QJsonDocument(o).toJson(QJsonDocument::Compact), &why, kPrivateFile))
        return fail(error, why);
    // An older file keeps its own rights through the rename's new file; narrow them anyway.
    ::chmod(QFile::encodeName(path).constData(), kPrivateFile);
    return true;
}

std::optional<ClassAccount> ClassStore::account(const QString& code) const {
    const QString path = folder(code) + QStringLiteral("account");
    struct stat st {};
    // Only a private regular file of the user: a file others could read is not trusted to be ours.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    // At most 64 KiB are read. Text that is not a JSON object gives an empty object, hence an
    // empty password and nullopt.
    const QJsonObject o = QJsonDocument::fromJson(f.read(64 * 1024)).object();
    ClassAccount a;
    a.name = o.value(QStringLiteral("name")).toString();
    a.number = o.value(QStringLiteral("number")).toString();
    a.password = o.value(QStringLiteral("password")).toString();
    a.teacher = o.value(QStringLiteral("teacher")).toBool();
    // A teacher needs only a password, while a student also needs a valid number. The name is not
    // checked here.
    if (a.password.isEmpty() || (!a.teacher && !isValidStudentNumber(a.number))) return std::nullopt;
    return a;
}

bool ClassStore::rememberBank(const QString& bankId, const QString& code, QString* error) const {
    if (!isSafeBankId(bankId)) return fail(error, QStringLiteral("the bank id cannot name a file"));
    QString why;
    if (!ensurePrivateFolder(root_ + QStringLiteral("class"), &why)) return fail(error, why);
    // One small file per bank, class/bank-<id>, holding just the class code. That is why the bank
    // id must be able to name a file.
    if (!writeFileAtomically(root_ + QStringLiteral("class/bank-") + bankId, code.toUtf8(), &why,
                             kPrivateFile))
        return fail(error, why);
    return true;
}

std::optional<ClassFile> ClassStore::classOfBank(const QString& bankId) const {
    if (!isSafeBankId(bankId)) return std::nullopt;
    QFile f(root_ + QStringLiteral("class/bank-") + bankId);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    // At most 64 bytes are read and then trimmed. A content that is not a valid code gives
    // nullopt, so it never becomes a folder name.
    const QString code = QString::fromUtf8(f.read(64)).trimmed();
    if (!isValidClassCode(code)) return std::nullopt;
    // The read error is dropped here; a broken class file simply counts as no class.
    return ClassFile::read(folder(code) + kClassFileName);
}

bool ClassStore::setAskingDeclined(const QString& code, bool declined, QString* error) const {
    if (!isValidClassCode(code)) return fail(error, QStringLiteral("the class code is not valid"));
    const QString marker = folder(code) + QStringLiteral("declined");
    // Clearing the flag removes the marker file, and a marker that was never there also counts as
    // success.
    if (!declined) {
        if (QFile::exists(marker) && !QFile::remove(marker))
            return fail(error, QStringLiteral("%1: cannot remove").arg(marker));
        return true;
    }
    QString why;
    if (!ensurePrivateFolder(root_ + QStringLiteral("class"), &why) ||
        !ensurePrivateFolder(folder(code), &why) || !writeFileAtomically(marker, {}, &why, kPrivateFile))
        return fail(error, why);
    return true;
}

bool ClassStore::askingDeclined(const QString& code) const {
    return isValidClassCode(code) && QFileInfo::exists(folder(code) + QStringLiteral("declined"));
}

} // namespace sj
