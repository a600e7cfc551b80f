// SPDX-License-Identifier: GPL-3.0-or-later
#include "browse/treefile.h"

#include "base/gbk.h"
#include "store/packing.h"

#include <QtEndian>
#include <optional>
#include <zlib.h>

namespace sj {

namespace {

// There is no bounds check: callers must ensure that offset + 4 fits in the bytes.
qint32 readInt32(QByteArrayView bytes, int offset) {
    return qFromLittleEndian<qint32>(bytes.data() + offset);
}

void writeInt32(QByteArray& bytes, int offset, qint32 value) {
    qToLittleEndian<qint32>(value, bytes.data() + offset);
}

// Reading past the end gives 0, so the flags of a short record read as false.
quint8 byteAt(QByteArrayView bytes, int offset) {
    return offset < bytes.size() ? static_cast<quint8>(bytes[offset]) : 0;
}

// Slot of `slotSize` bytes: a length byte and up to slotSize - 1 GBK bytes.
QString readShortString(QByteArrayView bytes, int offset, int slotSize) {
    if (offset >= bytes.size()) return {};
    // The length byte is clamped to the slot and then to the bytes left. Example: slot 31 with a
    // length byte of 40 reads 30 bytes.
    qsizetype length = qMin<qsizetype>(static_cast<quint8>(bytes[offset]), slotSize - 1);
    length = qMin(length, bytes.size() - offset - 1);
    return gbk::decode(bytes.data() + offset + 1, length);
}

void writeShortString(QByteArray& bytes, int offset, int slotSize, const QString& text, const char* field) {
    const QByteArray encoded = gbk::encode(text);
    // The check runs before anything is written. A slot of 11 takes at most 10 bytes, and exactly
    // 10 is accepted.
    if (encoded.size() > slotSize - 1)
        throw TreeFileError(std::string(field) + " is longer than " + std::to_string(slotSize - 1) +
                            " bytes");
    bytes[offset] = static_cast<char>(encoded.size());
    std::copy(encoded.begin(), encoded.end(), bytes.begin() + offset + 1);
}

// A compressed item as the tree file holds it: U, then a zlib stream of U bytes, nothing after. Returns
// nothing when the stream is damaged or does not give exactly U bytes. With streamEnd, also reports where
// the zlib stream ends (anything after it is not part of the stream).
std::optional<QByteArray> inflatePlainItem(QByteArrayView item, qsizetype* streamEnd = nullptr) {
    if (item.size() < 4) return std::nullopt;
    const qint32 declared = readInt32(item, 0);
    // A negative or oversized declared size is refused before inflating starts.
    if (declared < 0 || declared > kMaxTreeTextBytes) return std::nullopt;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return std::nullopt;
    // The declared size is not trusted for the allocation: the output grows with what inflates.
    QByteArray out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(item.data() + 4));
    zs.avail_in = static_cast<uInt>(item.size() - 4);
    int rc = Z_OK;
    char buffer[16384];
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - zs.avail_out));
        // Inflating stops as soon as the output passes the declared size, so memory stays within
        // the declared size plus one buffer.
        if (out.size() > declared) break;
        // Z_OK with no input left and room still in the buffer means the stream needs bytes the
        // item does not hold.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) break; // truncated stream
    }
    // The count of consumed bytes is taken before inflateEnd releases the stream.
    const qsizetype consumed = item.size() - 4 - zs.avail_in;
    inflateEnd(&zs);
    // The stream must reach its end and give exactly the declared size; Z_BUF_ERROR and data
    // errors also end up here.
    if (rc != Z_STREAM_END || out.size() != declared) return std::nullopt;
    if (streamEnd) *streamEnd = 4 + consumed;
    return out;
}

QByteArray inflateTreeText(QByteArrayView item) {
    qsizetype end = 0;
    // The plain form is accepted only when the stream ends exactly at the item's end; any trailing
    // bytes send the item to the packer.
    if (auto plain = inflatePlainItem(item, &end); plain && end == item.size()) return *plain;
    // Not the plain form: let the packer read it (a scrambled item with its trailer).
    if (item.size() >= 4 && readInt32(item, 0) > kMaxTreeTextBytes)
        throw TreeFileError("tree text is larger than " + std::to_string(kMaxTreeTextBytes) + " bytes");
    try {
        return pack::inflateItem(item, kMaxTreeTextBytes);
    } catch (const pack::PackError& e) {
        throw TreeFileError(std::string("damaged tree text: ") + e.what());
    }
}

} // namespace

