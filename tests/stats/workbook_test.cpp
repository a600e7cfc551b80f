// SPDX-License-Identifier: GPL-3.0-or-later
// The compound file container and the workbook records: what is written reads back, with this reader and
// with an independent one, and damaged input is refused without harm.
#include "stats/compoundfile.h"
#include "stats/workbook.h"
#include "testsupport.h"
#include "xlsreader.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace sj;

namespace {

QByteArray pattern(qsizetype size, int seed) {
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed) & 0xFF);
    return b;
}

} // namespace

TEST(CompoundFile, StreamsReadBackAtEverySize) {
    // Sizes around the sector and the mini-stream limit, and one large enough to need DIFAT sectors
    // (more than 109 FAT sectors, about 7 MB).
    const QList<qsizetype> sizes = {4096, 4097, 5000, 512 * 300, 7 * 1024 * 1024 + 123};
    for (qsizetype size : sizes) {
        SCOPED_TRACE(size);
        const QByteArray data = pattern(size, int(size));
        const QByteArray file = cfb::write({{QStringLiteral("Workbook"), data}});
        QString error;
        const auto back = cfb::readStream(file, QStringLiteral("workbook"), &error);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(*back, data);
    }
    // Several streams, found by name; a short one comes back padded.
    const QByteArray file = cfb::write({{QStringLiteral("Workbook"), pattern(9000, 1)},
                                        {QStringLiteral("Extra"), pattern(10, 2)},
                                        {QStringLiteral("B"), pattern(6000, 3)}});
    EXPECT_EQ(cfb::readStream(file, QStringLiteral("B")), pattern(6000, 3));
    EXPECT_EQ(cfb::readStream(file, QStringLiteral("Extra"))->left(10), pattern(10, 2));
    EXPECT_FALSE(cfb::readStream(file, QStringLiteral("Missing")));
}

