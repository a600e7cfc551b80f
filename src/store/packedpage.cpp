// SPDX-License-Identifier: GPL-3.0-or-later
// Packed pages: a main file and its companion folder as one byte string of records.
#include "base/gbk.h"
#include "store/packing.h"
#include "store/packingio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sj::pack {

namespace {

// Each record begins with a 10-byte header: the record kind in the first byte, the other nine
// zero.
constexpr qsizetype kHeaderSize = 10;
// Measured in GB18030 bytes, not characters: a relative path of 128 two-byte characters (256
// bytes) is refused and its whole folder left out of the page.
constexpr int kMaxFolderNameBytes = 255;
// Names longer than this are not names a file system would give; a record carrying one is damaged.
constexpr qint64 kMaxNameBytes = 4096;

// ---- writing ----

class PageWriter {
public:
    // Writes records at the file's current position. lastFolder_ holds the path of the folder
    // record written last, so files listed after a subfolder's records get their own folder record
    // again.
    explicit PageWriter(QFile& out) : out_(out) {}

    // A main file that cannot be read throws, and the caller cuts the packed file back.
    void writeMainFile(const QString& mainPath) {
        QFile in(mainPath);
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error(("cannot read " + mainPath + ": " + in.errorString()).toStdString());
        // The main file is always one item of the whole file, whatever its size.
        io::writeAll(out_,
                     mainFileRecord(QFileInfo(mainPath).fileName(), io::compressFileRange(in, in.size())));
    }

    // Writes the records of `folder` (relative path `relative`, "\\"-separated) and its subfolders.
    // False when a folder's relative path was too long and the folder was left out.
    bool writeFolder(const QString& folder, const QString& relative) {
        if (gbk::byteLength(relative) > kMaxFolderNameBytes) {
            io::reportError(relative + QStringLiteral("目录名太长!"));
            return false;
        }
        writeFolderRecord(relative);
        bool complete = true;
        // One listing of folders and files, by name; links are not followed (a link to a parent would
        // never end).
        const QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks,
            QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                // A refused subfolder clears `complete` but the listing goes on, so the rest of
                // the folder is still packed.
                complete &= writeFolder(entry.absoluteFilePath(), relative + u'\\' + entry.fileName());
                continue;
            }
            // Files whose name contains "nolzsave" are never packed.
            if (entry.fileName().contains(QLatin1String("nolzsave"))) continue;
            // Example: in folder "p" the listing gives subfolder "a" and then file "z"; after "a"
            // lastFolder_ is "p\a", so a second "p" record is written before "z".
            if (lastFolder_ != relative)
                writeFolderRecord(relative); // files after a subfolder belong to this folder again
            writeFile(entry);
        }
        return complete;
    }

    void writeEnd() { io::writeAll(out_, header(EndRecord)); }

    // The record of the main file with its compressed item.
    static QByteArray mainFileRecord(QString name, const QByteArray& item) {
        // The part of the name from "_ltmpf" on is replaced by ".htm": "page_ltmpf3.tmp" is stored
        // as "page.htm".
        const qsizetype temp = name.indexOf(QLatin1String("_ltmpf"));
        if (temp >= 0) name = name.left(temp) + QStringLiteral(".htm");
        QByteArray record = header(FileRecord);
        appendName(record, name);
        io::putInt32(record, qint32(item.size()));
        record.append(item);
        return record;
    }

    static QByteArray header(RecordKind kind) {
        QByteArray h(kHeaderSize, '\0');
        h[0] = char(kind);
        return h;
    }