StartupBlock StartupBlock::parse(QByteArrayView bytes) {
    // The size check makes every fixed offset below readable.
    if (bytes.size() < kSize) throw TreeFileError("start-up block is shorter than 900 bytes");
    StartupBlock b;
    b.authorText = readShortString(bytes, 0, 31);
    b.programVersion = readShortString(bytes, 31, 11);
    b.bankId = readShortString(bytes, 42, 21);
    b.dataVersion = readShortString(bytes, 63, 11);
    // Password records are copied raw, not decoded.
    b.takePasswordRecord = bytes.sliced(188, kPasswordRecordSize).toByteArray();
    b.gradePasswordRecord = bytes.sliced(208, kPasswordRecordSize).toByteArray();
    b.treePanelWidth = readInt32(bytes, 236);
    b.treeTextLength = readInt32(bytes, 240);
    b.nodeRecordSize = readInt32(bytes, 244);
    b.nodeRecordsPosition = readInt32(bytes, 248);
    b.modeByte = byteAt(bytes, 252);
    b.startKind = byteAt(bytes, 292);
    b.backgroundColor = readInt32(bytes, 296);
    b.fontName = readShortString(bytes, 300, 20);
    b.fontSize = readInt32(bytes, 320);
    b.fontColor = readInt32(bytes, 324);
    b.fontStyle = byteAt(bytes, 328);
    return b;
}

QByteArray StartupBlock::toBytes() const {
    // The buffer starts zero-filled, so bytes covered by no field are written as zero; a parse
    // followed by toBytes does not keep them.
    QByteArray out(kSize, '\0');
    writeShortString(out, 0, 31, authorText, "author text");
    writeShortString(out, 31, 11, programVersion, "program version");
    writeShortString(out, 42, 21, bankId, "bank id");
    writeShortString(out, 63, 11, dataVersion, "data version");
    // The size check runs before the copies, so neither record can be written past its 20-byte
    // place.
    if (takePasswordRecord.size() != kPasswordRecordSize || gradePasswordRecord.size() != kPasswordRecordSize)
        throw TreeFileError("a password record is not 20 bytes");
    std::copy(takePasswordRecord.begin(), takePasswordRecord.end(), out.begin() + 188);
    std::copy(gradePasswordRecord.begin(), gradePasswordRecord.end(), out.begin() + 208);
    writeInt32(out, 236, treePanelWidth);
    writeInt32(out, 240, treeTextLength);
    writeInt32(out, 244, nodeRecordSize);
    writeInt32(out, 248, nodeRecordsPosition);
    out[252] = static_cast<char>(modeByte);
    out[292] = static_cast<char>(startKind);
    writeInt32(out, 296, backgroundColor);
    writeShortString(out, 300, 20, fontName, "font name");
    writeInt32(out, 320, fontSize);
    writeInt32(out, 324, fontColor);
    out[328] = static_cast<char>(fontStyle);
    return out;
}

// There is no size check here: byteAt and readShortString keep reads inside the bytes. Only a byte
// of exactly 1 reads as true, and toBytes writes back 1 or 0.
NodeRecord NodeRecord::parse(QByteArrayView bytes) {
    NodeRecord r;
    r.key = readShortString(bytes, 0, 65);
    r.kind = byteAt(bytes, 65);
    r.needTakePassword = byteAt(bytes, 197) == 1;
    r.needGradePassword = byteAt(bytes, 198) == 1;
    r.noCopy = byteAt(bytes, 199) == 1;
    r.expandOnLoad = byteAt(bytes, 200) == 1;
    r.expandOnSelect = byteAt(bytes, 201) == 1;
    return r;
}

QByteArray NodeRecord::toBytes() const {
    QByteArray out(kSize, '\0');
    writeShortString(out, 0, 65, key, "node key");
    out[65] = static_cast<char>(kind);
    out[197] = needTakePassword ? 1 : 0;
    out[198] = needGradePassword ? 1 : 0;
    out[199] = noCopy ? 1 : 0;
    out[200] = expandOnLoad ? 1 : 0;
    out[201] = expandOnSelect ? 1 : 0;
    return out;
}

