// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/gbk.h"
#include "browse/treefile.h"

#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace sj;

namespace {

// U + zlib stream, as the tree file stores its text.
QByteArray plainItem(const QByteArray& source) {
    // compressBound gives the worst-case size; compress2 at level 9 writes the real length back
    // into size, and the resize trims the buffer to it.
    uLongf size = compressBound(source.size());
    QByteArray stream(size, '\0');
    compress2(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(source.data()),
              source.size(), 9);
    stream.resize(size);
    // The item is the uncompressed length as a little-endian 32-bit value, followed by the stream.
    QByteArray item(4, '\0');
    qToLittleEndian<qint32>(source.size(), item.data());
    return item + stream;
}

// Reads a little-endian 32-bit integer, the form the block's number fields take in these tests.
qint32 int32At(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<qint32>(bytes.data() + offset);
}

// A tree file put together by hand: block, text item, records of the given size.
QByteArray assemble(const QString& text, int recordCount, int recordSize = 240) {
    const QByteArray item = plainItem(gbk::encode(text));
    StartupBlock block;
    block.treeTextLength = item.size();
    block.nodeRecordSize = recordSize;
    // Records follow the block and the item directly.
    block.nodeRecordsPosition = StartupBlock::kSize + item.size();
    QByteArray out = block.toBytes() + item;
    for (int i = 0; i < recordCount; ++i) {
        NodeRecord r;
        r.key = QString("k%1").arg(i);
        r.kind = 1;
        QByteArray bytes = r.toBytes();
        // Each 240-byte record is padded with 0x7f up to recordSize or cut down to it, so larger
        // sizes leave filler for the reader to skip and smaller ones lose the record's tail.
        bytes.resize(recordSize, '\x7f');
        out += bytes;
    }
    return out;
}

} // namespace

// Pins the byte offsets of every block field; toBytes must give exactly 900 bytes.
TEST(StartupBlock, RoundTripAndOffsets) {
    StartupBlock b;
    b.authorText = QString::fromUtf8("作者");
    b.bankId = "BANK0001";
    b.takePasswordRecord = QByteArray(20, '\x21');
    b.gradePasswordRecord = QByteArray(20, '\x22');
    b.treePanelWidth = 220;
    b.treeTextLength = 1234;
    b.nodeRecordsPosition = 2134;
    b.modeByte = 1;
    b.startKind = 3;
    b.backgroundColor = 0xFFEEDD;
    b.fontName = QString::fromUtf8("宋体");
    b.fontSize = 12;
    b.fontColor = 255;
    b.fontStyle = 5;

    const QByteArray bytes = b.toBytes();
    ASSERT_EQ(bytes.size(), 900);
    EXPECT_EQ(bytes[0], 4); // two GBK characters
    // The program and data versions are never set here, yet both are written with their length
    // byte, so they come from StartupBlock's defaults.
    EXPECT_EQ(bytes.mid(31, 6), QByteArray("\x05"
                                           "4.7.1"));
    EXPECT_EQ(bytes.mid(42, 9), QByteArray("\x08"
                                           "BANK0001"));
    EXPECT_EQ(bytes.mid(63, 4), QByteArray("\x03"
                                           "1.4"));
    EXPECT_EQ(bytes[188], '\x21');
    EXPECT_EQ(bytes[227], '\x22');
    EXPECT_EQ(int32At(bytes, 236), 220);
    // nodeRecordSize is not set either and is written as 240.
    EXPECT_EQ(int32At(bytes, 244), 240);
    EXPECT_EQ(bytes[252], 1);
    EXPECT_EQ(bytes[292], 3);
    EXPECT_EQ(int32At(bytes, 296), 0xFFEEDD);
    EXPECT_EQ(bytes[300], 4);
    EXPECT_EQ(bytes[328], 5);
    // The unused spans, between the data version and the take password record and from past the
    // font style to the end, must be zero.
    EXPECT_EQ(bytes.mid(74, 114), QByteArray(114, '\0'));
    EXPECT_EQ(bytes.mid(329), QByteArray(571, '\0'));

    const StartupBlock r = StartupBlock::parse(bytes);
    EXPECT_EQ(r.authorText, b.authorText);
    EXPECT_EQ(r.programVersion, "4.7.1");
    EXPECT_EQ(r.bankId, "BANK0001");
    EXPECT_EQ(r.dataVersion, "1.4");
    EXPECT_EQ(r.takePasswordRecord, b.takePasswordRecord);
    EXPECT_EQ(r.gradePasswordRecord, b.gradePasswordRecord);
    EXPECT_EQ(r.treePanelWidth, 220);
    EXPECT_EQ(r.treeTextLength, 1234);
    EXPECT_EQ(r.nodeRecordSize, 240);
    EXPECT_EQ(r.nodeRecordsPosition, 2134);
    // modeByte 1 and startKind 3 make both checks true here.
    EXPECT_TRUE(r.isPaperBank());
    EXPECT_TRUE(r.isWholeBankPaper());
    EXPECT_EQ(r.backgroundColor, 0xFFEEDD);
    EXPECT_EQ(r.fontName, b.fontName);
    EXPECT_EQ(r.fontSize, 12);
    EXPECT_EQ(r.fontColor, 255);
    EXPECT_EQ(r.fontStyle, 5);
}

