// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Exporting a grid (its visible columns and its rows) to a workbook file: title lines, an empty row, the
// bordered heading row with the columns' widths, then every row as bordered text cells. A file that exists
// is read and the list goes onto one of its sheets; the others keep their cells.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace sj {

class Prompter;

inline const QString kMsgNoRecords = QStringLiteral("没有记录无法保存!");
inline const QString kAskTooManyRows =
    QStringLiteral("需要导出的数据过大，Excel最大只能容纳65536行,是否还要继续？");
inline const QString kAskTitle = QStringLiteral("询问");
inline const QString kWorkbookFilter = QStringLiteral("Excel文件(*.xls)");
// A column with this title gets the running number 1, 2, 3 ... instead of its value.
inline const QString kRunningNumberTitle = QStringLiteral("序号");

struct GridColumn {
    QString title;
    int widthPixels = 64;
    bool visible = true;
};

// What a grid shows: `open` false stands for a grid without a data set. Each row holds one value per
// column (hidden ones included); a null value is written as nothing.
struct GridData {
    bool open = false;
    QList<GridColumn> columns;
    QVector<QVector<QVariant>> rows;
};

// The export's progress window and cursor.
class ExportFeedback {
public:
    virtual ~ExportFeedback() = default;
    virtual void waitCursor(bool on) { (void)on; }
    virtual void progressStart(int maximum) { (void)maximum; }
    virtual void progressStep() {}
    virtual void progressEnd() {}
};

struct ExportRequest {
    QStringList titleLines; // empty ones are skipped
    QString fileName;       // empty: the user chooses a file
    int sheetNumber = 1;    // 1-based sheet of an existing file that receives the list
};

struct ExportResult {
    bool written = false;
    QString path;      // the file written
    QString savedName; // the name the user chose (empty when the caller gave the file name)
};

// The rows the sheet format can hold below the title, empty and heading rows.
inline constexpr int kMaxExportRows = 65533;

// The width in characters of a column of `pixels` (a character is 7 pixels), at most 255.
int columnWidthChars(int pixels);
// The file beside `path` for an export that must not replace it: name-1.xls, name-2.xls, ... (the first
// that does not exist).
QString besideName(const QString& path);

ExportResult exportGrid(const GridData& grid, const ExportRequest& request, Prompter& prompter,
                        ExportFeedback* feedback = nullptr);

} // namespace sj
