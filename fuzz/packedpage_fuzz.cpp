// SPDX-License-Identifier: GPL-3.0-or-later
// Packed pages unpacked into a scratch folder: nothing may appear outside it.
#include "fuzzsupport.h"
#include "store/packing.h"

#include <QDirIterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString page = fuzz::inputFile(QStringLiteral("page.bin"), fuzz::bytesOf(data, size));
    const QString out = fuzz::scratch() + QStringLiteral("/out");
    try {
        sj::pack::getallfile(out, page);
    } catch (const std::exception&) {
    }
    // The scratch folder holds the input and the unpacked folder, nothing else.
    const QStringList names =
        QDir(fuzz::scratch())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (name != QLatin1String("page.bin") && name != QLatin1String("out")) {
            fprintf(stderr, "unpacking wrote outside its folder: %s\n", qPrintable(name));
            std::abort();
        }
    QDirIterator it(out, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (it.next(), it.fileInfo().isSymLink()) {
            fprintf(stderr, "unpacking made a link: %s\n", qPrintable(it.filePath()));
            std::abort();
        }
    QDir(out).removeRecursively();
    return 0;
}
