// SPDX-License-Identifier: GPL-3.0-or-later
// The 900-byte start-up block and one node record, read from the head of the input; a block that reads
// and writes back must read back the same.
#include "browse/treefile.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    sj::NodeRecord::parse(bytes);
    try {
        const sj::StartupBlock block = sj::StartupBlock::parse(bytes);
        QByteArray again;
        try {
            again = block.toBytes();
        } catch (const sj::TreeFileError&) {
            return 0; // a text that does not encode back into its slot
        }
        const sj::StartupBlock reread = sj::StartupBlock::parse(again);
        if (reread.bankId != block.bankId || reread.treeTextLength != block.treeTextLength ||
            reread.modeByte != block.modeByte || reread.takePasswordRecord != block.takePasswordRecord)
            std::abort();
    } catch (const sj::TreeFileError&) {
    }
    return 0;
}
