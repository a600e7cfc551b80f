// SPDX-License-Identifier: GPL-3.0-or-later
// Answer files as "还原" reads them: the header, then the payload unpacked (into memory: the file part of
// the unpacking is the same for every input).
#include "answering/answerheader.h"
#include "fuzzsupport.h"
#include "store/packing.h"

#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    qint32 length = 0;
    const std::optional<sj::AnswerFileHeader> header =
        sj::AnswerFileHeader::decode(bytes.left(sj::kAnswerPayloadOffset), &length);
    if (!header || length != sj::kAnswerHeaderLength) return 0;
    // What was read is written back the same (short strings are cut at their slot, never overrun).
    if (header->encode().size() != sj::kAnswerPayloadOffset) std::abort();
    const QString file = fuzz::inputFile(QStringLiteral("answers.bin"), bytes);
    QByteArray payload;
    try {
        sj::pack::DeCompressionfile(file, QString(), sj::pack::InMemory,
                                    qint64(size) - sj::kAnswerPayloadOffset, sj::kAnswerPayloadOffset,
                                    &payload);
    } catch (const std::exception&) {
    }
    return 0;
}
