// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "模拟考试": condition rows for a paper like an exam, one row per question type of the bank in the bank's
// order of types, each with a count that suits its kind and that the bank can give.
#include "assembly/conditions.h"

#include <QVector>

namespace sj {

class Database;

// The count a mock exam asks of a type of grading kind `txmark`: 单选 20, 多选 10, 判断 10, 填空 10, 简答 5,
// other kinds 3.
int mockExamCount(const QString& txmark);

// One row per type (tk.tx) of the bank's completely stored main questions, in the order of the bank's type
// list; the count is mockExamCount of the type's kind, at most the questions the type has. Throws SqlError.
QVector<ConditionRow> mockExamRows(Database& bank);

// The conditions of a mock exam: those rows, over all chapters, from all questions.
AssemblyConditions mockExamConditions(const QVector<ConditionRow>& rows);

} // namespace sj
