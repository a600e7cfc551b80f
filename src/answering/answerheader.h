// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 140 bytes that open an answer file: a 4-byte header length (136), then short strings (GBK) that
// name the bank and the versions the answers belong to.
#include <QByteArray>
#include <QString>
#include <optional>

namespace sj {

constexpr qint32 kAnswerHeaderLength = 136;
constexpr int kAnswerPayloadOffset = kAnswerHeaderLength + 4;

struct AnswerFileHeader {
    QString programVersion; // of the start-up block, up to 10 bytes
    QString clockText;      // the answering clock at the time of the backup, up to 20 bytes
    QString bankId;         // up to 20 bytes
    QString date;           // "yyyy-MM-dd"
    QString dataVersion;    // of the start-up block, up to 10 bytes

    // The 140 bytes that open a file: length, then the header (unused bytes zero).
    QByteArray encode() const;
    // From the first bytes of a file; nullopt when they are fewer than 4, or the length is 136 and they
    // are fewer than 140. *length receives the stored header length.
    static std::optional<AnswerFileHeader> decode(const QByteArray& bytes, qint32* length);
};

} // namespace sj
