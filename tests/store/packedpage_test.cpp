// SPDX-License-Identifier: GPL-3.0-or-later
// Packed pages: packing a main file with its companion folder, unpacking, and unpacking hostile pages.
#include "base/gbk.h"
#include "store/packing.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <zlib.h>

using namespace sj::pack;
using sjtest::readFile;
using sjtest::writeFile;

namespace {

// Little-endian: 0x01020304 becomes the bytes 04 03 02 01.
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

quint32 readLe32(const QByteArray& b, qsizetype at) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

// Writes packed pages from the tables of the format alone, with unscrambled items.
class PageBytes {
public:
    PageBytes() : bytes_(4, '\0') {}
    PageBytes& folder(const QByteArray& name) {
        // A folder record is a header of kind 1 followed by a length-prefixed name.
        bytes_ += header(1) + le32(quint32(name.size())) + name;
        return *this;
    }
    PageBytes& file(const QByteArray& name, const QByteArray& contents) {
        bytes_ += header(2) + le32(quint32(name.size())) + name;
        // A file with no contents stores data length 0 and no item at all.
        if (contents.isEmpty()) {
            bytes_ += le32(0);
            return *this;
        }
        // compressBound gives the worst-case stream size; the buffer is then cut to the length
        // compress2 actually wrote.
        uLongf len = compressBound(uLong(contents.size()));
        QByteArray stream(qsizetype(len), '\0');
        compress2(reinterpret_cast<Bytef*>(stream.data()), &len,
                  reinterpret_cast<const Bytef*>(contents.constData()), uLong(contents.size()), 6);
        stream.truncate(qsizetype(len));
        // An item is the uncompressed size followed by the zlib stream, and the item is itself
        // prefixed by its own length; for "bbb" that is 4 + stream bytes behind a 4-byte length.
        const QByteArray item = le32(quint32(contents.size())) + stream;
        bytes_ += le32(quint32(item.size())) + item;
        return *this;
    }
    // A file record whose data is given as it is stored (an item, a chunk sequence).
    PageBytes& fileData(const QByteArray& name, const QByteArray& data) {
        // The data is stored as given, so tests can build chunk sequences or items whose declared
        // size lies.
        bytes_ += header(2) + le32(quint32(name.size())) + name + le32(quint32(data.size())) + data;
        return *this;
    }
    PageBytes& raw(const QByteArray& b) {
        bytes_ += b;
        return *this;
    }
    PageBytes& end() {
        bytes_ += header(100);
        return *this;
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    // A header is 10 bytes: the kind byte and nine filler bytes, which records() skips in full.
    static QByteArray header(char kind) { return QByteArray(1, kind) + QByteArray(9, '\x5a'); }
    QByteArray bytes_;
};

// Relative path -> contents of every file below `root` (folders end in "/").
std::map<QString, QByteArray> tree(const QString& root) {
    std::map<QString, QByteArray> out;
    // Hidden and system entries are included so that nothing written can escape the comparison;
    // folders map to an empty value under a name ending in "/".
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        if (QFileInfo(path).isDir())
            out[rel + "/"] = {};
        else
            out[rel] = readFile(path);
    }
    return out;
}

struct Record {
    int kind;
    QString name;
    // Stays -1 for folder and end records, which have no data.
    qint64 dataLength = -1;
};

// Lists the records of a packed page (without reading the items).
std::vector<Record> records(const QByteArray& page) {
    std::vector<Record> out;
    qsizetype pos = 4;
    // Reading stops at the first incomplete header or at the end record; any kind other than 2 or
    // 100 is read as a name-only record.
    while (pos + 10 <= page.size()) {
        const int kind = static_cast<unsigned char>(page[pos]);
        pos += 10;
        if (kind == 100) {
            out.push_back({kind, {}});
            break;
        }
        const qsizetype n = qsizetype(readLe32(page, pos));
        Record r{kind, sj::gbk::decode(page.mid(pos + 4, n))};
        pos += 4 + n;
        if (kind == 2) {
            r.dataLength = readLe32(page, pos);
            pos += 4 + r.dataLength;
        }
        out.push_back(r);
    }
    // Every byte must be consumed, so a page with data after its last record fails here, while a
    // page with no end record passes if it ends exactly on a record.
    EXPECT_EQ(pos, page.size()) << "trailing bytes after the records";
    return out;
}

QString describe(const std::vector<Record>& rs) {
    QStringList parts;
    for (const Record& r : rs)
        parts << QString::number(r.kind) + (r.name.isEmpty() ? QString() : ":" + r.name);
    return parts.join(' ');
}

} // namespace

