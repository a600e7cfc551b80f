#include "base/hugepageheap.h"

#include <QFile>
#include <QList>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
// The flags of the mapping that holds `address`, as /proc/self/smaps lists them ("" when none holds it).
QList<QByteArray> mappingFlags(const void* address) {
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) return {};
    const auto at = reinterpret_cast<quintptr>(address);
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const QList<QByteArray> range = fields.value(0).split('-');
        if (range.size() == 2 && !fields.value(0).endsWith(':')) {
            bool okFrom = false, okTo = false;
            const quintptr from = range[0].toULongLong(&okFrom, 16), to = range[1].toULongLong(&okTo, 16);
            inside = okFrom && okTo && at >= from && at < to;
        } else if (inside && line.startsWith("VmFlags:")) {
            return fields.mid(1);
        }
    }
    return {};
}
} // namespace

// The heap grows by the span at once, advised for huge pages: a large block (below the allocator's mmap
// ceiling) allocated afterwards comes from it, not from a mapping of its own.
TEST(HugePageHeap, LaterBlocksComeFromTheAdvisedSpan) {
    const std::size_t span = sj::reserveHugePageHeap(std::size_t(16) << 20);
    if (span == 0) GTEST_SKIP() << "no huge pages for the heap here";
    EXPECT_GE(span, std::size_t(14) << 20);
    const std::size_t size = std::size_t(4) << 20;
    auto* block = static_cast<char*>(std::malloc(size));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(mappingFlags(block + size - 1).contains("hg"));
    std::free(block);
}
