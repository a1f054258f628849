// TKVX: the description database component. It keeps keyed values in one
// KVX database file (layout: kvx/KVXFile.h).
//
// The component never edits the database file in place. Opening (assigning
// FileName) copies the file's two sections into a data working file and an
// index working file in the temporary folder and loads the index into two
// sorted key lists, data and admin (kvx/KeyLists.h). Changes append to or
// overwrite in the data working file and update the in-memory index.
// Closing (assigning an empty FileName) writes the index back and rebuilds
// the database file from the working files, unless nothing changed since
// the open: then the file is left untouched. A save whose values lie
// scattered (written in another order than their keys') lays them out in
// key order, so that walks read the file in one sweep.
//
// Where a file held open survives another process replacing its name
// (POSIX), an unprotected database is not copied at open: the index loads
// straight from the file, values are read from its data section until the
// first change copies it (TDataWorkFile), and the index working file is
// made only when a save needs one. Every writer replaces the database file
// as a whole, so the held file keeps the contents of the open. On Windows a
// held file would block other processes' saves, so the sections are copied.
//
// Saving under the lock: every writer of ours replaces the database file
// only under an exclusive lock on its lock file, FileName + ".lck" beside it
// (rtl::TFileLock; the database file itself is never locked, so it can
// always be renamed over). The check that the file is unchanged since the
// open and the replacement happen while it is held, so that of two saves
// only one can pass the check before the other replaces the file. A save
// waits up to LockTimeout() for the lock and then fails naming it (the
// session is kept, as after every failed save). A long editing session
// (the window's) takes the lock only to save and keeps the "1." rule for a
// file that changed meanwhile (DivertedTo, OnDiverted); a short one (the
// command line's) sets HoldLock and keeps the lock from the open to the
// save, so writers queue and none is diverted. A missing database is
// created under the lock too, so that it never truncates a file another
// writer has just saved. Where the lock file cannot be created because its
// folder takes no new file, the save goes on without the lock: no one can
// replace the database there, and the save itself fails.
//
// A read-only open does not load the index (LazyIndex): it walks the
// index section where it stands, checking it as the load does
// (kvx/IndexScan.h), and FindKey, AdminExists, AdminGetString,
// AdminGetBoolean, GetItem and ItemAsString answer from that walk what the
// loaded lists would answer. Any other operation that needs the lists
// (navigation, Count, ItemIndex, the inspection lists, clearing ReadOnly)
// loads them from the walked section first. With a LookupCacheFolder, the
// walk of a large section is done once per file: it leaves a lookup cache
// (kvx/LookupCache.h) from which the next read-only opens of the very same
// file find keys without walking. A save with a LookupCacheFolder leaves
// the cache of the file it wrote, from the lists it wrote out.
//
// Working files are readable by their owner only (rtl::CreatePrivateFile):
// a protected database's are its deciphered contents.
//
// Invariants while Active():
//  1. Every data item has an entry in the data key list with ifAdmin clear,
//     every admin item one in the admin key list with ifAdmin set; no two
//     keys of one list are equal under the collation in force.
//  2. Every entry's Offset + Size lies within the data working file.
//  3. Count() equals the data list's length; when Count() > 0, ItemIndex()
//     lies in 0..Count()-1 and CurrentKey() is the key at ItemIndex().
//  4. Operations that change the database are all-or-nothing: the value's
//     bytes are written first (during a run of adds, possibly into the data
//     working file's write-behind buffer, which is written before any save
//     or Pack), the index entry and the cache change only after the write
//     succeeded. A failed save keeps the session (index, working files,
//     held-back bytes, FileName) so that the caller can retry.
//
// Single-threaded: every call runs on the caller's thread. Events are called
// synchronously, only when set, with Sender = this component.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kvx/DataWorkFile.h"
#include "kvx/Filters.h"
#include "kvx/IndexScan.h"
#include "kvx/KVXErrors.h"
#include "kvx/KVXFile.h"
#include "kvx/KeyLists.h"
#include "kvx/ValueCache.h"
#include "rtl/Classes.h"
#include "rtl/FileSys.h"
#include "rtl/Streams.h"