QVector<TreeNode> parseTreeText(const QString& text) {
    // Both LF and CR LF endings are accepted. The empty piece after a final newline is dropped,
    // but empty lines in between become nodes with empty text.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();

    QVector<TreeNode> nodes;
    nodes.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Each leading tab or space counts as one level.
        int indent = 0;
        while (indent < line.size() &&
               (line[indent] == QLatin1Char('\t') || line[indent] == QLatin1Char(' ')))
            ++indent;
        TreeNode node;
        node.text = line.mid(indent);
        if (nodes.isEmpty()) {
            node.level = 0; // the first line is top level whatever its indentation
        } else {
            const int previous = nodes.size() - 1;
            const int previousLevel = nodes[previous].level;
            // Example: after a line at level 1, a line with 3 indent characters throws with its
            // 1-based line number.
            if (indent > previousLevel + 1)
                throw TreeTextError("tree text line " + std::to_string(i + 1) +
                                        " is more than one level deeper than the line before it",
                                    i + 1);
            if (indent == previousLevel + 1) {
                node.parent = previous;
            } else {
                // Same level or higher up: a sibling of the previous node's ancestor at this level.
                int ancestor = previous;
                // Trace: with a(0) -> b(1) -> c(2) and indent 1, the walk goes up from c to b, so
                // the new node's parent is a and its level is 1. With indent 2 the walk stops at
                // c, making the node a sibling of c.
                while (nodes[ancestor].level > indent)
                    ancestor = nodes[ancestor].parent;
                node.parent = nodes[ancestor].parent;
            }
            // The level is derived from the parent, not from the raw indent.
            node.level = node.parent < 0 ? 0 : nodes[node.parent].level + 1;
        }
        nodes.append(node);
    }
    return nodes;
}

QString writeTreeText(const QVector<TreeNode>& nodes) {
    QString out;
    int previousLevel = -1;
    for (const TreeNode& node : nodes) {
        // Levels must start at 0 and rise by at most one per line, matching what parseTreeText
        // accepts.
        if (node.level < 0 || node.level > previousLevel + 1)
            throw TreeFileError("chapter levels do not form a tree");
        // Texts with line breaks or leading blanks are refused because they would parse back as
        // different nodes.
        if (node.text.contains(QLatin1Char('\n')) || node.text.contains(QLatin1Char('\r')) ||
            node.text.startsWith(QLatin1Char('\t')) || node.text.startsWith(QLatin1Char(' ')))
            throw TreeFileError("chapter text cannot be stored in the tree text: " + node.text.toStdString());
        // Example: level 2 "x" gives "\t\tx\r\n"; the last line also ends with CR LF.
        out += QString(node.level, QLatin1Char('\t'));
        out += node.text;
        out += QLatin1String("\r\n");
        previousLevel = node.level;
    }
    return out;
}

TreeFile readTreeFile(QByteArrayView data) {
    TreeFile file;
    file.block = StartupBlock::parse(data);
    const StartupBlock& b = file.block;

    // qint64 keeps kSize + textLength from overflowing.
    const qint64 textLength = b.treeTextLength;
    // The text must hold at least the 4-byte size.
    if (textLength < 4 || StartupBlock::kSize + textLength > data.size())
        throw TreeFileError("tree text length is out of range");
    const QByteArray text = inflateTreeText(data.sliced(StartupBlock::kSize, textLength));
    // The record size is checked here because it is used as a divisor below.
    if (b.nodeRecordSize < NodeRecord::kMinSize)
        throw TreeFileError("node record size " + std::to_string(b.nodeRecordSize) + " is too small");
    // Example: "a\nb" and "a\nb\n" both count 2 lines.
    const qsizetype lines = text.count('\n') + (text.endsWith('\n') ? 0 : 1);
    if (lines > kMaxTreeNodes)
        throw TreeFileError("the tree has more than " + std::to_string(kMaxTreeNodes) + " chapters");
    const qint64 position = b.nodeRecordsPosition;
    // Every chapter needs its record: a text of more lines than the file has records is refused before
    // it is split into nodes.
    if (position >= StartupBlock::kSize && position <= data.size() &&
        text.count('\n') > (data.size() - position) / b.nodeRecordSize + 1)
        throw TreeFileError("the tree file holds fewer node records than chapters");
    file.nodes = parseTreeText(gbk::decode(text));

    const qint64 needed = qint64(file.nodes.size()) * b.nodeRecordSize;
    // The exact test: every parsed node needs one full record from `position` onward.
    if (position < StartupBlock::kSize || position > data.size() || data.size() - position < needed)
        throw TreeFileError("the tree file holds fewer node records than chapters");
    file.records.reserve(file.nodes.size());
    for (qsizetype i = 0; i < file.nodes.size(); ++i)
        file.records.append(
            NodeRecord::parse(data.sliced(position + i * b.nodeRecordSize, b.nodeRecordSize)));
    return file;
}

