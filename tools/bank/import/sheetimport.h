// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Spreadsheets (.xlsx, .xls): a header row names the columns (题型, 题干, 选项A … 选项H, 答案, 解析, 难度,
// 分值, 章节, or their English names), then one question a row. Chapters come from 章节 ("第一章/第一节"
// for depth). Places are sheet and row ("工作表 Sheet1 第5行").
#include "bank/import/importbase.h"

namespace sj::authoring {

QList<ImportedQuestion> importSheetFile(const QString& path, bool binaryXls, ImportLog& log);

// One sheet's cells as text, rows from the top: the part both spreadsheet formats share.
struct SheetText {
    QString name;
    QList<QStringList> rows;
};
QList<ImportedQuestion> importSheets(const QList<SheetText>& sheets, const QString& file, ImportLog& log);

} // namespace sj::authoring