using kvx::TPassword;
using TConfirmEvent = std::function<void(TObject* Sender, bool& OK)>;
using TPasswordEvent = std::function<void(TObject* Sender, TPassword& Password)>;
// 0..99 as the component reports it.
using TPercentage = int;
enum TProgressOrigin { poOpening = 0, poClosing = 1, poPacking = 3 };
using TProgressEvent =
    std::function<void(TObject* Sender, TPercentage Percent, TProgressOrigin Kind)>;

namespace kvx {
class TBFStream;
}  // namespace kvx

class TKVX : public TComponent {
 public:
  explicit TKVX(TComponent* AOwner = nullptr);
  // Closes an open database as when FileName is emptied. A save that fails
  // here cannot be reported; the working files are then kept so that the
  // descriptions are not lost.
  ~TKVX() override;
  const char* ClassName() const override { return "TKVX"; }

  // --- Published properties -------------------------------------------------
  std::string AboutAuthor() const { return "Halvane Software"; }
  void SetAboutAuthor(const std::string&) {}  // informational
  std::string AboutVersion() const { return "2.00"; }
  void SetAboutVersion(const std::string&) {}
  TConfirmEvent BeforeKill;       // kept for the interface; never called
  TConfirmEvent BeforeOverWrite;  // the file changed on disk since the open
  // Read: percentage of cache hits; write: resets the cache statistics.
  int CacheFrequency() const { return cache_.HitRate(); }
  void SetCacheFrequency(int) { cache_.ResetStatistics(); }
  // Most bytes of values the cache holds; assigning empties the cache.
  int CacheSize() const { return cache_.Limit(); }
  void SetCacheSize(int V) { cache_.SetLimit(V); }
  // Store data values written from now on in compressed form.
  bool Compression() const { return compression_; }
  void SetCompression(bool V) { compression_ = V; }
  // The database file; assigning a path opens it (creating an empty database
  // when it does not exist), assigning "" closes and saves it. See
  // SetFileName.
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& V);
  // Navigation filter of FirstItem / NextItem; active when not empty.
  const TKey& Filter() const { return filter_; }
  void SetFilter(const TKey& V);
  TProgressEvent ProgressUpdate;
  // Refuse all changes. Set at open when the file is read-only; set before
  // an open it also keeps a missing file from being created. Cleared at
  // close.
  bool ReadOnly() const { return readOnly_; }
  // Clearing it on an open session makes the working files the session's
  // changes need (EKVXFileError when none can be made; it stays read-only).
  void SetReadOnly(bool V);
  // Write the index back at close.
  bool SaveOnClose() const { return saveOnClose_; }
  void SetSaveOnClose(bool V) { saveOnClose_ = V; }
  // Filter test: grep-style (true) or '<'/'>' wildcard (false).
  bool UseGrepMatch() const { return useGrep_; }
  void SetUseGrepMatch(bool V);
  // Milliseconds a save (with HoldLock: an open) waits for the database's
  // lock before it fails naming the lock.
  int LockTimeout() const { return lockTimeout_; }
  void SetLockTimeout(int Ms) { lockTimeout_ = Ms < 0 ? 0 : Ms; }
  static constexpr int kDefaultLockTimeout = 10000;
  // Take the lock at open and keep it until the close has saved (or
  // Discard): no other writer of ours can change the file in between.
  // Takes effect at the next open; a ReadOnly open takes no lock.
  bool HoldLock() const { return holdLock_; }
  void SetHoldLock(bool V) { holdLock_ = V; }
  // A read-only open walks the index instead of loading it (see above);
  // on by default. Takes effect at the next open.
  bool LazyIndex() const { return lazyIndex_; }
  void SetLazyIndex(bool V) { lazyIndex_ = V; }
  // The folder of the lookup caches (kvx/LookupCache.h) that spare a
  // read-only open of a large database the walk of its index section;
  // empty (the default): none is read or written. Takes effect at the next
  // open. A protected database gets none (it is deciphered whole anyway).
  const std::string& LookupCacheFolder() const { return lookupCacheFolder_; }
  void SetLookupCacheFolder(const std::string& V) { lookupCacheFolder_ = V; }
  // Whether the open session answers its lookups through a lookup cache,
  // without having walked the index section (for tests).
  bool LookupCacheUsed() const { return scan_ && !scan_->Walked(); }
  // The lock file of the database file Name.
  static std::string LockFileName(const std::string& Name) { return Name + ".lck"; }
  // Where the last save went when the file had changed on disk since the
  // open and was not overwritten (the "1." name); empty when the last
  // session's save, if any, wrote FileName itself. Cleared at each open.
  const std::string& DivertedTo() const { return divertedTo_; }
  TNotifyEvent OnDiverted;       // a save went to DivertedTo() instead
  TNotifyEvent WarnNoData;       // called instead of raising EKVXNoData
  TNotifyEvent WarnOutOfBounds;  // ... instead of EKVXOutOfBounds
  TNotifyEvent WarnReadOnly;     // ... instead of EKVXReadOnly
  TNotifyEvent OnAdded;
  TNotifyEvent OnChanged;
  TNotifyEvent OnDeleted;
  TPasswordEvent OnDemandPassword;  // a protected file is being opened
  TNotifyEvent OnFileAssigned;      // FileName has changed
  TNotifyEvent OnFound;             // FindKey found its key
  TNotifyEvent OnKilled;            // kept for the interface; never called
  TNotifyEvent OnNavigate;          // the current data item was set

  // --- Run-time state -------------------------------------------------------
  bool Active() const { return active_; }
  int Count() const {
    NeedLists();
    return active_ ? data_.Count() : 0;
  }
  int ItemIndex() const {
    NeedLists();
    return itemIndex_;
  }
  const TKey& CurrentKey() const {
    if (!lazyCurrent_) NeedLists();
    return currentKey_;
  }
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  // Whether the keys compare case-sensitively ("KVXCaseSensitive").
  bool CaseSensitive() const {
    NeedLists();
    return data_.CaseSensitive();
  }
  // Something was added, changed, deleted or packed since the open.
  bool Modified() const { return modified_; }
  // The fewest data items for which a save lays out scattered values anew.
  static constexpr int kScatterMinItems = 1024;

  // --- Items, navigation, admin items (kvx/KVXItems.cpp) --------------------
  // Binary search; when found makes it the current item (OnNavigate, then
  // OnFound). False, with nothing changed, when missing or closed.
  bool FindKey(const TKey& Key);
  // The current item's value, expanded, written into Stream from position 0
  // (bytes beyond it stay); Stream ends at position 0.
  void GetItem(TMemoryStream& Stream);
  // Replaces the current item's value with all of Stream.
  void ChangeItem(TMemoryStream& Stream);
  // Adds all of Stream under Key (cut to 255 characters) and makes it the
  // current item. An equal key: EKVXIndexError "Duplicate keys are not
  // allowed".
  void AddItem(TMemoryStream& Stream, const TKey& Key);
  // Deletes the current item; the one before it becomes current. Deleting
  // the last item leaves Count() 0 and gives the no-data report.
  void DeleteItem();
  void FirstItem();
  void NextItem();
  void GoToItem(int Index);
  // The current value's expanded length.
  int ItemSize();
  std::string ItemAsString();
  // Rewrites the data working file with the referenced values only.
  void Pack();

  bool AdminExists(const TKey& Key);
  std::string AdminGetString(const TKey& Key);
  bool AdminGetBoolean(const TKey& Key);
  void AdminSetString(const TKey& Key, const std::string& Value);
  void AdminDelete(const TKey& Key);

  // --- Inspection, for tools that check or rescue a database ---------------
  const TIndexList& DataIndex() const {
    NeedLists();
    return data_;
  }
  const TIndexList& AdminIndex() const {
    NeedLists();
    return admin_;
  }
  // The data working file's length (D of the next save).
  int64_t DataLength() const { return dataFile_.Size(); }
  // Reads an entry's stored bytes (Size bytes at Offset) and, when
  // ifCompressed, expands them into Out (from position 0, Out's size set to
  // the value's). Throws EKVXIndexError "not a valid KVX file" or the
  // codec's error for a damaged value.
  void ReadValue(const TIndex& Entry, TMemoryStream& Out);

  // The open session's working files that exist, to name them to the user
  // after a failed save (the session and they are kept).
  std::vector<std::string> WorkFileNames() const;
  // Ends the session without saving, for a writer whose save failed and
  // that gives up: lists and cache emptied, working files removed, the lock
  // released, FileName empty; the database file stays as it is. Returns the
  // working files that could not be removed. Nothing when not Active().
  std::vector<std::string> Discard();

  // Lets a GUI process its pending messages at progress steps.
  static std::function<void()> ProcessMessages;

 protected:
  void Loaded() override;

 private:
  // kvx/KVX.cpp
  void Open();
  void Close();
  void LoadIndex(kvx::TBFStream& In, int64_t IndexLength);
  void FinishIndex();
  [[noreturn]] void IndexMemoryFailure();
  void OrderEntries(TIndexList& List);
  // A lazy session's lists, loaded from the walked section when first
  // needed (the object is logically unchanged: they hold what it answers).
  void NeedLists() const {
    if (scan_) const_cast<TKVX*>(this)->BuildLists();
  }
  void BuildLists();
  bool ScanCaseSensitive();
  void OpenScan(std::unique_ptr<TFileView> Section, const kvx::TReadInfo& Info);
  // The current data item's / admin item's entry.
  const TIndex& CurrentEntry() const { return lazyCurrent_ ? lazyEntry_ : data_.Index(itemIndex_); }
  const TIndex& CurrentAdmin() const { return scan_ ? lazyAdmin_ : admin_.Index(adminPos_); }
  void SaveIndex(bool InKeyOrder);
  // After a save to Target: its lookup cache made from the samples SaveIndex
  // took (Layout: the new file's sections; null: none taken), else removed.
  void RefreshLookupCache(const std::string& Target, const kvx::TSectionLayout* Layout);
  std::string SaveTarget();
  // Takes the database's lock into Lock, unless the session holds it.
  void TakeLock(rtl::TFileLock& Lock);
  void DiscardSession(bool KeepWorkFiles);
  void ReserveWorkFiles();  // makes the data working file, names both
  void RemoveWorkFiles();
  void StartProgress(int Total, TProgressOrigin Kind);
  void ProgressStep(int I);
  void EndProgress();

  // kvx/KVXItems.cpp
  // Whether a walk in key order would jump about the data working file
  // (the save then writes the values in key order):
  // more than a quarter of the data values (of at least kScatterMinItems)
  // do not start where the one before them in key order ended. Values are
  // appended as they are written, so a database filled in another order
  // than its keys' reads scattered until it is packed.
  bool ValuesScattered();
  void CheckOpen() const;
  bool CheckReadOnly();
  bool NoData();
  bool OutOfBounds();
  bool PassesFilter(int I);
  int64_t WriteStored(const void* Bytes, int64_t Count, int64_t Offset, int FileErrorMsg,
                      bool Deferrable = false);
  void StoreValue(TMemoryStream& Stream, const TKey& Key);
  void ReadAdmin(int Position, std::string& Value);
  void SetCurrent(int Index);

  std::string fileName_;
  bool pendingOpen_ = false;  // FileName assigned while loading
  TPassword password_;
  kvx::TFileStampInfo stamp_;
  rtl::TFileLock lock_;  // held from open to save with HoldLock
  int lockTimeout_ = kDefaultLockTimeout;
  bool holdLock_ = false;
  bool lazyIndex_ = true;
  std::string lookupCacheFolder_;
  // The samples of the index working file as SaveIndex last wrote it, for
  // the lookup cache of the saved file (Step 0: its lists were not sorted).
  kvx::TLookupCache savedSamples_;
  // A lazy session: the walked index section (null once the lists are
  // loaded), the item FindKey found in it and the admin item AdminExists
  // found, and the case sensitivity (-1: not read yet).
  std::unique_ptr<kvx::TIndexScan> scan_;
  bool lazyCurrent_ = false;
  TIndex lazyEntry_, lazyAdmin_;
  int lazyCase_ = -1;
  std::string divertedTo_;
  std::string dataWorkName_, indexWorkName_;
  // A deferred session's index section in the database file.
  struct {
    int64_t Offset = 0, Length = 0;
  } sourceIndex_;
  kvx::TDataWorkFile dataFile_;
  TIndexList data_, admin_;
  TCacheList cache_;
  TKey filter_;
  bool filterActive_ = false;
  bool useGrep_ = false;
  kvx::TGrepPattern grep_;
  bool grepCompiled_ = false;
  char openStart_ = '<', openEnd_ = '>';
  int progressStep_ = 1;
  TProgressOrigin progressKind_ = poOpening;

  bool active_ = false;
  int itemIndex_ = 0;
  TKey currentKey_;
  bool bof_ = false, eof_ = false;
  bool readOnly_ = false;
  bool saveOnClose_ = true;
  bool compression_ = false;
  bool modified_ = false;
  int adminPos_ = 0;
};
