// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/consistency.h"

#include "store/datamodule.h"

#include <QFile>
#include <QtEndian>
#include <cstdlib>

namespace sj {

// Cuts the input to kSize and pads it with zeros, so every accessor can read bytes 24..31 without
// a bounds check. A 30-byte input, for example, becomes 196 bytes with bytes 30..195 zero.
ConsistencyRecord::ConsistencyRecord(const QByteArray& bytes) : bytes_(bytes.left(kSize)) {
    if (bytes_.size() < kSize) bytes_.append(QByteArray(kSize - bytes_.size(), '\0'));
}

qint32 ConsistencyRecord::maxTkId() const {
    return qFromLittleEndian<qint32>(bytes_.constData() + kTkOffset);
}
qint32 ConsistencyRecord::maxNlId() const {
    return qFromLittleEndian<qint32>(bytes_.constData() + kNlOffset);
}
void ConsistencyRecord::setMaxTkId(qint32 id) {
    qToLittleEndian<qint32>(id, bytes_.data() + kTkOffset);
}
void ConsistencyRecord::setMaxNlId(qint32 id) {
    qToLittleEndian<qint32>(id, bytes_.data() + kNlOffset);
}

namespace {

const QString kRecordQuery = QStringLiteral("select * from init where mark='fien'");

// Highest id of a bank table; a failing query counts as 0.
qint64 maxId(Tdm1& dm, const QString& table) {
    try {
        // selectSql gives 0 when there are no rows, and max(id) of an empty table is NULL, so both
        // count as 0. The table name goes into the text unquoted; the callers here pass only the
        // literals tk and nldata.
        if (dm.selectSql(QStringLiteral("select max(id) from ") + table) == 0) return 0;
        return dm.selectSql1.isNull(0) ? 0 : dm.selectSql1.value(0).toLongLong();
    } catch (const std::exception&) {
        return 0;
    }
}

// Writes the record to filetmp in the work folder and closes it before DiskToDB1 packs it into
// init.nl on the row mark='fien'. The quote "'" makes the key bind as text. The temporary file is
// removed whether or not the store worked.
bool storeRecord(Tdm1& dm, const ConsistencyRecord& record) {
    const QString file = dm.workFolder() + QStringLiteral("filetmp");
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(record.bytes()) != record.bytes().size())
            return false;
    }
    const bool ok = dm.DiskToDB1(QStringLiteral("'"), QStringLiteral("init"), file, QStringLiteral("nl"),
                                 QStringLiteral("fien"), QStringLiteral("mark"));
    QFile::remove(file);
    return ok;
}

} // namespace

bool filetojy(Tdm1& dm, ConsistencyRecord* copy) {
    // DBToDisk unpacks the stored page and returns its main file's path. An empty path (no row, or
    // a failed unpack) means there is no record.
    const QString path =
        dm.DBToDisk(kRecordQuery, QStringLiteral("nl"), dm.workFolder() + QStringLiteral("filetmp"));
    if (path.isEmpty()) return false;
    QByteArray bytes;
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    }
    QFile::remove(path);
    // Both counters must be present; a shorter record is damaged.
    if (bytes.size() < ConsistencyRecord::kNlOffset + 4) return false;
    const ConsistencyRecord record(bytes);
    if (copy) *copy = record;
    const qint64 tk = maxId(dm, QStringLiteral("tk"));
    const qint64 nl = maxId(dm, QStringLiteral("nldata"));
    // The comparison runs only when the bank holds rows. With a record of tk 100 and nl 50, bank
    // maxima of 101 and 50 pass, but 103 fails because 3 > 1. An empty bank passes whatever the
    // record says.
    if ((tk > 0 || nl > 0) &&
        (std::llabs(tk - record.maxTkId()) > 1 || std::llabs(nl - record.maxNlId()) > 1))
        return false;
    return true;
}

bool setfiletojy(Tdm1& dm, ConsistencyRecord& record) {
    // Only the tk counter changes; every other byte, the nl counter included, is stored as the
    // record already held it.
    record.setMaxTkId(qint32(maxId(dm, QStringLiteral("tk"))));
    return storeRecord(dm, record);
}

bool setfiletojynd(Tdm1& dm, ConsistencyRecord& record) {
    record.setMaxNlId(qint32(maxId(dm, QStringLiteral("nldata"))));
    return storeRecord(dm, record);
}

} // namespace sj