TEST(StartupBlock, Limits) {
    // One byte short of the block is refused.
    EXPECT_THROW(StartupBlock::parse(QByteArray(899, '\0')), TreeFileError);

    StartupBlock b;
    b.bankId = QString(20, 'x');
    // A 20-character bank id fits; 21 throws.
    EXPECT_NO_THROW(b.toBytes());
    b.bankId = QString(21, 'x');
    EXPECT_THROW(b.toBytes(), TreeFileError);
    b.bankId.clear();
    b.fontName = QString::fromUtf8("一二三四五六七八九十"); // 20 GBK bytes, one too many
    EXPECT_THROW(b.toBytes(), TreeFileError);

    // A length byte larger than its slot reads only the slot.
    QByteArray bytes = StartupBlock().toBytes();
    bytes[63] = '\xff';
    // 0xff asks for 255 bytes, but parse stops at the 10-byte slot instead of throwing or reading
    // into the next field.
    EXPECT_EQ(StartupBlock::parse(bytes).dataVersion.size(), 10);
}

TEST(NodeRecord, FieldsAndFlags) {
    NodeRecord r;
    r.key = "chapter-7";
    r.kind = 1;
    r.needGradePassword = true;
    r.expandOnSelect = true;
    QByteArray bytes = r.toBytes();
    ASSERT_EQ(bytes.size(), 240);
    // The key is a length byte followed by its characters, so chapter-7 gives 9 and then the nine
    // bytes.
    EXPECT_EQ(bytes.mid(0, 10), QByteArray("\x09"
                                           "chapter-7"));
    EXPECT_EQ(bytes[65], 1);
    // The flags sit one byte each from 197: with grade password and expand-on-select set the bytes
    // are 0 1 0 0 1, so 198 is the grade flag and 201 the expand-on-select flag.
    EXPECT_EQ(bytes.mid(197, 5), QByteArray("\0\1\0\0\1", 5));

    // Setting 197 and 200 to 1 turns on the take password and expand-on-load flags, while 199 at 2
    // leaves noCopy off.
    bytes[197] = 1;
    bytes[199] = 2; // only 1 sets a flag
    bytes[200] = 1;
    const NodeRecord p = NodeRecord::parse(bytes);
    EXPECT_EQ(p.key, "chapter-7");
    EXPECT_TRUE(p.isQuestionNode());
    EXPECT_TRUE(p.needTakePassword);
    EXPECT_TRUE(p.needGradePassword);
    EXPECT_FALSE(p.noCopy);
    EXPECT_TRUE(p.expandOnLoad);
    EXPECT_TRUE(p.expandOnSelect);

    // A 65-character key is refused.
    r.key = QString(65, 'k');
    EXPECT_THROW(r.toBytes(), TreeFileError);
}

