// SPDX-License-Identifier: GPL-3.0-or-later
// Compressed items and chunked items, as read from a bank's content columns.
#include "fuzzsupport.h"
#include "store/packing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    try {
        sj::pack::inflateItem(bytes);
    } catch (const std::exception&) {
    }
    try {
        sj::pack::inflateSource(bytes);
    } catch (const std::exception&) {
    }
    return 0;
}
