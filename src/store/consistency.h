// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Consistency record of a bank: a 196-byte record kept as the packed page in init.nl, row mark 'fien'.
// Bytes 24..27 hold the highest tk.id and 28..31 the highest nldata.id (int32 LE) when the bank was last
// changed; the other bytes are kept as they are.
#include <QByteArray>

namespace sj {

class Tdm1;

class ConsistencyRecord {
public:
    static constexpr int kSize = 196;
    static constexpr int kTkOffset = 24;
    static constexpr int kNlOffset = 28;

    ConsistencyRecord() : bytes_(kSize, '\0') {}
    // Takes the first kSize bytes (zero-filled when shorter).
    explicit ConsistencyRecord(const QByteArray& bytes);

    qint32 maxTkId() const;
    qint32 maxNlId() const;
    void setMaxTkId(qint32 id);
    void setMaxNlId(qint32 id);
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// Checks the bank's record against its highest ids (a failing max query counts as 0). False when the
// record is missing or out of step by more than 1 (the caller posts message 501). When `copy` is given it
// receives the record that was read.
bool filetojy(Tdm1& dm, ConsistencyRecord* copy = nullptr);

// Authoring side: put the current highest tk.id (nldata.id) into the record and store it in the bank.
bool setfiletojy(Tdm1& dm, ConsistencyRecord& record);
bool setfiletojynd(Tdm1& dm, ConsistencyRecord& record);

} // namespace sj