// Each leading tab or blank is one level, and the parent is the nearest earlier node one level up,
// -1 at the top; a trailing line break adds no node, and indentation and carriage returns are
// stripped from the text.
TEST(TreeText, Shapes) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::pair<int, int>> levelAndParent;
    };
    // The first line's indentation is ignored, so "\t\tA" becomes level 0 and "\tB" its child.
    const Case cases[] = {
        {"siblings", "A\r\nB\r\nC\r\n", {{0, -1}, {0, -1}, {0, -1}}},
        {"children", "A\r\n\tB\r\n\t\tC", {{0, -1}, {1, 0}, {2, 1}}},
        {"climb", "A\r\n\tB\r\n\t\tC\r\n\tD\r\nE\r\n", {{0, -1}, {1, 0}, {2, 1}, {1, 0}, {0, -1}}},
        {"climb two levels", "A\r\n\tB\r\n\t\tC\r\nD", {{0, -1}, {1, 0}, {2, 1}, {0, -1}}},
        {"blanks count", "A\n B\n\tC", {{0, -1}, {1, 0}, {1, 0}}},
        {"first line indented", "\t\tA\r\n\tB\r\nC", {{0, -1}, {1, 0}, {0, -1}}},
        {"bare LF", "A\n\tB\nC\n", {{0, -1}, {1, 0}, {0, -1}}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QVector<TreeNode> nodes = parseTreeText(QString::fromUtf8(c.text));
        ASSERT_EQ(nodes.size(), qsizetype(c.levelAndParent.size()));
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(nodes[i].level, c.levelAndParent[i].first) << i;
            EXPECT_EQ(nodes[i].parent, c.levelAndParent[i].second) << i;
            EXPECT_FALSE(nodes[i].text.startsWith('\t'));
            EXPECT_FALSE(nodes[i].text.endsWith('\r'));
        }
    }
}

TEST(TreeText, TooDeepReportsLine) {
    const char* texts[] = {"A\r\n\tB\r\n\t\t\tC\r\n", "A\n B\n  C\n    D\n"};
    const int lines[] = {3, 4};
    for (int i = 0; i < 2; ++i) {
        try {
            parseTreeText(texts[i]);
            ADD_FAILURE() << "no error for " << texts[i];
        } catch (const TreeTextError& e) {
            EXPECT_EQ(e.line(), lines[i]);
        }
    }
}

TEST(TreeText, WriteReadsBack) {
    const QString text = QString::fromUtf8("第一章\r\n\t第一节\r\n\t\t练习\r\n\t第二节\r\n第二章\r\n");
    const QVector<TreeNode> nodes = parseTreeText(text);
    // Writing gives back the exact text, CRLF endings and tabs included.
    EXPECT_EQ(writeTreeText(nodes), text);

    QVector<TreeNode> bad = nodes;
    // A level jump from 1 to 3 and a text that starts with a tab both make the writer throw.
    bad[2].level = 3;
    EXPECT_THROW(writeTreeText(bad), TreeFileError);
    bad = nodes;
    bad[1].text = "\tX";
    EXPECT_THROW(writeTreeText(bad), TreeFileError);
}

TEST(TreeFile, ReadsHandMadeFile) {
    const TreeFile f = readTreeFile(assemble(QString::fromUtf8("总论\r\n\t第一节\r\n"), 2));
    ASSERT_EQ(f.nodes.size(), 2);
    EXPECT_EQ(f.nodes[0].text, QString::fromUtf8("总论"));
    EXPECT_EQ(f.nodes[1].parent, 0);
    ASSERT_EQ(f.records.size(), 2);
    EXPECT_EQ(f.records[1].key, "k1");
}