TEST(CompoundFile, DamagedFilesAreRefused) {
    const QByteArray good = cfb::write({{QStringLiteral("Workbook"), pattern(20000, 7)}});
    QByteArray loop = good;
    // The FAT's first entry pointing at itself makes the stream's chain loop.
    const int fatSector = qFromLittleEndian<quint32>(good.constData() + 76);
    qToLittleEndian(quint32(0), loop.data() + (fatSector + 1) * 512);
    QByteArray badFatCount = good;
    qToLittleEndian(quint32(100000), badFatCount.data() + 44);
    const QList<std::pair<const char*, QByteArray>> cases = {
        {"empty", QByteArray()},
        {"text", QByteArray("20261213,not a workbook\n").repeated(40)},
        {"truncated", good.left(good.size() / 2)},
        {"header only", good.left(512)},
        {"chain loop", loop},
        {"FAT larger than file", badFatCount},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        QString error;
        EXPECT_FALSE(cfb::readStream(bytes, QStringLiteral("Workbook"), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(xls::Workbook::read(bytes));
    }
}

// A file cut short anywhere is refused: the sector tables are read only from whole sectors, and no read
// runs past the file's real size (an over-read shows under the sanitizers).
TEST(CompoundFile, CutShortAtAnyByteIsRefusedOrReadWithinTheFile) {
    xls::Workbook book = xls::Workbook::blank();
    for (int r = 0; r < 300; ++r)
        book.sheets[2].setText(r, 1, QStringLiteral("第%1行").arg(r));
    const QByteArray whole = book.toFile();
    ASSERT_TRUE(xls::Workbook::read(whole));
    // Every cut inside the last two sectors (the FAT and the directory) and a sample of the others.
    for (qsizetype cut = whole.size() - 1; cut > 0; cut -= cut > whole.size() - 1100 ? 1 : 97) {
        // A copy of exactly `cut` bytes, so that the sanitizers see a read past its end.
        const QByteArray shorter(whole.constData(), cut);
        QString error;
        const auto stream = cfb::readStream(shorter, QStringLiteral("Workbook"), &error);
        if (stream)
            EXPECT_LE(stream->size(), shorter.size()) << cut;
        else
            EXPECT_FALSE(error.isEmpty()) << cut;
        EXPECT_FALSE(xls::Workbook::read(shorter)) << cut;
    }
}

// A workbook that names its sheets many times over, or one sheet twice, is refused rather than read again
// and again.
TEST(Workbook, SheetEntriesAreCappedAndDistinct) {
    xls::Workbook book = xls::Workbook::blank();
    const QByteArray file = book.toFile();
    QString error;
    const auto stream = cfb::readStream(file, QStringLiteral("Workbook"), &error);
    ASSERT_TRUE(stream) << error.toStdString();
    // The first BOUNDSHEET record (type 0x0085), found by walking the records, repeated right after itself.
    qsizetype at = 0;
    quint16 length = 0;
    for (;;) {
        ASSERT_LE(at + 4, stream->size());
        length = qFromLittleEndian<quint16>(stream->constData() + at + 2);
        if (qFromLittleEndian<quint16>(stream->constData() + at) == 0x0085) break;
        at += 4 + length;
    }
    const QByteArray record = stream->mid(at, 4 + length);
    QByteArray twice = *stream;
    twice.insert(at, record);
    // The sheets' offsets move by the inserted bytes; the copy points at the same place as the original.
    const auto rewrite = [&](const QByteArray& s) { return cfb::write({{QStringLiteral("Workbook"), s}}); };
    EXPECT_FALSE(xls::Workbook::read(rewrite(twice), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("two at one place"))) << error.toStdString();
}

TEST(Workbook, CellsStylesWidthsAndSheetsReadBack) {
    xls::Workbook book = xls::Workbook::blank();
    ASSERT_EQ(book.sheets.size(), 3);
    xls::Sheet& s = book.sheets[0];
    s.setText(0, 0, QStringLiteral("标题-成绩统计"));
    s.setNumber(1, 1, 66.7);
    s.setText(2, 2, QString());
    s.setStyle(3, 0, xls::CellStyle::Bordered);
    s.setText(3, 1, QStringLiteral("x"));
    s.setStyle(3, 1, xls::CellStyle::BorderedText);
    s.setStyle(3, 2, xls::CellStyle::Text);
    s.setColumnWidth(0, 6);
    s.setColumnWidth(1, 41.6);
    s.setColumnWidth(2, 900); // at most 255
    // Many strings, one longer than a record and wide characters, so the string table continues over
    // several records and strings break across them.
    xls::Sheet& third = book.sheets[2];
    for (int i = 0; i < 3000; ++i)
        third.setText(i, 0, QStringLiteral("第%1行 row").arg(i));
    third.setText(0, 1, QString(9000, u'长'));
    third.setText(1, 1, QString(20000, u'a'));
    EXPECT_FALSE(s.setText(xls::kMaxRows, 0, QStringLiteral("past the last row")));
    EXPECT_FALSE(s.setText(0, xls::kMaxColumns, QStringLiteral("past the last column")));
    book.activeSheet = 2;

    QString error;
    const auto back = xls::Workbook::read(book.toFile(), &error);
    ASSERT_TRUE(back) << error.toStdString();
    ASSERT_EQ(back->sheets.size(), 3);
    EXPECT_EQ(back->activeSheet, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back->sheets[i].name(), book.sheets[i].name());
        for (int r = 0; r < book.sheets[i].rowCount(); ++r)
            for (int c = 0; c < book.sheets[i].columnCount(r); ++c)
                ASSERT_EQ(back->sheets[i].cell(r, c), book.sheets[i].cell(r, c)) << i << ' ' << r << ' ' << c;
    }
    EXPECT_EQ(back->sheets[0].columnWidths().value(0), 6 * 256);
    EXPECT_EQ(back->sheets[0].columnWidths().value(2), 255 * 256);

    // The independent reader sees the same.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xls"));
    sjtest::writeFile(path, book.toFile());
    const QJsonObject x = sjtest::readWithXlrd(path, &error);
    ASSERT_FALSE(x.isEmpty()) << error.toStdString();
    const QJsonArray sheets = x[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 3);
    const QJsonObject first = sheets[0].toObject();
    const QJsonArray rows = first[QStringLiteral("rows")].toArray();
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("标题-成绩统计"));
    EXPECT_DOUBLE_EQ(rows[1].toArray()[1].toDouble(), 66.7);
    EXPECT_EQ(first[QStringLiteral("formats")].toArray()[3].toArray()[1].toString(), QStringLiteral("@"));
    EXPECT_TRUE(first[QStringLiteral("borders")].toArray()[3].toArray()[0].toBool());
    EXPECT_FALSE(first[QStringLiteral("borders")].toArray()[3].toArray()[2].toBool());
    EXPECT_NEAR(first[QStringLiteral("widths")].toObject()[QStringLiteral("1")].toDouble(), 41.6, 0.01);
    const QJsonArray thirdRows = sheets[2].toObject()[QStringLiteral("rows")].toArray();
    EXPECT_EQ(thirdRows.size(), 3000);
    EXPECT_EQ(thirdRows[2999].toArray()[0].toString(), QStringLiteral("第2999行 row"));
    EXPECT_EQ(thirdRows[0].toArray()[1].toString(), QString(9000, u'长'));
    EXPECT_EQ(thirdRows[1].toArray()[1].toString(), QString(20000, u'a'));

    // A text longer than a cell holds is cut to the longest one, and the cells after it still read.
    xls::Workbook longText = xls::Workbook::blank();
    longText.sheets[0].setText(0, 0, QString(70000, u'b'));
    longText.sheets[0].setText(1, 0, QStringLiteral("after"));
    const auto cut = xls::Workbook::read(longText.toFile(), &error);
    ASSERT_TRUE(cut) << error.toStdString();
    EXPECT_EQ(cut->sheets[0].cell(0, 0).text, QString(32767, u'b'));
    EXPECT_EQ(cut->sheets[0].cell(1, 0).text, QStringLiteral("after"));
}
