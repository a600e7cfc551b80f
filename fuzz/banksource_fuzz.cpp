// SPDX-License-Identifier: GPL-3.0-or-later
// The authoring tool's YAML bank source; content paths resolve in an empty scratch folder.
#include "bank/banksource.h"
#include "fuzzsupport.h"
#include "paper/plaintext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        sj::authoring::parseBankSource(sj::utf8FileText(fuzz::bytesOf(data, size)), fuzz::scratch());
    } catch (const sj::authoring::SourceError&) {
    }
    return 0;
}
