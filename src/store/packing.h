// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Content packing: compressed items, chunked items and packed pages (a main file with its companion folder).
//
// Compressed item: U (int32 LE, uncompressed size), a zlib stream, then a 10-byte trailer that marks the
// light scrambling of the body's first bytes. Chunked item: pieces of at most kChunkSize bytes, each
// preceded by kChunkSignature and its length. Packed page: int32 0, then records (10-byte header whose
// first byte is the kind: 1 folder, 2 file, 100 end).
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

namespace sj::pack {

constexpr qint64 kChunkSize = 2097152;
extern const unsigned char kChunkSignature[8];

enum RecordKind : unsigned char { FolderRecord = 1, FileRecord = 2, EndRecord = 100 };

// Modes of the decompressing operations.
enum DecompressMode { Append = 0, Replace = 1, InMemory = 6 };

// A damaged item: its stream does not inflate to the declared size.
class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Caps on one content (a packed page with its folder, or one compressed or chunked item), far above what
// any real bank holds; they keep a crafted content from filling the disk or the memory. A content past a
// cap is refused whole (ContentTooLarge) and nothing of it is kept.
constexpr qint64 kMaxContentBytes = qint64(256) * 1024 * 1024; // unpacked bytes, all files together
constexpr int kMaxContentFolders = 1000;                       // folders one packed page may create
constexpr int kMaxContentChunks = 1024;                        // chunks of one chunked item

class ContentTooLarge : public PackError {
public:
    using PackError::PackError;
};

// The message the user sees for a refused content.
QString msgContentTooLarge();

struct ItemOptions {
    bool scramble = true;
    int level = -1; // zlib level; -1 is the default level, 9 the best
};

// Receives error texts meant for the user (a companion folder path that is too long); the application routes
// them to its error box. Without a receiver they go to the warning log.
using ErrorReporter = std::function<void(const QString&)>;
void setErrorReporter(ErrorReporter reporter);

// Failing reads of sources and failing writes of targets throw std::runtime_error (never a silent 0 where
// data would be lost); a damaged item throws PackError.

// In-memory forms.
QByteArray compressItem(QByteArrayView source, const ItemOptions& options = {});
// Inflates one compressed item (scrambled or not). Throws PackError when damaged, ContentTooLarge when it
// declares more than maxBytes (kMaxContentBytes by default).
QByteArray inflateItem(QByteArrayView item);
QByteArray inflateItem(QByteArrayView item, qint64 maxBytes);
// One bare item or a chunked item, whichever the size calls for.
QByteArray compressSource(QByteArrayView source);
// Reads a bare or chunked item that fills `data`; a chunk sequence that ends early ends the output.
QByteArray inflateSource(QByteArrayView data);

// File forms, as the rest of the system calls them.
// The compressed item of `count` bytes at `offset` (the whole file when count is 0); empty when the path is
// empty or the file is missing.
QByteArray Compressionfile(const QString& sourcePath, qint64 offset = 0, qint64 count = 0);
qint64 Compressionfile1(const QString& sourcePath, const QString& targetPath);
// Returns the target path, or "error" when the item cannot be read at its position (nothing written); a
// missing container writes nothing and returns the target. With mode InMemory, an empty target or the
// target "no file", the bytes go to *memory (when given). Replaced targets are written to a temporary file
// in the same folder and renamed, so a link at the target is replaced, never followed.
QString DeCompressionfile(const QString& containerPath, const QString& targetPath, int mode, qint64 length,
                          qint64 position, QByteArray* memory = nullptr);
// One compressed item; returns its number of bytes. Throws PackError when the item cannot be read whole.
qint64 DeCompressionfile1(const QString& containerPath, const QString& targetPath, int mode, qint64 length,
                          qint64 position, QByteArray* memory = nullptr);

// Appends a whole packed page; positive on success, 0 when a companion folder's relative path is too long.
int saveallfile(const QString& packedPath, const QString& mainPath, const QString& folderPath);
int saveallfile1(const QString& packedPath, const QString& mainPath, const QString& folderPath,
                 const QString& basePath);
// The packed page of a main file named `name` without a companion folder, made in memory: the bytes
// saveallfile writes for such a file into an empty packed file.
QByteArray packedFileAlone(const QString& name, QByteArrayView bytes);
// Unpacks a packed page into baseFolder; returns the unpacked main file's path (empty when none).
// Names that would leave baseFolder (separators in file names, "..", ".", empty or absolute folder names,
// drive letters, NUL bytes, links on the way) are refused; nothing is written outside it. A refused record
// or a damaged item stops unpacking, keeping what was unpacked so far. A page past a content cap is
// refused with msgContentTooLarge (to the error reporter): what it unpacked is removed, and the result is
// empty.
QString getallfile(const QString& baseFolder, const QString& packedPath, qint64 startPosition = 4);

// The main file of a packed page that holds nothing else (one file record, no folder), inflated in memory:
// the bytes getallfile would write as its main file, and *name its file name. nullopt when the page holds
// more than its main file (companion files the page links to) or is not a plain, sound page: getallfile
// unpacks those.
std::optional<QByteArray> mainFileAlone(QByteArrayView packed, qint64 startPosition = 4,
                                        QString* name = nullptr);

// kind 1: companion folder (full path, ".files"); 2: its name alone; 5: file name without extension;
// other kinds: the path without extension.
QString getnoextfile(const QString& path, int kind);

// Case-insensitive replace of GBK bytes, repeated while the pattern occurs (at most five passes); a last
// byte that is a lead byte is dropped.
QByteArray repl_substr(const QByteArray& pattern, const QByteArray& replacement, const QByteArray& text);

// Copies a file or a folder tree; throws std::runtime_error with the system's message on failure.
void copyfiles(const QString& source, const QString& target);

// Bank checksum over the first blocks of a file. Mode 0 checks (the sum, or 0 when wrong); other modes
// stamp a new value at stampPosition and return it.
quint32 dbtototal(const QString& path, qint64 stampPosition, int mode);
constexpr qint64 kChecksumStampPosition = 165;

} // namespace sj::pack
