// SPDX-License-Identifier: GPL-3.0-or-later
// RTF contents to text.
#include "fuzzsupport.h"
#include "paper/plaintext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    // Each input goes through the RTF reader once: richTextOf reads RTF with it, other text without.
    sj::richTextOf(bytes);
    if (!bytes.startsWith("{\\rtf")) sj::rtfToText(bytes);
    return 0;
}
