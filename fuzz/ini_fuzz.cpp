// SPDX-License-Identifier: GPL-3.0-or-later
// INI text (settings beside the program, the bank's settings file): reads, then one write that must read
// back.
#include "base/inifile.h"
#include "fuzzsupport.h"

#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString file = fuzz::inputFile(QStringLiteral("settings.ini"), fuzz::bytesOf(data, size));
    // Each read parses the whole file; three look-ups cover a section's case and a key's.
    static const std::pair<const char*, const char*> lookups[] = {
        {"sys", "tmnum"}, {"pz", "title"}, {"SYS", "font"}};
    for (const auto& [section, key] : lookups)
        sj::readinifile(file, QString::fromLatin1(section), QString(), QString::fromLatin1(key));
    if (sj::writeinifile(file, QStringLiteral("fz"), QStringLiteral("值 1"), QStringLiteral("k")) &&
        sj::readinifile(file, QStringLiteral("fz"), QString(), QStringLiteral("k")) != QStringLiteral("值 1"))
        std::abort();
    return 0;
}
