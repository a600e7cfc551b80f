// SPDX-License-Identifier: GPL-3.0-or-later
// The bank's tree file: start-up block, compressed tree text and node records; then navigation over what
// was read.
#include "browse/treefile.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    try {
        const sj::TreeFile file = sj::readTreeFile(bytes);
        const int n = int(file.nodes.size());
        if (file.records.size() != n) std::abort();
        for (int i = 0; i < n && i < 64; ++i) {
            sj::nodePath(file.nodes, i);
            sj::rootName(file.nodes, i);
            if (i + sj::descendantCount(file.nodes, i) >= n) std::abort();
        }
        sj::anyFlagInSubtree(file.nodes, file.records, -1, 1);
    } catch (const sj::TreeFileError&) {
    }
    return 0;
}
