// SPDX-License-Identifier: GPL-3.0-or-later
#include "answering/answerheader.h"

#include "base/gbk.h"

namespace sj {

namespace {

// Slots of the header after the length: (offset, size of the slot including its length byte).
constexpr int kVersionSlot = 4, kVersionSize = 11;
constexpr int kClockSlot = 15, kClockSize = 21;
constexpr int kBankSlot = 36, kBankSize = 21;
constexpr int kDateSlot = 57, kDateSize = 21;
constexpr int kSpareSlot = 78, kSpareSize = 51;
constexpr int kDataVersionSlot = 129, kDataVersionSize = 11;
// The slots follow one another with no gap (4+11=15, 15+21=36, 36+21=57, 57+21=78), and the last
// one ends exactly where the payload starts, at byte 140.
static_assert(kDataVersionSlot + kDataVersionSize == kAnswerPayloadOffset);
static_assert(kSpareSlot + kSpareSize == kDataVersionSlot);

// The text is encoded as GBK and cut to size - 1 bytes, so that the length byte and the text fit
// the slot. A 21-byte clock slot holds at most 20 bytes, and any bytes after the text keep the
// zeros the caller put there.
void putShortString(QByteArray& out, int slot, int size, const QString& text) {
    const QByteArray bytes = gbk::cut(gbk::encode(text), size - 1);
    out[slot] = char(bytes.size());
    for (int i = 0; i < bytes.size(); ++i)
        out[slot + 1 + i] = bytes[i];
}

QString getShortString(const QByteArray& in, int slot, int size) {
    // The length byte is read unsigned and capped at size - 1. A damaged byte of 255 in an 11-byte
    // slot then reads only 10 bytes and never runs into the next slot.
    const int n = qMin(int(static_cast<unsigned char>(in[slot])), size - 1);
    return gbk::decode(in.constData() + slot + 1, n);
}

} // namespace

QByteArray AnswerFileHeader::encode() const {
    // The buffer starts all zero, so every byte that no string writes stays zero.
    QByteArray out(kAnswerPayloadOffset, '\0');
    const qint32 l = kAnswerHeaderLength;
    // The length is stored little-endian, so 136 is written as the bytes 0x88, 0, 0, 0.
    for (int i = 0; i < 4; ++i)
        out[i] = char(l >> (8 * i) & 0xFF);
    putShortString(out, kVersionSlot, kVersionSize, programVersion);
    putShortString(out, kClockSlot, kClockSize, clockText);
    putShortString(out, kBankSlot, kBankSize, bankId);
    putShortString(out, kDateSlot, kDateSize, date);
    putShortString(out, kSpareSlot, kSpareSize, QString());
    putShortString(out, kDataVersionSlot, kDataVersionSize, dataVersion);
    return out;
}

std::optional<AnswerFileHeader> AnswerFileHeader::decode(const QByteArray& bytes, qint32* length) {
    if (bytes.size() < 4) return std::nullopt;
    quint32 l = 0;
    // The length is rebuilt little-endian, going from byte 3 down to byte 0.
    for (int i = 3; i >= 0; --i)
        l = l << 8 | static_cast<unsigned char>(bytes[i]);
    if (length) *length = qint32(l);
    AnswerFileHeader h;
    // A different length gives a header with every string empty rather than nullopt. The caller
    // tells this form apart only through *length.
    if (qint32(l) != kAnswerHeaderLength) return h; // another form: only the length says so
    // All 140 bytes are required only when the length is 136.
    if (bytes.size() < kAnswerPayloadOffset) return std::nullopt;
    h.programVersion = getShortString(bytes, kVersionSlot, kVersionSize);
    h.clockText = getShortString(bytes, kClockSlot, kClockSize);
    h.bankId = getShortString(bytes, kBankSlot, kBankSize);
    h.date = getShortString(bytes, kDateSlot, kDateSize);
    h.dataVersion = getShortString(bytes, kDataVersionSlot, kDataVersionSize);
    return h;
}

} // namespace sj