TEST(PackedPage, HandAssembledPageUnpacksToItsFiles) {
    PageBytes page;
    // Files before the first folder record go into the base; each folder record sets the folder
    // that later files go into, and the bytes after the end record are never read.
    page.file("page.htm", "<html>main</html>")
        .folder("page.files")
        .file("a.gif", QByteArray(3000, 'a'))
        .folder("page.files\\img")
        .file("b.png", "bbb")
        .file("empty.css", {})
        .folder("page.files/img/deep") // either separator is accepted
        .file("c.txt", sj::gbk::encode(QStringLiteral("中文内容")))
        .folder("page.files") // repeated: the next files are the outer folder's again
        .file("z.js", "zzz")
        .file(sj::gbk::encode(QStringLiteral("图.jpg")), "pic")
        .end()
        .raw("ignored after the end");
    QTemporaryDir dir;
    writeFile(dir.filePath("blob-1"), page.bytes());
    const QString base = dir.filePath("work");

    // getallfile returns the path of the page's first file in the base.
    EXPECT_EQ(getallfile(base, dir.filePath("blob-1")), base + "/page.htm");
    const std::map<QString, QByteArray> expected = {
        {"page.htm", "<html>main</html>"},
        {"page.files/", {}},
        {"page.files/a.gif", QByteArray(3000, 'a')},
        {"page.files/img/", {}},
        {"page.files/img/b.png", "bbb"},
        {"page.files/img/empty.css", {}},
        {"page.files/img/deep/", {}},
        {"page.files/img/deep/c.txt", sj::gbk::encode(QStringLiteral("中文内容"))},
        {"page.files/z.js", "zzz"},
        {QStringLiteral("page.files/图.jpg"), "pic"},
    };
    EXPECT_EQ(tree(base), expected);
}

TEST(PackedPage, PackThenUnpackKeepsTheFilesInOrder) {
    QTemporaryDir src;
    const QString main = src.filePath("page_ltmpf.htm");
    writeFile(main, "<html>page</html>");
    writeFile(src.filePath("page_files/a.gif"), "gif");
    // A name ending in _nolzsave is left out of the packed page.
    writeFile(src.filePath("page_files/b_nolzsave.gif"), "skip me");
    writeFile(src.filePath("page_files/m/inner.png"), QByteArray(kChunkSize + 10, 'i')); // chunked
    writeFile(src.filePath("page_files/m/empty.txt"), {});
    writeFile(src.filePath("page_files/z.css"), "css");
    QDir().mkpath(src.filePath("page_files/n"));

    // The companion folder is named page.files; only page_files exists.
    const QString folder = getnoextfile(main, 1);
    EXPECT_EQ(folder, src.filePath("page.files"));
    QTemporaryDir out;
    const QString packed = out.filePath("page-1");
    // A positive result means the page was written whole.
    EXPECT_GT(saveallfile(packed, main, folder), 0);

    const QByteArray bytes = readFile(packed);
    EXPECT_EQ(bytes.left(4), QByteArray(4, '\0'));
    // The main file is stored as page.htm without _ltmpf. Folder names use backslashes, each
    // folder's files come in name order, the empty folder n still gets a record, and page_files is
    // repeated before z.css so that z.css goes back into the outer folder.
    EXPECT_EQ(describe(records(bytes)), "2:page.htm 1:page_files 2:a.gif 1:page_files\\m 2:empty.txt "
                                        "2:inner.png 1:page_files\\n 1:page_files 2:z.css 100");
    for (const Record& r : records(bytes))
        if (r.name == "empty.txt") {
            // An empty file in the folder stores data length 0, unlike an empty main file.
            EXPECT_EQ(r.dataLength, 0);
        }

    const QString base = out.filePath("work");
    EXPECT_EQ(getallfile(base, packed), base + "/page.htm");
    const std::map<QString, QByteArray> expected = {
        {"page.htm", "<html>page</html>"},
        {"page_files/", {}},
        {"page_files/a.gif", "gif"},
        {"page_files/m/", {}},
        {"page_files/m/empty.txt", {}},
        {"page_files/m/inner.png", QByteArray(kChunkSize + 10, 'i')},
        {"page_files/n/", {}},
        {"page_files/z.css", "css"},
    };
    EXPECT_EQ(tree(base), expected);
}

