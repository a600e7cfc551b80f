// SPDX-License-Identifier: GPL-3.0-or-later
// Which class a bank belongs to in the reader, and joining one: the class file chosen with "加入班级…" or
// found beside the bank (data/class.ini), kept in the user's private data with its authority, and the
// account's entries checked for form before the server checks them.
#pragma once
#include "classmode/classfile.h"

#include <QString>
#include <optional>

namespace sj {

inline const QString kJoinClass = QStringLiteral("加入班级…");
inline const QString kTeacherViewCaption = QStringLiteral("班级情况");
inline const QString kMsgCheckingAccount = QStringLiteral("正在验证账号…");
inline const QString kMsgAccountIncomplete = QStringLiteral("请输入姓名、登录号（字母或数字）和密码");
QString msgClassFileRefused(const QString& cause); // "班级文件无法使用：" cause
QString msgAccountRefused(const QString& cause);   // "账号验证未通过：" cause

// The class of a bank: the one joined with "加入班级…", else the class file beside the bank
// (programFolder + "data/class.ini"), whose copy is then kept (renewed) in the user's private data. nullopt
// when the bank has none, or when the file beside it cannot be used (its cause in *error).
std::optional<ClassFile> classOfBank(const ClassStore& store, const QString& programFolder,
                                     const QString& bankId, QString* error = nullptr);
// "加入班级…": the class file at `path` read, kept and remembered for the bank; nullopt with the cause.
std::optional<ClassFile> joinClass(const ClassStore& store, const QString& path, const QString& bankId,
                                   QString* error = nullptr);
// The account of the dialog's entries: a student needs a name, a valid number and a password; the teacher
// a password only. nullopt when something is missing.
std::optional<ClassAccount> accountOf(const QString& name, const QString& number, const QString& password,
                                      bool teacher);

} // namespace sj