private:
    // A name is a 32-bit length followed by its GB18030 bytes, with no terminator.
    static void appendName(QByteArray& record, const QString& name) {
        const QByteArray bytes = gbk::encode(name);
        io::putInt32(record, qint32(bytes.size()));
        record.append(bytes);
    }

    void writeFolderRecord(const QString& relative) {
        QByteArray record = header(FolderRecord);
        appendName(record, relative);
        io::writeAll(out_, record);
        lastFolder_ = relative;
    }

    void writeFile(const QFileInfo& entry) {
        QByteArray record = header(FileRecord);
        appendName(record, entry.fileName());
        io::writeAll(out_, record);
        // A zero length goes in first; once the file's content is appended, the writer seeks back,
        // puts the count written there and returns to the end. When nothing is written the field
        // stays zero.
        const qint64 lengthField = out_.pos();
        io::writeAll(out_, QByteArray(4, '\0'));
        const qint64 written = io::appendSource(out_, entry.absoluteFilePath());
        if (written > 0) {
            // The length field is a signed 32-bit value, so a larger item cannot be recorded; the
            // throw lets appendToPacked cut the page away.
            if (written > 0x7FFFFFFF)
                throw std::runtime_error(
                    ("file too large to pack: " + entry.absoluteFilePath()).toStdString());
            const qint64 end = out_.pos();
            QByteArray field;
            io::putInt32(field, qint32(written));
            if (!out_.seek(lengthField))
                throw std::runtime_error(("cannot write " + out_.fileName()).toStdString());
            io::writeAll(out_, field);
            if (!out_.seek(end)) throw std::runtime_error(("cannot write " + out_.fileName()).toStdString());
        }
    }

    QFile& out_;
    QString lastFolder_;
};

// Opens the packed file for appending; runs `body`, and on failure cuts the file back to where it was.
template <typename Body> int appendToPacked(const QString& packedPath, Body body) {
    QFile out(packedPath);
    if (!out.open(QIODevice::ReadWrite))
        throw std::runtime_error(("cannot open " + packedPath + ": " + out.errorString()).toStdString());
    // Any exception from seeking, the body or the flush truncates the file to this size and is
    // rethrown, so a failed page leaves the packed file as it was.
    const qint64 originalSize = out.size();
    try {
        if (!out.seek(originalSize))
            throw std::runtime_error(("cannot append to " + packedPath).toStdString());
        const int result = body(out);
        if (!out.flush())
            throw std::runtime_error(("cannot write " + packedPath + ": " + out.errorString()).toStdString());
        return result;
    } catch (...) {
        out.resize(originalSize);
        throw;
    }
}

// Returns 1 when the page is complete or holds the main file alone, 0 when some folder was left
// out.
int writePage(QFile& out, const QString& mainPath, const QString& folderPath, const QString& basePath) {
    PageWriter writer(out);
    if (!mainPath.isEmpty()) writer.writeMainFile(mainPath);
    QString folder = folderPath;
    // A missing "x.files" folder falls back to "x_files": the six characters of ".files" are
    // dropped and "_files" appended.
    if (!QFileInfo(folder).isDir() && folder.endsWith(QLatin1String(".files"), Qt::CaseInsensitive))
        folder = folder.left(folder.size() - 6) + QStringLiteral("_files");
    const QFileInfo folderInfo(folder);
    // The folder must be a real directory, not a link, that can be entered; otherwise no folder
    // records are written.
    if (folder.isEmpty() || !folderInfo.isDir() || folderInfo.isSymLink() || !folderInfo.isExecutable())
        return 1; // the page holds the main file alone
    // Example: base "/w/" and folder "/w/p_files/img" give "p_files\img", the separator the
    // records use.
    QString relative = QDir(basePath).relativeFilePath(folderInfo.absoluteFilePath());
    relative.replace(u'/', u'\\');
    return writer.writeFolder(folderInfo.absoluteFilePath(), relative) ? 1 : 0;
}

// ---- reading ----

bool isSafeComponent(const QString& name) {
    // Rejects anything that could leave the target folder or name a device or drive: empty, ".",
    // "..", either separator, a colon or a NUL.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u':') && !name.contains(QChar(0));
}