TEST(TreeFile, WriteReadRoundTrip) {
    TreeFile f;
    f.block.bankId = "B1";
    f.block.nodeRecordSize = 77; // the writer always stores 240
    f.nodes = parseTreeText(QString::fromUtf8("一\r\n\t二\r\n\t\t三\r\n四\r\n"));
    for (int i = 0; i < f.nodes.size(); ++i) {
        NodeRecord r;
        r.key = QString::number(100 + i);
        r.kind = i % 2;
        r.noCopy = i == 2;
        f.records.append(r);
    }
    const QByteArray bytes = writeTreeFile(f);
    const StartupBlock b = StartupBlock::parse(bytes);
    EXPECT_EQ(b.nodeRecordSize, 240);
    // The records follow the block and the text item with no gap, four of 240 bytes each.
    EXPECT_EQ(b.nodeRecordsPosition, 900 + b.treeTextLength);
    EXPECT_EQ(bytes.size(), b.nodeRecordsPosition + 4 * 240);
    // Unscrambled item without trailer: U, then a zlib stream at the best level (header 78 DA).
    const QByteArray text = gbk::encode(writeTreeText(f.nodes));
    EXPECT_EQ(int32At(bytes, 900), text.size());
    EXPECT_EQ(bytes.mid(904, 2), QByteArray("\x78\xda"));

    const TreeFile r = readTreeFile(bytes);
    EXPECT_EQ(r.block.bankId, "B1");
    ASSERT_EQ(r.nodes.size(), 4);
    EXPECT_EQ(r.nodes[2].text, QString::fromUtf8("三"));
    EXPECT_EQ(r.nodes[2].level, 2);
    ASSERT_EQ(r.records.size(), 4);
    EXPECT_EQ(r.records[3].key, "103");
    EXPECT_TRUE(r.records[2].noCopy);
    EXPECT_EQ(r.records[1].kind, 1);

    // One record fewer than the nodes makes the writer throw.
    f.records.removeLast();
    EXPECT_THROW(writeTreeFile(f), TreeFileError);
}

TEST(TreeFile, RecordSizes) {
    // Larger records: the fields come from their first bytes, the rest is skipped.
    const TreeFile f = readTreeFile(assemble("A\r\nB\r\n", 2, 256));
    ASSERT_EQ(f.records.size(), 2);
    EXPECT_EQ(f.records[1].key, "k1");
    EXPECT_EQ(f.records[1].kind, 1);
    // 200-byte records are refused, while ChapterCapHolds reads 202-byte records.
    EXPECT_THROW(readTreeFile(assemble("A\r\nB\r\n", 2, 200)), TreeFileError);
}