TEST(PackedPage, MainFileAloneAndEmptyMainFile) {
    QTemporaryDir dir;
    writeFile(dir.filePath("note.txt"), {});
    const QString packed = dir.filePath("note-1");
    EXPECT_GT(saveallfile(packed, dir.filePath("note.txt"), getnoextfile(dir.filePath("note.txt"), 1)), 0);
    const std::vector<Record> rs = records(readFile(packed));
    EXPECT_EQ(describe(rs), "2:note.txt 100");
    EXPECT_GT(rs[0].dataLength, 0); // an empty main file still has an item
    const QString base = dir.filePath("work");
    EXPECT_EQ(getallfile(base, packed), base + "/note.txt");
    EXPECT_EQ(QFileInfo(base + "/note.txt").size(), 0);
}

TEST(PackedPage, TooLongFolderPathIsLeftOut) {
    QTemporaryDir dir;
    writeFile(dir.filePath("p.htm"), "p");
    // The folder path below p.files is 120 plus 130 characters long, which is too long to be
    // packed.
    const QString deep = dir.filePath("p.files/") + QString(120, 'a') + "/" + QString(130, 'b');
    writeFile(deep + "/x.gif", "x");
    writeFile(dir.filePath("p.files/y.gif"), "y");
    QStringList reported;
    setErrorReporter([&](const QString& text) { reported << text; });
    const QString packed = dir.filePath("p-1");
    // The result is 0 even though the rest of the page is written.
    EXPECT_EQ(saveallfile(packed, dir.filePath("p.htm"), dir.filePath("p.files")), 0);
    setErrorReporter(nullptr);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].endsWith(QStringLiteral("目录名太长!")));
    // The reported path is relative to the main file's folder and joined with backslashes.
    EXPECT_TRUE(reported[0].startsWith("p.files\\" + QString(120, 'a') + "\\"));
    // The too-long folder is skipped, the rest packed, and the page ends without end record.
    EXPECT_EQ(describe(records(readFile(packed))),
              "2:p.htm 1:p.files 1:p.files\\" + QString(120, 'a') + " 1:p.files 2:y.gif");
    const QString base = dir.filePath("work");
    EXPECT_EQ(getallfile(base, packed), base + "/p.htm");
    EXPECT_EQ(readFile(base + "/p.files/y.gif"), QByteArray("y"));
}

