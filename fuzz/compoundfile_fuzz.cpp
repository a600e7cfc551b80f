// SPDX-License-Identifier: GPL-3.0-or-later
// The compound file container of ".xls" files: a day's export in the bank folder is read before a sheet is
// added, and it may be cut short or come with the bank.
#include "fuzzsupport.h"
#include "stats/compoundfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    QString error;
    const std::optional<QByteArray> stream = sj::cfb::readStream(bytes, QStringLiteral("Workbook"), &error);
    // A stream never comes back larger than the file that holds it.
    if (stream && stream->size() > bytes.size()) std::abort();
    if (!stream && error.isEmpty()) std::abort();
    return 0;
}