// What one unpacking made, so that a refused page can be taken back whole.
struct Made {
    // Files are removed first, then folders newest first, so inner folders are empty before their
    // parents; rmdir leaves any folder that still holds something.
    QStringList files;
    QStringList folders; // in the order made
    void undo() const {
        for (const QString& f : files)
            QFile::remove(f);
        for (auto it = folders.crbegin(); it != folders.crend(); ++it)
            QDir().rmdir(*it);
    }
};

// The folder of a folder record, created below `base` one component at a time; empty when refused.
QString enterFolder(const QString& base, const QString& name, io::ContentBudget& budget, Made& made) {
    // Every component is checked before anything is made, so a refused name creates no folder.
    // Example: "p_files\img" becomes base/p_files/img, made one level at a time.
    QString normalized = name;
    normalized.replace(u'\\', u'/');
    const QStringList parts = normalized.split(u'/');
    for (const QString& part : parts)
        if (!isSafeComponent(part)) return {};
    QString path = base;
    for (const QString& part : parts) {
        path += u'/' + part;
        const QFileInfo info(path);
        // A link anywhere on the path ends the page, so nothing is written through it.
        if (info.isSymLink()) return {};
        if (info.exists()) {
            if (!info.isDir()) return {};
        } else {
            budget.addFolder();
            if (!QDir().mkdir(path)) return {};
            made.folders << path;
        }
    }
    return path;
}

} // namespace

// Relative folder paths are taken from the main file's folder. Four zero bytes come before the
// page, and the end record is written only when no folder was left out.
int saveallfile(const QString& packedPath, const QString& mainPath, const QString& folderPath) {
    const QString base = QFileInfo(mainPath).absolutePath() + u'/';
    return appendToPacked(packedPath, [&](QFile& out) {
        io::writeAll(out, QByteArray(4, '\0'));
        const int result = writePage(out, mainPath, folderPath, base);
        if (result > 0) PageWriter(out).writeEnd();
        return result;
    });
}

// The same layout as saveallfile gives for a main file alone, built in memory.
QByteArray packedFileAlone(const QString& name, QByteArrayView bytes) {
    QByteArray packed(4, '\0');
    packed += PageWriter::mainFileRecord(name, compressItem(bytes));
    packed += PageWriter::header(EndRecord);
    return packed;
}

// Unlike saveallfile, no leading zero bytes and no end record; folder paths are relative to the
// caller's basePath.
int saveallfile1(const QString& packedPath, const QString& mainPath, const QString& folderPath,
                 const QString& basePath) {
    return appendToPacked(packedPath,
                          [&](QFile& out) { return writePage(out, mainPath, folderPath, basePath); });
}

// Returns the content only when the page is one file record followed by neither a folder nor a
// file record. Example with name "a.htm" at start 0: name length at 10, name at 14, content length
// at 19, content from 23, next kind at 23 + length.
std::optional<QByteArray> mainFileAlone(QByteArrayView packed, qint64 startPosition, QString* name) {
    const qint64 size = packed.size();
    auto kindAt = [&](qint64 at) {
        // Fewer than 10 bytes left counts as no record (-1), so data ending right after the item
        // is a page of one file.
        return at >= 0 && at <= size - kHeaderSize ? int(static_cast<unsigned char>(packed[at])) : -1;
    };
    if (kindAt(startPosition) != FileRecord) return std::nullopt;
    qint64 pos = startPosition + kHeaderSize;
    if (pos > size - 4) return std::nullopt;
    const qint64 n = qint32(io::getUInt32(packed.data() + pos));
    if (n < 0 || n > kMaxNameBytes || n > size - pos - 4) return std::nullopt;
    const QByteArrayView nameBytes = packed.sliced(pos + 4, n);
    if (nameBytes.contains('\0')) return std::nullopt;
    const QString fileName = gbk::decode(nameBytes.data(), nameBytes.size());
    pos += 4 + n;
    if (!isSafeComponent(fileName) || pos > size - 4) return std::nullopt;
    const qint64 d = qint32(io::getUInt32(packed.data() + pos));
    pos += 4;
    if (d < 0 || d > size - pos) return std::nullopt;
    const int next = kindAt(pos + d);
    if (next == FolderRecord || next == FileRecord) return std::nullopt;
    try {
        io::ContentBudget budget;
        QByteArray bytes = d == 0 ? QByteArray() : io::inflateStored(packed.sliced(pos, d), budget);
        if (name) *name = fileName;
        return bytes;
    } catch (const std::exception&) {
        return std::nullopt; // getallfile keeps what it can and reports a refused content
    }
}