QByteArray writeTreeFile(const TreeFile& file) {
    // Records pair with nodes by index.
    if (file.records.size() != file.nodes.size())
        throw TreeFileError("every chapter needs exactly one node record");
    const QByteArray text = gbk::encode(writeTreeText(file.nodes));
    QByteArray item = pack::compressItem(text, pack::ItemOptions{false, 9});
    // The tree file keeps the item without trailer: cut it where the zlib stream ends.
    qsizetype end = 0;
    // The packer's item must decode as the plain form; otherwise the file would not read back.
    if (!inflatePlainItem(item, &end))
        throw TreeFileError("the packer did not give an unscrambled item for the tree text");
    // Cutting at the stream's end drops the packer's trailer.
    item.truncate(end);

    StartupBlock block = file.block;
    block.treeTextLength = static_cast<qint32>(item.size());
    // Records are always written at NodeRecord::kSize, whatever size the file was read with.
    block.nodeRecordSize = NodeRecord::kSize;
    // The records start right after the compressed text.
    block.nodeRecordsPosition = static_cast<qint32>(StartupBlock::kSize + item.size());

    QByteArray out = block.toBytes();
    out += item;
    for (const NodeRecord& record : file.records)
        out += record.toBytes();
    return out;
}

QString nodePath(const QVector<TreeNode>& nodes, int index) {
    QString path;
    // The walk relies on each parent index coming earlier, with -1 at the top. Example: for c
    // under b under a, the path is "a->b->c->"; an index out of range gives an empty path.
    for (int i = index; i >= 0 && i < nodes.size(); i = nodes[i].parent)
        path.prepend(nodes[i].text + QLatin1String("->"));
    return path;
}

QString rootName(const QVector<TreeNode>& nodes, int index) {
    if (index < 0 || index >= nodes.size()) return {};
    while (nodes[index].parent >= 0)
        index = nodes[index].parent;
    return nodes[index].text;
}

int descendantCount(const QVector<TreeNode>& nodes, int index) {
    if (index < 0 || index >= nodes.size()) return 0;
    int next = index + 1;
    // Nodes are in pre-order, so the descendants are the following nodes at deeper levels.
    // Example: levels 0,1,2,1,0 from index 0 stop at index 4, giving 3.
    while (next < nodes.size() && nodes[next].level > nodes[index].level)
        ++next;
    return next - index - 1;
}

bool anyFlagInSubtree(const QVector<TreeNode>& nodes, const QVector<NodeRecord>& records, int index,
                      int kind) {
    int first = 0;
    int last = static_cast<int>(nodes.size()) - 1;
    // A negative index means the whole tree.
    if (index >= 0) {
        if (index >= nodes.size()) return false;
        first = index;
        last = index + descendantCount(nodes, index);
    }
    // The range is clamped to the records present, so fewer records than nodes never reads out of
    // range.
    last = qMin(last, static_cast<int>(records.size()) - 1);
    for (int i = first; i <= last; ++i) {
        const NodeRecord& r = records[i];
        // Kind 1 tests the take password and kind 2 the grade password; any other kind gives
        // false.
        if ((kind == 1 && r.needTakePassword) || (kind == 2 && r.needGradePassword)) return true;
    }
    return false;
}

} // namespace sj
