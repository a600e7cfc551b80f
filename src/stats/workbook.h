// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A workbook of worksheets holding text and number cells, saved and read in the binary format of ".xls"
// files (BIFF8 records in the "Workbook" stream of a compound file), which the common spreadsheet programs
// open. The reader is tolerant: it takes the cells (text, numbers, cached formula results), column widths
// and sheet names of a workbook written by another program and ignores what this writer cannot hold.
#include "stats/compoundfile.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>
#include <optional>

namespace sj::xls {

// The sheet format allows 65536 rows and 256 columns.
inline constexpr int kMaxRows = 65536;
inline constexpr int kMaxColumns = 256;

// The cell formats this writer knows: thin right/top/bottom borders or none, each with the general or the
// text number format ("@").
enum class CellStyle : quint8 { Plain, Bordered, BorderedText, Text };

struct Cell {
    enum class Kind : quint8 { Empty, Text, Number };
    Kind kind = Kind::Empty;
    CellStyle style = CellStyle::Plain;
    double number = 0;
    QString text;

    bool operator==(const Cell&) const = default;
};

class Sheet {
public:
    explicit Sheet(QString name = {}) : name_(std::move(name)) {}

    const QString& name() const { return name_; }
    // Rows and columns are 0-based here; false when outside the sheet.
    bool setText(int row, int column, const QString& text);
    bool setNumber(int row, int column, double value);
    bool setStyle(int row, int column, CellStyle style);
    // Width in characters (the sheet format stores 1/256 of a character).
    bool setColumnWidth(int column, double characters);

    // An empty cell for positions without content.
    const Cell& cell(int row, int column) const;
    int rowCount() const { return int(rows_.size()); }
    int columnCount(int row) const { return row < rows_.size() ? int(rows_[row].size()) : 0; }
    // Column -> width in 1/256 of a character, for the columns given a width.
    const QMap<int, int>& columnWidths() const { return widths_; }
    void setColumnWidthUnits(int column, int units) { widths_[column] = units; }

    Cell* mutableCell(int row, int column); // grows the sheet; nullptr outside it

private:
    QString name_;
    QVector<QVector<Cell>> rows_;
    QMap<int, int> widths_;
};

class Workbook {
public:
    // A new workbook as the spreadsheet programs make one: three empty sheets "Sheet1" .. "Sheet3", the
    // first active.
    static Workbook blank();
    // The workbook in file bytes; nothing when they are not a readable workbook (error: the cause).
    static std::optional<Workbook> read(const QByteArray& file, QString* error = nullptr);

    QList<Sheet> sheets;
    int activeSheet = 0;

    // The file bytes: a compound file whose "Workbook" stream holds the sheets.
    QByteArray toFile() const;
    // The same bytes handed to sink in a few large pieces (for writing straight to a file); false when the
    // sink refused bytes.
    bool write(const cfb::Sink& sink) const;
};

} // namespace sj::xls
