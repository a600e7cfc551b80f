// SPDX-License-Identifier: GPL-3.0-or-later
// The chapter tree text (GBK lines, leading tabs or blanks for the level): every node's parent comes
// before it and is one level up.
#include "base/gbk.h"
#include "browse/treefile.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const QVector<sj::TreeNode> nodes = sj::parseTreeText(sj::gbk::decode(fuzz::bytesOf(data, size)));
        for (int i = 0; i < nodes.size(); ++i) {
            const int p = nodes[i].parent;
            if (p >= i || (p < 0 && nodes[i].level != 0) || (p >= 0 && nodes[p].level + 1 != nodes[i].level))
                std::abort();
        }
    } catch (const sj::TreeFileError&) {
    }
    return 0;
}
