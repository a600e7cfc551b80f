// SPDX-License-Identifier: GPL-3.0-or-later
// Names of content files, byte replacement in GBK text, copying, and the bank checksum.
#include "base/gbk.h"
#include "store/packing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sj::pack {

namespace {

// Fixed addend of the bank checksum: the stamp S satisfies sum - kChecksumAddend = S + bytes of S.
constexpr quint32 kChecksumAddend = 0x5A3C1E27u;
// Bytes are summed in whole blocks of this size, and at least one block is always taken.
constexpr qint64 kChecksumBlock = 2048;
// Caps the summed head at 800 × 2048 = 1,638,400 bytes, however long the file is.
constexpr qint64 kChecksumMaxBlocks = 800;

// Either slash counts as a separator. With neither present, both searches give -1, so the result
// is -1 and callers that add 1 start at 0.
qsizetype lastSeparator(const QString& path) {
    return std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
}

// A dot only counts as an extension when it comes after the last separator. For example,
// "dir/x.tar.gz" gives "dir/x.tar", but "a.b/c" is kept whole because its dot lies in a folder
// name.
QString withoutExtension(const QString& path) {
    const qsizetype sep = lastSeparator(path);
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot > sep ? path.left(dot) : path;
}

// Only ASCII capitals are folded; bytes of 128 and above pass unchanged, so GBK bytes are never
// altered by case folding.
unsigned char foldAscii(unsigned char b) {
    return (b >= 'A' && b <= 'Z') ? b + ('a' - 'A') : b;
}

// True when `pattern` occurs at byte `at` of `text`; letters of single-byte characters match in any case,
// double-byte characters match exactly.
bool matchesAt(const QByteArray& text, qsizetype at, const QByteArray& pattern) {
    // This guard also makes the trail-byte read at at+j+1 below stay inside `text`.
    if (at + pattern.size() > text.size()) return false;
    for (qsizetype j = 0; j < pattern.size(); ++j) {
        const auto p = static_cast<unsigned char>(pattern[j]);
        const auto t = static_cast<unsigned char>(text[at + j]);
        // A lead byte with a byte after it in the pattern is compared as a pair, exactly. A lead
        // byte that ends the pattern falls through to the single-byte, case-folded compare.
        if (gbk::isLeadByte(p) && j + 1 < pattern.size()) {
            if (p != t || pattern[j + 1] != text[at + j + 1]) return false;
            // Skips the trail byte that was just compared.
            ++j;
        } else if (foldAscii(p) != foldAscii(t)) {
            return false;
        }
    }
    return true;
}

// One pass: replaces every occurrence starting on a character boundary. Sets `found` when any occurred.
QByteArray replaceOnce(const QByteArray& pattern, const QByteArray& replacement, const QByteArray& text,
                       bool& found) {
    // Reserves the input size; the output can still grow when the replacement is longer than the
    // pattern.
    QByteArray out;
    out.reserve(text.size());
    found = false;
    qsizetype i = 0;
    while (i < text.size()) {
        // `i` only ever lands on character starts, so a match can never begin on the trail byte of
        // a double-byte character.
        if (matchesAt(text, i, pattern)) {
            out.append(replacement);
            // Scanning resumes after the match, so matches do not overlap and the inserted
            // replacement is not rescanned in this pass.
            i += pattern.size();
            found = true;
            continue;
        }
        // A lead byte is copied together with its trail byte so the next check starts on the next
        // character. A lead byte at the very end is copied alone.
        const qsizetype step =
            (gbk::isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
        out.append(text.constData() + i, step);
        i += step;
    }
    return out;
}

// Runs a full pass with an empty replacement and discards the output; only the `found` flag is
// used.
bool containsPattern(const QByteArray& pattern, const QByteArray& text) {
    bool found = false;
    replaceOnce(pattern, QByteArray(), text, found);
    return found;
}

[[noreturn]] void copyFailed(const QString& what, const QString& message) {
    throw std::runtime_error((what + ": " + message).toStdString());
}

// The existing file is removed first because QFile::copy fails when the target exists. A target
// that is a folder is not removed, so the copy then fails with its error text.
void copyFile(const QString& source, const QString& target) {
    if (QFileInfo(target).isFile() && !QFile::remove(target))
        copyFailed(target, QStringLiteral("cannot replace the file"));
    QFile in(source);
    if (!in.copy(target)) copyFailed(source, in.errorString());
}

// mkpath also succeeds when the folder already exists, so copying into an existing tree merges
// with it.
void copyTree(const QString& source, const QString& target) {
    if (!QDir().mkpath(target)) copyFailed(target, QStringLiteral("cannot create the folder"));
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString to = target + u'/' + entry.fileName();
        // A link to a folder is not descended into; it goes to copyFile like any file, which keeps
        // a link cycle from recursing.
        if (entry.isDir() && !entry.isSymLink())
            copyTree(entry.absoluteFilePath(), to);
        else
            copyFile(entry.absoluteFilePath(), to);
    }
}

} // namespace

