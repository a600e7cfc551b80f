// SPDX-License-Identifier: GPL-3.0-or-later
#include "faultvfs.h"

#include "store/bankvfs.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <sqlcipher/sqlite3.h>
#include <string>

namespace sjtest::faults {

namespace {

// The VFS that was the default when install() ran; every forwarding function below passes its call
// on to it, so it is set before the shim is registered.
sqlite3_vfs* g_root = nullptr;
// Registered with the engine by pointer, so it lives for the whole process.
sqlite3_vfs g_vfs;
std::string g_folder;
// Set by arm(): g_failAt 0 only counts, g_count is reset to 0 at each arm, and g_injected records
// whether any call was failed since then.
long g_failAt = 0;
Mode g_mode = Mode::Transient;
long g_count = 0;
bool g_injected = false;
bool g_armed = false;

// True when this operation is to fail.
bool tick() {
    // Nothing is counted while disarmed. Example with failAt 3: operations 1 and 2 pass and 3
    // fails; in Transient mode 4 passes again, in Persistent mode 4, 5 and every later one fail
    // too.
    if (!g_armed) return false;
    ++g_count;
    const bool fail =
        g_failAt > 0 && (g_count == g_failAt || (g_mode == Mode::Persistent && g_count > g_failAt));
    if (fail) g_injected = true;
    return fail;
}

bool watched(const char* name) {
    // A plain byte-prefix test on the path, so folder "/tmp/a" also matches "/tmp/ab/x.db"; an
    // empty folder watches nothing.
    return g_armed && name && !g_folder.empty() && std::strncmp(name, g_folder.c_str(), g_folder.size()) == 0;
}

// The engine allocates szOsFile bytes per open file: this header comes first and the root VFS's
// own file object follows it at ff + 1, so base must stay the first member for the casts to hold.
struct FaultFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* realOf(sqlite3_file* f) {
    return reinterpret_cast<FaultFile*>(f)->real;
}

// Closing is neither counted nor failed; clearing the inner methods makes a repeated close do
// nothing.
int fClose(sqlite3_file* f) {
    sqlite3_file* r = realOf(f);
    int rc = SQLITE_OK;
    if (r->pMethods) rc = r->pMethods->xClose(r);
    r->pMethods = nullptr;
    return rc;
}
int fRead(sqlite3_file* f, void* buf, int amt, sqlite3_int64 ofst) {
    if (tick()) return SQLITE_IOERR_READ;
    return realOf(f)->pMethods->xRead(realOf(f), buf, amt, ofst);
}
int fWrite(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 ofst) {
    if (tick()) return SQLITE_IOERR_WRITE;
    return realOf(f)->pMethods->xWrite(realOf(f), buf, amt, ofst);
}
int fTruncate(sqlite3_file* f, sqlite3_int64 size) {
    if (tick()) return SQLITE_IOERR_TRUNCATE;
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int fSync(sqlite3_file* f, int flags) {
    if (tick()) return SQLITE_IOERR_FSYNC;
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int fFileSize(sqlite3_file* f, sqlite3_int64* size) {
    if (tick()) return SQLITE_IOERR_FSTAT;
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
// Lock calls are not counted, so waiting on locks does not shift which operation fails.
int fLock(sqlite3_file* f, int level) {
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int fUnlock(sqlite3_file* f, int level) {
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int fCheckReservedLock(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int fFileControl(sqlite3_file* f, int op, void* arg) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int fSectorSize(sqlite3_file* f) {
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int fDeviceCharacteristics(sqlite3_file* f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}

// Version 1: no shared memory (the user databases use a rollback journal) and no memory mapping.
const sqlite3_io_methods g_methods = {
    1,
    fClose,
    fRead,
    fWrite,
    fTruncate,
    fSync,
    fFileSize,
    fLock,
    fUnlock,
    fCheckReservedLock,
    fFileControl,
    fSectorSize,
    fDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int vOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    // Unwatched files are opened by the root VFS straight into f; this fits because the shim's
    // szOsFile is larger than the root's.
    if (!watched(name)) return g_root->xOpen(g_root, name, f, flags, outFlags);
    auto* ff = reinterpret_cast<FaultFile*>(f);
    // Kept null until the open succeeds, so a failed open leaves nothing for the engine to close.
    ff->base.pMethods = nullptr;
    ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
    std::memset(ff->real, 0, size_t(g_root->szOsFile));
    // The open itself counts as one operation; it fails before the real file exists, so there is
    // nothing to release.
    if (tick()) return SQLITE_CANTOPEN;
    const int rc = g_root->xOpen(g_root, name, ff->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        // The root VFS may set its methods even when its open fails; closing here keeps its handle
        // from staying open.
        if (ff->real->pMethods) ff->real->pMethods->xClose(ff->real);
        return rc;
    }
    ff->base.pMethods = &g_methods;
    return SQLITE_OK;
}
int vDelete(sqlite3_vfs*, const char* name, int syncDir) {
    // Deletes of watched files (such as a journal) count as operations as well.
    if (watched(name) && tick()) return SQLITE_IOERR_DELETE;
    return g_root->xDelete(g_root, name, syncDir);
}
int vAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_root->xAccess(g_root, name, flags, out);
}
int vFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return g_root->xFullPathname(g_root, name, n, out);
}
void* vDlOpen(sqlite3_vfs*, const char* name) {
    return g_root->xDlOpen(g_root, name);
}
void vDlError(sqlite3_vfs*, int n, char* msg) {
    g_root->xDlError(g_root, n, msg);
}
void (*vDlSym(sqlite3_vfs*, void* h, const char* sym))(void) {
    return g_root->xDlSym(g_root, h, sym);
}
void vDlClose(sqlite3_vfs*, void* h) {
    g_root->xDlClose(g_root, h);
}
int vRandomness(sqlite3_vfs*, int n, char* out) {
    return g_root->xRandomness(g_root, n, out);
}
int vSleep(sqlite3_vfs*, int us) {
    return g_root->xSleep(g_root, us);
}
int vCurrentTime(sqlite3_vfs*, double* t) {
    return g_root->xCurrentTime(g_root, t);
}
int vGetLastError(sqlite3_vfs*, int n, char* msg) {
    // The root VFS may leave this hook null; 0 is answered then.
    return g_root->xGetLastError ? g_root->xGetLastError(g_root, n, msg) : 0;
}
int vCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) {
    return g_root->xCurrentTimeInt64(g_root, t);
}

} // namespace

void install() {
    static std::once_flag once;
    // call_once makes repeated install() calls register the shim only once.
    std::call_once(once, [] {
        sj::bankVfsName(); // the bank VFS wraps the real default, not this shim
        // A null name returns the current default, which must be read before this shim takes its
        // place.
        g_root = sqlite3_vfs_find(nullptr);
        std::memset(&g_vfs, 0, sizeof g_vfs);
        // Version 2 supplies xCurrentTimeInt64 and leaves out the system-call overrides of version
        // 3.
        g_vfs.iVersion = 2;
        // Room for the shim's header plus the root's file object, matching the layout used in
        // vOpen.
        g_vfs.szOsFile = int(sizeof(FaultFile)) + g_root->szOsFile;
        g_vfs.mxPathname = g_root->mxPathname;
        g_vfs.zName = "shijuan-faults";
        g_vfs.xOpen = vOpen;
        g_vfs.xDelete = vDelete;
        g_vfs.xAccess = vAccess;
        g_vfs.xFullPathname = vFullPathname;
        g_vfs.xDlOpen = vDlOpen;
        g_vfs.xDlError = vDlError;
        g_vfs.xDlSym = vDlSym;
        g_vfs.xDlClose = vDlClose;
        g_vfs.xRandomness = vRandomness;
        g_vfs.xSleep = vSleep;
        g_vfs.xCurrentTime = vCurrentTime;
        g_vfs.xGetLastError = vGetLastError;
        g_vfs.xCurrentTimeInt64 = vCurrentTimeInt64;
        // The second argument 1 makes the shim the default VFS for every later open that names
        // none.
        sqlite3_vfs_register(&g_vfs, 1);
    });
}

// Each arm starts a new sweep: the count and the injected flag restart, and counting begins only
// once g_armed is set.
void arm(const QString& folder, long failAt, Mode mode) {
    g_folder = folder.toStdString();
    g_failAt = failAt;
    g_mode = mode;
    g_count = 0;
    g_injected = false;
    g_armed = true;
}

// The count and injected flag keep their values, so operations() and injected() can still be read
// afterwards.
void disarm() {
    g_armed = false;
}

long operations() {
    return g_count;
}

bool injected() {
    return g_injected;
}

} // namespace sjtest::faults
