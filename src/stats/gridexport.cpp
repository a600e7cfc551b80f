// SPDX-License-Identifier: GPL-3.0-or-later
#include "stats/gridexport.h"

#include "base/atomicfile.h"
#include "base/errorlog.h"
#include "base/prompter.h"
#include "stats/workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace sj {

namespace {

// Border ranges are written "A" to a column letter: A..Z, then "A" + the character 38 + c, which names
// AA..AZ up to column 52; wider rows get no borders beyond that.
constexpr int kMaxBorderedColumn = 52;

QString valueText(const QVariant& v) {
    if (v.isNull()) return {};
    return v.toString();
}

struct Feedback {
    ExportFeedback* f;
    ~Feedback() {
        if (f) f->waitCursor(false);
    }
};

} // namespace

int columnWidthChars(int pixels) {
    return int(std::min<long>(std::lround(pixels / 7.0), 255));
}

QString besideName(const QString& path) {
    const QFileInfo info(path);
    const QString stem = info.path() + u'/' + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int n = 1;; ++n) {
        const QString candidate = stem + u'-' + QString::number(n) + suffix;
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
    }
}

namespace {

// The workbook that receives the list, the sheet it goes on and the file it is saved as.
struct Target {
    xls::Workbook book = xls::Workbook::blank();
    int sheetIndex = 0;
    QString path;
    QString savedName;      // the name the user chose
    QString keptUnreadable; // a day file that could not be read, with the cause
};

// An existing file is read and the list goes onto its sheet; one that cannot be read is kept and the list
// goes into a new workbook beside it. Without a file name the user chooses one. Nothing when the export
// stops (a message was shown where one is due).
std::optional<Target> targetOf(const ExportRequest& request, Prompter& prompter) {
    Target t;
    t.path = request.fileName;
    if (t.path.isEmpty()) {
        t.path = prompter.saveFile(QString(), kWorkbookFilter, QString());
        if (t.path.isEmpty()) return std::nullopt;
        if (!t.path.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive)) t.path += QStringLiteral(".xls");
        t.savedName = t.path;
        return t;
    }
    const QFileInfo info(t.path);
    if (!info.exists() && !info.isSymLink()) return t;
    QString cause;
    std::optional<xls::Workbook> existing;
    QFile file(t.path);
    if (info.isSymLink())
        cause = QStringLiteral("是链接");
    else if (!file.open(QIODevice::ReadOnly))
        cause = file.errorString();
    else
        existing = xls::Workbook::read(file.readAll(), &cause);
    if (!existing) {
        // Never replaced: the list goes into a new workbook beside it.
        t.keptUnreadable = QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(t.path), cause);
        saveerror(QStringLiteral("export: cannot read %1: %2").arg(t.path, cause));
        t.path = besideName(t.path);
        return t;
    }
    if (request.sheetNumber < 1 || request.sheetNumber > existing->sheets.size()) {
        const QString text = QStringLiteral("工作簿 %1 没有第 %2 张工作表，无法导出")
                                 .arg(QDir::toNativeSeparators(t.path))
                                 .arg(request.sheetNumber);
        saveerror(text);
        prompter.message(text);
        return std::nullopt;
    }
    t.book = std::move(*existing);
    t.sheetIndex = request.sheetNumber - 1;
    t.book.activeSheet = t.sheetIndex;
    return t;
}

// The title lines, an empty row and the bordered heading row with the columns' widths; returns the
// 1-based row that follows.
int writeHeadings(xls::Sheet& sheet, const QStringList& titleLines, const GridData& grid,
                  const QList<int>& visible) {
    // Rows and columns are 1-based here, as the sheet's users count them.
    int r = 1;
    for (const QString& line : titleLines) {
        if (line.isEmpty()) continue;
        sheet.setText(r - 1, 0, line);
        ++r;
    }
    ++r;
    // Cells are written left to right and each row's border range runs from column A to the cell just
    // written, so every written cell up to the last bordered column gets the borders.
    int c = 0;
    for (int i : visible) {
        ++c;
        sheet.setColumnWidth(c - 1, columnWidthChars(grid.columns[i].widthPixels));
        sheet.setStyle(r - 1, c - 1,
                       c <= kMaxBorderedColumn ? xls::CellStyle::Bordered : xls::CellStyle::Plain);
        sheet.setText(r - 1, c - 1, grid.columns[i].title);
    }
    return r + 1;
}

