// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/bankvfs.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <sqlcipher/sqlite3.h>

namespace sj {

namespace {

sqlite3_vfs* g_root = nullptr;
sqlite3_vfs g_vfs;

// A scan reads the bank one small page at a time, each a system call. Reads that go on forward from the
// last one are served from a larger block read ahead. The block is kept only while the connection holds
// a lock on the file (no writer can change it meanwhile) and is dropped at any write through this file.
constexpr int kReadAheadBytes = 64 * 1024;
// A forward read that skips at most this much after the last one still counts as a scan.
constexpr sqlite3_int64 kScanGapBytes = 16 * 1024;

struct ReadAhead {
    char* data = nullptr; // kReadAheadBytes, made at the first scan
    sqlite3_int64 start = 0;
    int length = 0;
    sqlite3_int64 lastEnd = -1; // where the last read ended
};

// The main database file: our part followed by the wrapped file of the default VFS.
struct BankFile {
    sqlite3_file base;
    sqlite3_file* real;
    int lock;
    ReadAhead* ahead;
};

inline BankFile* bankOf(sqlite3_file* f) {
    return reinterpret_cast<BankFile*>(f);
}
inline sqlite3_file* realOf(sqlite3_file* f) {
    return bankOf(f)->real;
}

ReadAhead* ensureReadAhead(BankFile* bf) {
    if (!bf->ahead) {
        bf->ahead = static_cast<ReadAhead*>(sqlite3_malloc(sizeof(ReadAhead)));
        if (bf->ahead) *bf->ahead = ReadAhead{};
    }
    return bf->ahead;
}

void dropReadAhead(BankFile* bf) {
    if (bf->ahead) {
        bf->ahead->length = 0;
        bf->ahead->lastEnd = -1;
    }
}

int bankClose(sqlite3_file* f) {
    BankFile* bf = bankOf(f);
    sqlite3_file* r = bf->real;
    int rc = SQLITE_OK;
    if (r->pMethods) rc = r->pMethods->xClose(r);
    r->pMethods = nullptr;
    if (bf->ahead) {
        sqlite3_free(bf->ahead->data);
        sqlite3_free(bf->ahead);
        bf->ahead = nullptr;
    }
    return rc;
}

// Fills the block from `ofst` (a logical offset); false when it cannot (the read is then made directly).
bool fillReadAhead(BankFile* bf, sqlite3_int64 ofst, int amt) {
    sqlite3_file* r = bf->real;
    sqlite3_int64 size = 0;
    if (r->pMethods->xFileSize(r, &size) != SQLITE_OK) return false;
    const sqlite3_int64 available = size - kBankHeaderSize - ofst;
    if (available < amt) return false; // a short read is the default VFS's to report
    if (!ensureReadAhead(bf)) return false;
    ReadAhead& a = *bf->ahead;
    if (!a.data) a.data = static_cast<char*>(sqlite3_malloc(kReadAheadBytes));
    if (!a.data) return false;
    const int n = int(std::min<sqlite3_int64>(kReadAheadBytes, available));
    a.length = 0;
    if (r->pMethods->xRead(r, a.data, n, ofst + kBankHeaderSize) != SQLITE_OK) return false;
    a.start = ofst;
    a.length = n;
    return true;
}

int bankRead(sqlite3_file* f, void* buf, int amt, sqlite3_int64 ofst) {
    BankFile* bf = bankOf(f);
    sqlite3_file* r = bf->real;
    if (bf->lock >= SQLITE_LOCK_SHARED && amt > 0 && amt <= kReadAheadBytes / 4) {
        ReadAhead* a = bf->ahead;
        const bool inBlock = a && a->length > 0 && ofst >= a->start && ofst + amt <= a->start + a->length;
        const bool scanning =
            a && a->lastEnd >= 0 && ofst >= a->lastEnd && ofst - a->lastEnd <= kScanGapBytes;
        if (inBlock || (scanning && fillReadAhead(bf, ofst, amt))) {
            a = bf->ahead;
            std::memcpy(buf, a->data + (ofst - a->start), size_t(amt));
            a->lastEnd = ofst + amt;
            return SQLITE_OK;
        }
    }
    const int rc = r->pMethods->xRead(r, buf, amt, ofst + kBankHeaderSize);
    if (bf->lock >= SQLITE_LOCK_SHARED)
        if (ReadAhead* a = ensureReadAhead(bf)) a->lastEnd = rc == SQLITE_OK ? ofst + amt : -1;
    return rc;
}

int bankWrite(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 ofst) {
    dropReadAhead(bankOf(f));
    sqlite3_file* r = realOf(f);
    return r->pMethods->xWrite(r, buf, amt, ofst + kBankHeaderSize);
}

int bankTruncate(sqlite3_file* f, sqlite3_int64 size) {
    dropReadAhead(bankOf(f));
    sqlite3_file* r = realOf(f);
    return r->pMethods->xTruncate(r, size + kBankHeaderSize);
}

int bankSync(sqlite3_file* f, int flags) {
    sqlite3_file* r = realOf(f);
    return r->pMethods->xSync(r, flags);
}

int bankFileSize(sqlite3_file* f, sqlite3_int64* size) {
    sqlite3_file* r = realOf(f);
    sqlite3_int64 s = 0;
    const int rc = r->pMethods->xFileSize(r, &s);
    *size = s > kBankHeaderSize ? s - kBankHeaderSize : 0;
    return rc;
}

int bankLock(sqlite3_file* f, int level) {
    BankFile* bf = bankOf(f);
    const int rc = bf->real->pMethods->xLock(bf->real, level);
    if (rc == SQLITE_OK) bf->lock = std::max(bf->lock, level);
    return rc;
}

int bankUnlock(sqlite3_file* f, int level) {
    BankFile* bf = bankOf(f);
    // Without a lock another process may change the file: what was read ahead is no longer known good.
    if (level < SQLITE_LOCK_SHARED) dropReadAhead(bf);
    bf->lock = std::min(bf->lock, level);
    return bf->real->pMethods->xUnlock(bf->real, level);
}

int bankCheckReservedLock(sqlite3_file* f, int* out) {
    sqlite3_file* r = realOf(f);
    return r->pMethods->xCheckReservedLock(r, out);
}

int bankFileControl(sqlite3_file* f, int op, void* arg) {
    sqlite3_file* r = realOf(f);
    switch (op) {
    case SQLITE_FCNTL_SIZE_HINT: {
        sqlite3_int64 hint = *static_cast<sqlite3_int64*>(arg) + kBankHeaderSize;
        return r->pMethods->xFileControl(r, op, &hint);
    }
    case SQLITE_FCNTL_MMAP_SIZE:
        // Memory mapping would bypass the shifted offsets' bookkeeping of the pager: keep it off.
        if (arg) *static_cast<sqlite3_int64*>(arg) = 0;
        return SQLITE_OK;
    default:
        return r->pMethods->xFileControl(r, op, arg);
    }
}

int bankSectorSize(sqlite3_file* f) {
    sqlite3_file* r = realOf(f);
    return r->pMethods->xSectorSize(r);
}

int bankDeviceCharacteristics(sqlite3_file* f) {
    sqlite3_file* r = realOf(f);
    return r->pMethods->xDeviceCharacteristics(r);
}

// Version 1: no shared memory (so no WAL) and no memory-mapped pages.
const sqlite3_io_methods g_methods = {
    1,
    bankClose,
    bankRead,
    bankWrite,
    bankTruncate,
    bankSync,
    bankFileSize,
    bankLock,
    bankUnlock,
    bankCheckReservedLock,
    bankFileControl,
    bankSectorSize,
    bankDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Checks the header of an opened main file, or writes one into an empty file opened for writing.
int prepareHeader(sqlite3_file* r, int flags) {
    sqlite3_int64 size = 0;
    int rc = r->pMethods->xFileSize(r, &size);
    if (rc != SQLITE_OK) return rc;
    if (size == 0) {
        if (flags & SQLITE_OPEN_READONLY) return SQLITE_CANTOPEN;
        const QByteArray header = bankHeader();
        rc = r->pMethods->xWrite(r, header.constData(), int(header.size()), 0);
        if (rc == SQLITE_OK) rc = r->pMethods->xSync(r, SQLITE_SYNC_NORMAL);
        return rc;
    }
    if (size < kBankHeaderSize) return SQLITE_NOTADB;
    char sig[kBankSignatureSize];
    rc = r->pMethods->xRead(r, sig, int(kBankSignatureSize), 0);
    if (rc != SQLITE_OK) return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_NOTADB : rc;
    if (std::memcmp(sig, kBankSignature, size_t(kBankSignatureSize)) != 0) return SQLITE_NOTADB;
    return SQLITE_OK;
}

int bankOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    if (!(flags & SQLITE_OPEN_MAIN_DB)) {
        // Journals, temporary and attached files: the default VFS opens straight into our slot.
        return g_root->xOpen(g_root, name, f, flags, outFlags);
    }
    auto* bf = reinterpret_cast<BankFile*>(f);
    bf->base.pMethods = nullptr;
    bf->real = reinterpret_cast<sqlite3_file*>(bf + 1);
    bf->lock = SQLITE_LOCK_NONE;
    bf->ahead = nullptr;
    std::memset(bf->real, 0, size_t(g_root->szOsFile));
    int localOut = 0;
    int rc = g_root->xOpen(g_root, name, bf->real, flags, &localOut);
    if (rc != SQLITE_OK) {
        if (bf->real->pMethods) bf->real->pMethods->xClose(bf->real);
        return rc;
    }
    rc = prepareHeader(bf->real, localOut);
    if (rc != SQLITE_OK) {
        bf->real->pMethods->xClose(bf->real);
        return rc;
    }
    if (outFlags) *outFlags = localOut;
    bf->base.pMethods = &g_methods;
    return SQLITE_OK;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
    return g_root->xDelete(g_root, name, syncDir);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_root->xAccess(g_root, name, flags, out);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return g_root->xFullPathname(g_root, name, n, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name) {
    return g_root->xDlOpen(g_root, name);
}
void vfsDlError(sqlite3_vfs*, int n, char* msg) {
    g_root->xDlError(g_root, n, msg);
}
void (*vfsDlSym(sqlite3_vfs*, void* h, const char* sym))(void) {
    return g_root->xDlSym(g_root, h, sym);
}
void vfsDlClose(sqlite3_vfs*, void* h) {
    g_root->xDlClose(g_root, h);
}
int vfsRandomness(sqlite3_vfs*, int n, char* out) {
    return g_root->xRandomness(g_root, n, out);
}
int vfsSleep(sqlite3_vfs*, int us) {
    return g_root->xSleep(g_root, us);
}
int vfsCurrentTime(sqlite3_vfs*, double* t) {
    return g_root->xCurrentTime(g_root, t);
}
int vfsGetLastError(sqlite3_vfs*, int n, char* msg) {
    return g_root->xGetLastError ? g_root->xGetLastError(g_root, n, msg) : 0;
}
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) {
    if (g_root->iVersion >= 2 && g_root->xCurrentTimeInt64) return g_root->xCurrentTimeInt64(g_root, t);
    double d = 0;
    const int rc = g_root->xCurrentTime(g_root, &d);
    *t = sqlite3_int64(d * 86400000.0);
    return rc;
}

} // namespace

const char* bankVfsName() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        g_root = sqlite3_vfs_find(nullptr);
        std::memset(&g_vfs, 0, sizeof g_vfs);
        g_vfs.iVersion = 2;
        g_vfs.szOsFile = int(sizeof(BankFile)) + g_root->szOsFile;
        g_vfs.mxPathname = g_root->mxPathname;
        g_vfs.zName = "shijuan-bank";
        g_vfs.xOpen = bankOpen;
        g_vfs.xDelete = vfsDelete;
        g_vfs.xAccess = vfsAccess;
        g_vfs.xFullPathname = vfsFullPathname;
        g_vfs.xDlOpen = vfsDlOpen;
        g_vfs.xDlError = vfsDlError;
        g_vfs.xDlSym = vfsDlSym;
        g_vfs.xDlClose = vfsDlClose;
        g_vfs.xRandomness = vfsRandomness;
        g_vfs.xSleep = vfsSleep;
        g_vfs.xCurrentTime = vfsCurrentTime;
        g_vfs.xGetLastError = vfsGetLastError;
        g_vfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
        sqlite3_vfs_register(&g_vfs, 0);
    });
    return g_vfs.zName;
}

QByteArray bankHeader() {
    QByteArray h(int(kBankHeaderSize), '\0');
    std::memcpy(h.data(), kBankSignature, size_t(kBankSignatureSize));
    qToLittleEndian<qint32>(kBankFormatVersion, h.data() + kBankVersionOffset);
    return h;
}

bool isBankFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < kBankHeaderSize) return false;
    const QByteArray sig = f.read(kBankSignatureSize);
    return sig.size() == kBankSignatureSize &&
           std::memcmp(sig.constData(), kBankSignature, size_t(kBankSignatureSize)) == 0;
}

} // namespace sj