TEST(PackedPage, HostileNamesWriteNothingOutsideTheBase) {
    // Each name tries to leave the base or is malformed: parent steps, an absolute path, a drive,
    // a doubled separator, a dot, an empty name, a separator inside a file name, or an embedded
    // NUL.
    const QByteArray hostile[][2] = {
        {"folder", "..\\..\\x"},
        {"folder", "/etc/x"},
        {"folder", "C:\\x"},
        {"folder", "a\\\\b"},
        {"folder", "."},
        {"folder", "a/../../x"},
        {"folder", ""},
        {"file", "a/b"},
        {"file", "..\\x"},
        {"file", ".."},
        {"file", "C:x"},
        {"file", ""},
        {"file", QByteArray("a\0b", 3)},
    };
    for (const auto& h : hostile) {
        SCOPED_TRACE(h[1].toStdString());
        QTemporaryDir dir;
        const QString base = dir.filePath("a/b/base");
        PageBytes page;
        page.file("main.htm", "main");
        if (h[0] == "folder")
            page.folder(h[1]).file("x", "evil");
        else
            page.file(h[1], "evil");
        // The "ok" folder follows the hostile record, and it is missing from the expected tree, so
        // unpacking stops at the hostile record while still returning the main file.
        page.folder("ok").file("after.txt", "not reached").end();
        writeFile(dir.filePath("p-1"), page.bytes());

        EXPECT_EQ(getallfile(base, dir.filePath("p-1")), base + "/main.htm");
        // The whole temporary folder is listed, so anything written outside the base shows up as a
        // difference.
        const std::map<QString, QByteArray> outside = tree(dir.path());
        std::map<QString, QByteArray> expected = {{"a/", {}},
                                                  {"a/b/", {}},
                                                  {"a/b/base/", {}},
                                                  {"a/b/base/main.htm", "main"},
                                                  {"p-1", page.bytes()}};
        EXPECT_EQ(outside, expected);
    }
}

TEST(PackedPage, LinksInTheBaseAreNotFollowed) {
    QTemporaryDir dir;
    const QString base = dir.filePath("base");
    const QString outside = dir.filePath("outside");
    QDir().mkpath(base);
    QDir().mkpath(outside);
    writeFile(outside + "/keep.txt", "keep");
    // base/link points at a folder outside, and base/main.htm is a link to a file outside; each
    // page below would write through one of them.
    ASSERT_TRUE(QFile::link(outside, base + "/link"));
    ASSERT_TRUE(QFile::link(outside + "/keep.txt", base + "/main.htm"));

    const QByteArray pages[] = {PageBytes().folder("link").file("x", "evil").end().bytes(),
                                PageBytes().folder("link\\sub").file("x", "evil").end().bytes(),
                                PageBytes().file("main.htm", "evil").end().bytes()};
    for (const QByteArray& page : pages) {
        writeFile(dir.filePath("p-1"), page);
        // Each page fails with an empty path, and keep.txt outside is left as it was.
        EXPECT_EQ(getallfile(base, dir.filePath("p-1")), QString());
        EXPECT_EQ(tree(outside), (std::map<QString, QByteArray>{{"keep.txt", "keep"}}));
    }
}

TEST(PackedPage, DamagedOrTruncatedPagesStopCleanly) {
    // The good page has no end record.
    const QByteArray good = PageBytes().file("m.htm", "main").folder("m.files").file("a.txt", "aaaa").bytes();
    QByteArray damaged = PageBytes().file("m.htm", "main").folder("m.files").bytes();
    // The damaged a.txt record has 12 data bytes: a declared size of 100 and eight bytes that will
    // not inflate; after.txt is then appended without its four leading bytes.
    damaged += QByteArray(1, 2) + QByteArray(9, 0) + le32(5) + "a.txt" + le32(12) + le32(100) + "garbage!";
    damaged += PageBytes().file("after.txt", "x").bytes().mid(4);
    struct Case {
        QByteArray page;
        bool aWritten;
    };
    const Case cases[] = {
        {good, true},
        {good.left(good.size() - 3), false},                                    // last item cut short
        {damaged, false},                                                       // item does not inflate
        {good + QByteArray(1, 2) + QByteArray(9, 0) + le32(0x7FFFFFF0u), true}, // name length past the end
        {good + QByteArray(1, 7) + QByteArray(20, 1), true},                    // unknown kind ends the page
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        writeFile(dir.filePath("p-1"), c.page);
        const QString base = dir.filePath("w");
        EXPECT_EQ(getallfile(base, dir.filePath("p-1")), base + "/m.htm");
        EXPECT_EQ(readFile(base + "/m.htm"), QByteArray("main"));
        EXPECT_EQ(QFileInfo::exists(base + "/m.files/a.txt"), c.aWritten);
        // after.txt is never written in any case, so the reading never goes past a damaged record.
        EXPECT_FALSE(QFileInfo::exists(base + "/m.files/after.txt"));
    }
}