// Every row from 1-based row r on as text cells, up to the sheet's last row.
void writeRows(xls::Sheet& sheet, int r, const GridData& grid, const QList<int>& visible,
               ExportFeedback* feedback) {
    const int total = int(std::min<qsizetype>(grid.rows.size(), kMaxExportRows));
    if (feedback) feedback->progressStart(total);
    QList<bool> running;
    for (int i : visible)
        running.append(grid.columns[i].title == kRunningNumberTitle);
    const int rowCells = int(std::min<qsizetype>(visible.size(), xls::kMaxColumns));
    int steps = 0;
    for (qsizetype n = 0; n < grid.rows.size() && r <= xls::kMaxRows; ++n) {
        const QVector<QVariant>& row = grid.rows[n];
        // The row gets its width at once rather than cell by cell.
        if (rowCells > 0) sheet.mutableCell(r - 1, rowCells - 1);
        int c = 0;
        for (qsizetype k = 0; k < visible.size(); ++k) {
            // A cell the sheet cannot hold is skipped; the next one takes its column.
            xls::Cell* cell = sheet.mutableCell(r - 1, c);
            if (!cell) continue;
            ++c;
            cell->style = c <= kMaxBorderedColumn ? xls::CellStyle::BorderedText : xls::CellStyle::Text;
            const int i = visible[k];
            const QVariant* value = i < row.size() ? &row[i] : nullptr;
            QString text = running[k] ? QString::number(n + 1) : value ? valueText(*value) : QString();
            if (text.isEmpty() && !(value && !value->isNull())) {
                cell->kind = xls::Cell::Kind::Empty;
                cell->text.clear();
            } else {
                cell->kind = xls::Cell::Kind::Text;
                cell->text = std::move(text);
            }
        }
        ++r;
        if (feedback && steps < total) {
            ++steps;
            feedback->progressStep();
        }
    }
    if (feedback) feedback->progressEnd();
}

// Straight from the records to the file, without gathering the whole file in memory first.
bool save(const xls::Workbook& book, const QString& path, Prompter& prompter) {
    AtomicFile file(path);
    const bool saved = file.open() &&
                       book.write([&](const char* data, qint64 size) { return file.write(data, size); }) &&
                       file.commit();
    if (!saved) {
        const QString text =
            QStringLiteral("保存文件出错: %1\n%2").arg(QDir::toNativeSeparators(path), file.errorString());
        saveerror(text);
        prompter.message(text);
    }
    return saved;
}

} // namespace

ExportResult exportGrid(const GridData& grid, const ExportRequest& request, Prompter& prompter,
                        ExportFeedback* feedback) {
    ExportResult result;
    if (!grid.open) {
        prompter.message(kMsgNoRecords);
        return result;
    }
    if (grid.rows.isEmpty()) return result;
    if (grid.rows.size() > xls::kMaxRows && !prompter.question(kAskTooManyRows, kAskTitle)) return result;
    std::optional<Target> target = targetOf(request, prompter);
    if (!target) return result;
    result.savedName = target->savedName;

    if (feedback) feedback->waitCursor(true);
    Feedback restoreCursor{feedback};
    xls::Sheet& sheet = target->book.sheets[target->sheetIndex];
    QList<int> visible;
    for (int i = 0; i < grid.columns.size(); ++i)
        if (grid.columns[i].visible) visible.append(i);
    const int firstRow = writeHeadings(sheet, request.titleLines, grid, visible);
    writeRows(sheet, firstRow, grid, visible, feedback);
    if (!save(target->book, target->path, prompter)) return result;

    result.written = true;
    result.path = target->path;
    if (!target->keptUnreadable.isEmpty())
        prompter.message(QStringLiteral("文件 %1 无法读取，未作改动；本次导出另存为 %2")
                             .arg(target->keptUnreadable, QDir::toNativeSeparators(target->path)));
    return result;
}

} // namespace sj
