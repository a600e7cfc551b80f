// SPDX-License-Identifier: GPL-3.0-or-later
#include "classmode/classjoin.h"

#include <QFileInfo>

namespace sj {

QString msgClassFileRefused(const QString& cause) {
    return QStringLiteral("班级文件无法使用：") + cause;
}

QString msgAccountRefused(const QString& cause) {
    return QStringLiteral("账号验证未通过：") + cause;
}

std::optional<ClassFile> classOfBank(const ClassStore& store, const QString& programFolder,
                                     const QString& bankId, QString* error) {
    // A class joined with "加入班级…" wins over any file beside the bank.
    if (std::optional<ClassFile> joined = store.classOfBank(bankId)) return joined;
    const QString beside = programFolder + QStringLiteral("data/") + kClassFileName;
    // A missing file gives nullopt with *error untouched, while an unreadable one sets *error.
    // Callers can tell "no class" from "bad class file" this way.
    if (!QFileInfo::exists(beside)) return std::nullopt;
    std::optional<ClassFile> file = ClassFile::read(beside, error);
    if (!file) return std::nullopt;
    // libpq reads the authority from a file: the user's own copy, never the bank folder's.
    if (!store.keepClass(*file, error)) return std::nullopt;
    return file;
}

std::optional<ClassFile> joinClass(const ClassStore& store, const QString& path, const QString& bankId,
                                   QString* error) {
    std::optional<ClassFile> file = ClassFile::read(path, error);
    if (!file) return std::nullopt;
    // The class copy is kept before the bank is remembered, so a bank is only mapped to a class
    // whose files were written.
    if (!store.keepClass(*file, error) || !store.rememberBank(bankId, file->code, error)) return std::nullopt;
    return file;
}

std::optional<ClassAccount> accountOf(const QString& name, const QString& number, const QString& password,
                                      bool teacher) {
    ClassAccount a;
    a.name = name.trimmed();
    a.number = number.trimmed();
    a.password = password;
    a.teacher = teacher;
    // The password is checked untrimmed and must not be empty; the name and number are trimmed
    // first.
    if (password.isEmpty()) return std::nullopt;
    if (!teacher && (a.name.isEmpty() || !isValidStudentNumber(a.number))) return std::nullopt;
    return a;
}

} // namespace sj
