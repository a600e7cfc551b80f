// SPDX-License-Identifier: GPL-3.0-or-later
// HTML contents to text, and the page text with its markup.
#include "fuzzsupport.h"
#include "paper/plaintext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    sj::digestOf(sj::htmlToText(bytes));
    sj::htmlPageText(bytes);
    return 0;
}