// Example for "/d/page_ltmpf.htm": kind 1 gives "/d/page.files" and kind 2 gives "page.files". For
// "/d/a.b.htm", kind 5 gives "a.b".
QString getnoextfile(const QString& path, int kind) {
    switch (kind) {
    case 1:
    case 2: {
        QString folder = withoutExtension(path);
        // Six is the length of "_ltmpf", so only that suffix is removed.
        if (folder.endsWith(QLatin1String("_ltmpf"))) folder.chop(6);
        folder += QStringLiteral(".files");
        return kind == 1 ? folder : folder.mid(lastSeparator(folder) + 1);
    }
    case 5: {
        const QString name = path.mid(lastSeparator(path) + 1);
        return withoutExtension(name);
    }
    default:
        return withoutExtension(path);
    }
}

QByteArray repl_substr(const QByteArray& pattern, const QByteArray& replacement, const QByteArray& text) {
    QByteArray out = text;
    if (!pattern.isEmpty()) {
        // Each pass is guarded by a scan, and up to five passes are made because a replacement can
        // join its neighbours into a new match. Pattern "ab" with replacement "a" turns "aabb"
        // into "aab", then "aa", then stops. A replacement that contains the pattern stops after
        // the fifth pass.
        for (int pass = 0; pass < 5 && containsPattern(pattern, out); ++pass) {
            bool found = false;
            out = replaceOnce(pattern, replacement, out, found);
        }
    }
    // This runs even when nothing was replaced, so any text ending in a lone lead byte loses that
    // byte.
    if (gbk::endsInLeadByte(out)) out.chop(1);
    return out;
}

void copyfiles(const QString& source, const QString& target) {
    const QFileInfo from(source);
    if (!from.exists()) copyFailed(source, QStringLiteral("no such file or folder"));
    // Like the shell's copy: into an existing folder the source keeps its name, otherwise it takes the
    // target's name.
    QString to = target;
    // Example: copying "/x/f" to the existing folder "/y" writes "/y/f", while copying it to
    // "/y/g" writes "/y/g".
    if (QFileInfo(target).isDir()) to = target + u'/' + from.fileName();
    if (from.isDir()) {
        const QString fromPath = from.absoluteFilePath() + u'/';
        // The trailing slash keeps "/a/bc" from counting as inside "/a/b". Copying "/a/b" to
        // "/a/b/c" is refused, since the copy would keep finding itself.
        if ((QFileInfo(to).absoluteFilePath() + u'/').startsWith(fromPath))
            copyFailed(source, QStringLiteral("cannot copy a folder into itself"));
        copyTree(from.absoluteFilePath(), to);
    } else
        copyFile(from.absoluteFilePath(), to);
}

quint32 dbtototal(const QString& path, qint64 stampPosition, int mode) {
    QFile f(path);
    // A negative position or a failed open yields 0. Checking opens read-only; stamping needs
    // write access.
    if (stampPosition < 0 || !f.open(mode == 0 ? QIODevice::ReadOnly : QIODevice::ReadWrite)) return 0;
    const qint64 size = f.size();
    // The file must reach six bytes past the stamp position; with kChecksumStampPosition that
    // means at least 171 bytes.
    if (size < stampPosition + 6) return 0;
    // Example: a 5000-byte file gives 2 blocks, so 4096 bytes are summed and the last 904 are not.
    // A file under 2048 bytes is summed whole, and a 3 MB file stops at 800 blocks.
    const qint64 blocks = std::clamp<qint64>(size / kChecksumBlock, 1, kChecksumMaxBlocks);
    const QByteArray head = f.read(std::min(size, blocks * kChecksumBlock));
    // A short read yields 0 rather than a sum over partial data.
    if (head.size() != std::min(size, blocks * kChecksumBlock) || !f.seek(stampPosition)) return 0;
    const QByteArray stampBytes = f.read(4);
    if (stampBytes.size() != 4) return 0;
    // The sum wraps modulo 2^32 through unsigned arithmetic.
    quint32 sum = 0;
    for (char c : head)
        sum += static_cast<unsigned char>(c);
    quint32 stamp = 0;
    quint32 stampByteSum = 0;
    // The stamp is read little-endian, and its four bytes are also summed on their own.
    for (int i = 0; i < 4; ++i) {
        const auto b = static_cast<unsigned char>(stampBytes[i]);
        stamp |= quint32(b) << (8 * i);
        stampByteSum += b;
    }
    // A check that holds returns the sum itself, so a file whose byte sum is 0 cannot be told from
    // a failed check.
    if (mode == 0) return sum - kChecksumAddend == stamp + stampByteSum ? sum : 0;

    // When the stamp lies inside the summed head, as at kChecksumStampPosition, removing the old
    // stamp's bytes leaves the sum of every other byte. Stamping S = that minus the addend makes
    // the next check hold, because the new sum counts S's own bytes on both sides.
    const quint32 fresh = sum - kChecksumAddend - stampByteSum;
    // Written little-endian, in the same order the check reads it.
    const char bytes[4] = {char(fresh & 0xFF), char((fresh >> 8) & 0xFF), char((fresh >> 16) & 0xFF),
                           char((fresh >> 24) & 0xFF)};
    // The flush makes a failed write show up here; any failure returns 0.
    if (!f.seek(stampPosition) || f.write(bytes, 4) != 4 || !f.flush()) return 0;
    return fresh;
}

} // namespace sj::pack