TEST(TreeFile, DamagedInputs) {
    const QByteArray good = assemble("A\r\n\tB\r\n", 2);
    // Offset 240 holds the tree text length, the byte count of the item.
    const qint32 itemLength = int32At(good, 240);

    auto withInt = [&](int offset, qint32 value) {
        QByteArray b = good;
        qToLittleEndian<qint32>(value, b.data() + offset);
        return b;
    };
    // Two bytes just after the two-byte zlib header at 904 are flipped to damage the stream.
    QByteArray corrupt = good;
    corrupt[906] = static_cast<char>(corrupt[906] ^ 0x55);
    corrupt[907] = static_cast<char>(corrupt[907] ^ 0x55);
    // Offset 900 is the item's declared uncompressed size; 99 no longer matches the text.
    QByteArray wrongSize = withInt(900, 99);

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // Offset 248 holds the records position; the last case has a line two levels deeper than its
    // parent.
    const Case cases[] = {
        {"shorter than the block", good.left(500)},
        {"text length beyond the file", withInt(240, itemLength + 5000)},
        {"text length negative", withInt(240, -1)},
        {"damaged stream", corrupt},
        {"declared size differs", wrongSize},
        {"truncated records", good.left(good.size() - 1)},
        {"records position beyond the file", withInt(248, good.size() + 10)},
        {"records position inside the block", withInt(248, 10)},
        {"bad tree text", assemble("A\r\n\t\tB\r\n", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(readTreeFile(c.bytes), TreeFileError);
    }
}

TEST(TreeNavigation, PathsCountsAndFlags) {
    // 0 A, 1 B, 2 C, 3 D, 4 E, 5 F
    const QVector<TreeNode> nodes = parseTreeText("A\r\n\tB\r\n\t\tC\r\n\tD\r\nE\r\n\tF\r\n");
    // nodePath lists the ancestors from the root down, each followed by ->.
    EXPECT_EQ(nodePath(nodes, 2), "A->B->C->");
    EXPECT_EQ(nodePath(nodes, 4), "E->");
    EXPECT_EQ(rootName(nodes, 2), "A");
    EXPECT_EQ(rootName(nodes, 4), "E");

    // descendantCount counts every node below, not only children: A has B, C and D.
    const int counts[] = {3, 1, 0, 0, 1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(descendantCount(nodes, i), counts[i]) << i;

    QVector<NodeRecord> records(6);
    records[2].needTakePassword = true;
    records[4].needGradePassword = true;
    // The last argument picks the flag: 1 matches the take password set on C, 2 the grade password
    // set on E; a subtree covers only the node and its descendants, so A's holds no grade flag.
    EXPECT_TRUE(anyFlagInSubtree(nodes, records, 0, 1));
    EXPECT_FALSE(anyFlagInSubtree(nodes, records, 0, 2));
    EXPECT_FALSE(anyFlagInSubtree(nodes, records, 3, 1));
    EXPECT_TRUE(anyFlagInSubtree(nodes, records, 4, 2));
    EXPECT_FALSE(anyFlagInSubtree(nodes, records, 5, 2)); // the last node covers only itself
    // An index of -1 covers the whole tree.
    EXPECT_TRUE(anyFlagInSubtree(nodes, records, -1, 2));
    records[5].needTakePassword = true;
    EXPECT_TRUE(anyFlagInSubtree(nodes, records, 5, 1));
}

TEST(TreeFile, TextCapHoldsOnCraftedInputs) {
    // A text longer than the cap, a small item declaring far more, and a text of many more lines than the
    // file has records: all refused (the last before it is split into nodes).
    const QByteArray overCap = assemble(QString("A\n").repeated(int(kMaxTreeTextBytes / 2) + 1), 1);
    QByteArray declaresMore = assemble("A\r\n", 1);
    // The item's length field is set to 256 MiB while the stream holds only one short line.
    qToLittleEndian<qint32>(256 * 1024 * 1024, declaresMore.data() + StartupBlock::kSize);
    // A million lines but only one record.
    const QByteArray manyLines = assemble(QString("A\n").repeated(1000000), 1);
    for (const QByteArray& bytes : {overCap, declaresMore, manyLines})
        EXPECT_THROW(readTreeFile(bytes), TreeFileError);
    // Under the caps, three lines with three records still read.
    EXPECT_EQ(readTreeFile(assemble(QString("A\n").repeated(3), 3)).nodes.size(), 3);
}

// The chapters are capped in number too: a tree of short lines within the byte cap, with a record for
// every chapter, is refused past the cap and read up to it.
TEST(TreeFile, ChapterCapHolds) {
    // 202-byte records, the smallest size these tests read, keep a file with one record per
    // chapter small.
    const QByteArray atCap = assemble(QString("A\n").repeated(int(kMaxTreeNodes)), int(kMaxTreeNodes), 202);
    EXPECT_EQ(readTreeFile(atCap).nodes.size(), kMaxTreeNodes);
    const QByteArray overCap =
        assemble(QString("A\n").repeated(int(kMaxTreeNodes) + 1), int(kMaxTreeNodes) + 1, 202);
    try {
        readTreeFile(overCap);
        ADD_FAILURE() << "a tree past the chapter cap was read";
    } catch (const TreeFileError& e) {
        // The message must name chapters, which tells this cap apart from the byte cap.
        EXPECT_NE(std::string(e.what()).find("chapters"), std::string::npos) << e.what();
    }
}