// Reads records from startPosition until one is malformed or of another kind: folder records set
// the current folder below base, file records unpack their item into it. The last file unpacked
// directly into base is returned.
QString getallfile(const QString& baseFolder, const QString& packedPath, qint64 startPosition) {
    QString mainFile;
    QFile in(packedPath);
    if (!in.open(QIODevice::ReadOnly)) return mainFile;
    const QString base = QDir(baseFolder).absolutePath();
    const qint64 size = in.size();
    QString current = base;
    qint64 pos = startPosition;
    io::ContentBudget budget;
    Made made;
    // False when the range lies outside the file or fewer bytes come back, which ends the page.
    auto readAt = [&](qint64 at, qint64 n, QByteArray& out) {
        if (at < 0 || n < 0 || n > size - at || !in.seek(at)) return false;
        out = in.read(n);
        return out.size() == n;
    };
    try {
        for (;;) {
            QByteArray field;
            if (!readAt(pos, kHeaderSize, field)) break;
            const int kind = static_cast<unsigned char>(field[0]);
            if (kind != FolderRecord && kind != FileRecord) break;
            pos += kHeaderSize;
            if (!readAt(pos, 4, field)) break;
            const qint64 n = qint32(io::getUInt32(field.constData()));
            if (n < 0 || n > kMaxNameBytes) break;
            QByteArray nameBytes;
            if (!readAt(pos + 4, n, nameBytes) || nameBytes.contains('\0')) break;
            pos += 4 + n;
            const QString name = gbk::decode(nameBytes);
            if (kind == FolderRecord) {
                // The base folder is made only once a record needs it, so an empty page creates
                // nothing.
                if (!QDir().mkpath(base)) break;
                current = enterFolder(base, name, budget, made);
                if (current.isEmpty()) break;
                continue;
            }
            if (!isSafeComponent(name) || !readAt(pos, 4, field)) break;
            const qint64 d = qint32(io::getUInt32(field.constData()));
            pos += 4;
            if (d < 0 || d > size - pos) break;
            const QString target = current + u'/' + name;
            const QFileInfo targetInfo(target);
            // A link or a folder in the target's place ends the page rather than being written
            // through or over.
            if (targetInfo.isSymLink() || targetInfo.isDir()) break;
            if (current == base && !QDir().mkpath(base)) break;
            made.files << target;
            // A zero length goes to decompressItem; otherwise an "error" from decompress ends the
            // page, keeping what was unpacked before.
            if (d == 0)
                io::decompressItem(packedPath, target, Replace, 0, pos, nullptr, budget);
            else if (io::decompress(packedPath, target, Replace, d, pos, nullptr, budget) ==
                     QLatin1String("error"))
                break;
            if (current == base) mainFile = target;
            pos += d;
        }
    } catch (const ContentTooLarge& e) {
        made.undo();
        qWarning("unpacking %s refused: %s", qUtf8Printable(packedPath), e.what());
        io::reportError(msgContentTooLarge());
        return {};
    } catch (const std::exception& e) {
        // A damaged item or a failed write ends the page; what was unpacked stays.
        qWarning("unpacking %s stopped: %s", qUtf8Printable(packedPath), e.what());
    }
    return mainFile;
}

} // namespace sj::pack