namespace {

// An unscrambled item that declares `declared` bytes whatever its stream holds.
QByteArray itemDeclaring(quint32 declared, const QByteArray& contents) {
    uLongf len = compressBound(uLong(contents.size()));
    QByteArray stream(qsizetype(len), '\0');
    compress2(reinterpret_cast<Bytef*>(stream.data()), &len,
              reinterpret_cast<const Bytef*>(contents.constData()), uLong(contents.size()), 6);
    stream.truncate(qsizetype(len));
    // The declared size is written whatever the stream inflates to, so the caps can be tested
    // without large data.
    return le32(declared) + stream;
}

QByteArray chunks(int count) {
    QByteArray out;
    const QByteArray item = itemDeclaring(1, "x");
    for (int i = 0; i < count; ++i)
        out +=
            QByteArray(reinterpret_cast<const char*>(kChunkSignature), 8) + le32(quint32(item.size())) + item;
    return out;
}

} // namespace

TEST(PackedPage, ContentPastACapIsRefusedWhole) {
    QStringList reported;
    setErrorReporter([&](const QString& text) { reported << text; });
    const auto withFolders = [](int n) {
        PageBytes p;
        p.file("m.htm", "main");
        for (int i = 0; i < n; ++i)
            p.folder("d" + QByteArray::number(i)).file("f.txt", "x");
        return p;
    };
    struct Case {
        const char* name;
        QByteArray page;
        bool refused;
    };
    // The caps are checked against declared sizes, so small streams are enough. In the second case
    // 4 (m.htm) + 1000 + (kMaxContentBytes - 1003) is kMaxContentBytes + 1, one byte past the cap.
    const Case cases[] = {
        {"one file declares more than the cap",
         PageBytes()
             .file("m.htm", "main")
             .fileData("big.bin", itemDeclaring(quint32(kMaxContentBytes) + 1, "x"))
             .end()
             .bytes(),
         true},
        {"files together more than the cap",
         PageBytes()
             .file("m.htm", "main")
             .folder("m.files")
             .file("a.bin", QByteArray(1000, 'a'))
             .fileData("b.bin", itemDeclaring(quint32(kMaxContentBytes - 1003), "x"))
             .end()
             .bytes(),
         true},
        {"one folder too many", withFolders(kMaxContentFolders + 1).end().bytes(), true},
        {"folders up to the cap", withFolders(kMaxContentFolders).end().bytes(), false},
        {"one chunk too many",
         PageBytes().file("m.htm", "main").fileData("c.bin", chunks(kMaxContentChunks + 1)).end().bytes(),
         true},
        {"chunks up to the cap",
         PageBytes().file("m.htm", "main").fileData("c.bin", chunks(kMaxContentChunks)).end().bytes(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reported.clear();
        QTemporaryDir dir;
        writeFile(dir.filePath("p-1"), c.page);
        const QString base = dir.filePath("w");
        const QString main = getallfile(base, dir.filePath("p-1"));
        if (c.refused) {
            EXPECT_EQ(main, QString());
            EXPECT_EQ(reported, QStringList{msgContentTooLarge()});
            // A refused page reports msgContentTooLarge once and leaves the base empty, main file
            // included.
            EXPECT_TRUE(tree(base).empty()) << "nothing of a refused page is kept";
        } else {
            EXPECT_FALSE(main.isEmpty());
            EXPECT_TRUE(reported.isEmpty());
        }
    }
    // The reporter is reset so that later tests do not append to this local list.
    setErrorReporter(nullptr);
}

// A page that holds its main file alone is read in memory, with the bytes unpacking on disk gives; any other
// page is left to the unpacking on disk.
TEST(PackedPage, MainFileAloneInMemoryAgreesWithUnpacking) {
    const QByteArray text = sj::gbk::encode(QStringLiteral("题目文本")) + QByteArray(5000, 'x');
    const QByteArray chunked = chunks(3);
    PageBytes whole;
    whole.file("t.rtf", text).end();
    struct Case {
        const char* name;
        QByteArray page;
        bool inMemory;
    };
    // Only a page whose single file record may be followed by an end record is read in memory,
    // whether that file is empty, chunked or not; a damaged item (declares 10 bytes, inflates to
    // 3), an unsafe name, a cut, an extra record or no records at all send it back to the disk
    // path.
    const Case cases[] = {
        {"text alone", whole.bytes(), true},
        {"text alone, no end record", PageBytes().file("t.rtf", text).bytes(), true},
        {"empty main file", PageBytes().file("t.rtf", {}).end().bytes(), true},
        {"chunked main file", PageBytes().fileData("t.rtf", chunked).end().bytes(), true},
        {"companion folder",
         PageBytes().file("p.htm", "<p>").folder("p.files").file("a.gif", "g").end().bytes(), false},
        {"second file", PageBytes().file("p.htm", "<p>").file("q.htm", "<q>").end().bytes(), false},
        {"cut short", whole.bytes().left(whole.bytes().size() - 20), false},
        {"unsafe name", PageBytes().file("..", text).end().bytes(), false},
        {"damaged item", PageBytes().fileData("t.rtf", itemDeclaring(10, "abc")).end().bytes(), false},
        {"no records", QByteArray(4, '\0'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString name;
        const std::optional<QByteArray> bytes = mainFileAlone(c.page, 4, &name);
        EXPECT_EQ(bytes.has_value(), c.inMemory);
        if (!bytes) continue;
        QTemporaryDir dir;
        writeFile(dir.filePath("p-1"), c.page);
        const QString main = getallfile(dir.filePath("w"), dir.filePath("p-1"));
        // The name and bytes given in memory must equal those that getallfile writes for the same
        // page.
        EXPECT_EQ(QFileInfo(main).fileName(), name);
        EXPECT_EQ(*bytes, readFile(main));
    }
}

// The page of a file alone, made in memory, has the records saveallfile writes from the file (the items
// differ only by their random scrambling) and unpacks to the same file, also past the size the file is
// read in slices of.
TEST(PackedPage, FileAloneInMemoryAgreesWithThePackedFile) {
    // 600 KiB of bytes from a linear congruential generator, taking the high byte of each step, so
    // the data does not compress away.
    QByteArray large(600 * 1024, '\0');
    quint32 seed = 7;
    for (char& c : large)
        c = char((seed = seed * 1103515245u + 12345u) >> 24);
    const struct {
        const char *name, *unpackedName;
        QByteArray bytes;
    } cases[] = {
        {"empty.txt", "empty.txt", {}},
        {"题目.txt", "题目.txt", sj::gbk::encode(QStringLiteral("题目文本"))},
        {"page_ltmpf3.htm", "page.htm", "<p>x</p>"},
        {"large.bin", "large.bin", large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString main = dir.filePath(QString::fromUtf8(c.name));
        writeFile(main, c.bytes);
        const QString fromFile = dir.filePath("f-1"), inMemory = dir.filePath("m-1");
        ASSERT_GT(saveallfile(fromFile, main, getnoextfile(main, 1)), 0);
        writeFile(inMemory, packedFileAlone(QString::fromUtf8(c.name), c.bytes));
        EXPECT_EQ(describe(records(readFile(inMemory))), describe(records(readFile(fromFile))));
        const QString unpacked = getallfile(dir.filePath("w"), inMemory);
        EXPECT_EQ(QFileInfo(unpacked).fileName(), QString::fromUtf8(c.unpackedName));
        // The unpacked bytes must match the source exactly, the empty file and the large one
        // included.
        EXPECT_EQ(readFile(unpacked), c.bytes);
    }
}
