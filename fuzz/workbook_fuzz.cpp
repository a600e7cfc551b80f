// SPDX-License-Identifier: GPL-3.0-or-later
// Workbooks as the export reads the day's file: the records of every worksheet; what was read is written
// again and must read back, with the same sheets and the same short texts.
#include "fuzzsupport.h"
#include "stats/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<sj::xls::Workbook> book = sj::xls::Workbook::read(fuzz::bytesOf(data, size));
    if (!book) return 0;
    const std::optional<sj::xls::Workbook> again = sj::xls::Workbook::read(book->toFile());
    if (!again || again->sheets.size() != book->sheets.size()) std::abort();
    for (int i = 0; i < book->sheets.size(); ++i) {
        const sj::xls::Sheet& a = book->sheets[i];
        const sj::xls::Sheet& b = again->sheets[i];
        for (int r = 0; r < a.rowCount(); ++r)
            for (int c = 0; c < a.columnCount(r); ++c) {
                const sj::xls::Cell& cell = a.cell(r, c);
                if (cell.kind == sj::xls::Cell::Kind::Text && cell.text.size() <= 255 &&
                    b.cell(r, c).text != cell.text)
                    std::abort();
            }
    }
    return 0;
}
