#pragma once
// A test file system for SQLite that fails one chosen call, as SQLite's own tests inject I/O
// faults: while armed, the k-th call of one kind (read, write, sync, file lock, shared-memory
// lock, shared-memory map) of any file opened through it fails with an I/O error (locks with
// SQLITE_IOERR_LOCK / _SHMLOCK, never a busy answer that would be waited on); every other call
// goes to the platform's own file system unchanged. It is the default file system while it
// lives, so the code under test needs no change to use it.
//
//   FaultVfs faults;
//   faults.Arm(FaultVfs::kWrite, 3);   // the third write from now fails
//   ... run the operation ...
//   bool hit = faults.Disarm();        // whether the fault was reached

#include <sqlite3.h>

#include <cstring>

class FaultVfs {
 public:
  enum Kind { kRead, kWrite, kSync, kLock, kShmLock, kShmMap, kKinds };
  static const char* Name(Kind kind) {
    static const char* const kNames[kKinds] = {"read", "write", "sync", "lock", "shm-lock", "shm-map"};
    return kNames[kind];
  }

  FaultVfs() {
    real_ = sqlite3_vfs_find(nullptr);
    vfs_ = *real_;
    vfs_.zName = "kestrove-fault";
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
    vfs_.pAppData = this;
    vfs_.xOpen = &Open;
    methods_ = sqlite3_io_methods{};
    methods_.iVersion = 3;
    methods_.xClose = &Close;
    methods_.xRead = &Read;
    methods_.xWrite = &Write;
    methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
      return Real(f)->pMethods->xTruncate(Real(f), size);
    };
    methods_.xSync = &Sync;
    methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
      return Real(f)->pMethods->xFileSize(Real(f), size);
    };
    methods_.xLock = &Lock;
    methods_.xUnlock = [](sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); };
    methods_.xCheckReservedLock = [](sqlite3_file* f, int* out) {
      return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
    };
    methods_.xFileControl = [](sqlite3_file* f, int op, void* arg) {
      return Real(f)->pMethods->xFileControl(Real(f), op, arg);
    };
    methods_.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
    methods_.xDeviceCharacteristics = [](sqlite3_file* f) {
      return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
    };
    methods_.xShmMap = &ShmMap;
    methods_.xShmLock = &ShmLock;
    methods_.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
    methods_.xShmUnmap = [](sqlite3_file* f, int del) { return Real(f)->pMethods->xShmUnmap(Real(f), del); };
    methods_.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** p) {
      return Real(f)->pMethods->xFetch(Real(f), at, n, p);
    };
    methods_.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
      return Real(f)->pMethods->xUnfetch(Real(f), at, p);
    };
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~FaultVfs() { sqlite3_vfs_unregister(&vfs_); }
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  /// From now on, the `k`-th call (1 the next) of `kind` fails with `error` (0: the kind's
  /// I/O error).
  void Arm(Kind kind, int k, int error = 0) {
    kind_ = kind;
    remaining_ = k;
    error_ = error;
    fired_ = false;
  }
  /// Stops failing; whether the armed call was reached.
  bool Disarm() {
    remaining_ = 0;
    return fired_;
  }

 private:
  struct File {
    sqlite3_file base;
    FaultVfs* owner;
    // The platform's file follows this struct.
  };
  static sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<File*>(f) + 1); }
  static FaultVfs* Owner(sqlite3_file* f) { return reinterpret_cast<File*>(f)->owner; }

  // Whether this call of `kind` is the one to fail.
  bool Fails(Kind kind) {
    if (remaining_ == 0 || kind != kind_) return false;
    if (--remaining_ != 0) return false;
    fired_ = true;
    return true;
  }
  int Error(int fallback) const { return error_ != 0 ? error_ : fallback; }

  static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    FaultVfs* self = static_cast<FaultVfs*>(vfs->pAppData);
    File* file = reinterpret_cast<File*>(f);
    file->owner = self;
    file->base.pMethods = nullptr;
    const int rc = self->real_->xOpen(self->real_, name, Real(f), flags, outFlags);
    // A file the platform could not open has no methods, so SQLite will not close it.
    if (Real(f)->pMethods != nullptr) file->base.pMethods = &self->methods_;
    return rc;
  }
  static int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
  static int Read(sqlite3_file* f, void* buffer, int n, sqlite3_int64 at) {
    if (Owner(f)->Fails(kRead)) return Owner(f)->Error(SQLITE_IOERR_READ);
    return Real(f)->pMethods->xRead(Real(f), buffer, n, at);
  }
  static int Write(sqlite3_file* f, const void* buffer, int n, sqlite3_int64 at) {
    if (Owner(f)->Fails(kWrite)) return Owner(f)->Error(SQLITE_IOERR_WRITE);
    return Real(f)->pMethods->xWrite(Real(f), buffer, n, at);
  }
  static int Sync(sqlite3_file* f, int flags) {
    if (Owner(f)->Fails(kSync)) return Owner(f)->Error(SQLITE_IOERR_FSYNC);
    return Real(f)->pMethods->xSync(Real(f), flags);
  }
  static int Lock(sqlite3_file* f, int level) {
    if (Owner(f)->Fails(kLock)) return Owner(f)->Error(SQLITE_IOERR_LOCK);
    return Real(f)->pMethods->xLock(Real(f), level);
  }
  static int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    if (Owner(f)->Fails(kShmMap)) return Owner(f)->Error(SQLITE_IOERR_SHMMAP);
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
  }
  static int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    // Unlocking cannot fail in the platform's file system either.
    if ((flags & SQLITE_SHM_LOCK) != 0 && Owner(f)->Fails(kShmLock)) return Owner(f)->Error(SQLITE_IOERR_SHMLOCK);
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
  }

  sqlite3_vfs* real_ = nullptr;
  sqlite3_vfs vfs_{};
  sqlite3_io_methods methods_{};
  Kind kind_ = kRead;
  int remaining_ = 0;
  int error_ = 0;
  bool fired_ = false;
};
