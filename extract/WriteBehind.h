// Write-behind: the output files of small entries, each decoded whole into
// a buffer by the run's thread, are created, written, dated and closed by a
// few worker threads while the run goes on with the next entries. The
// system calls of a file (create, write, times, close) cost more than its
// decoding; spread over threads they overlap.
//
// The pool only writes: every check of the name (folders, links, the
// existence question) is made by the run's thread before a file is handed
// over, and the run's thread reads each file's result in entry order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtl/DateTime.h"

// One output file and, once written, what became of it.
struct TBehindFile {
  enum class TResult : uint8_t {
    Written,       // created, all bytes written
    WriteFailed,   // created, a write came short (disk full, a size limit)
    LinkKept,      // a link took the name and could not be removed: nothing made
    CreateFailed,  // the system refused the create
  };
  std::string Path;
  bool Absent = false;  // nothing was seen at Path: created exclusively
  // Allocated and freed by the run's thread only: a free on a worker
  // would contend for the allocator's lock with the run's next entries.
  std::unique_ptr<uint8_t[]> Data;
  size_t Capacity = 0;      // bytes at Data
  size_t Size = 0;          // bytes of the file
  TFileTime LastWrite = 0;  // UTC; 0 keeps the time of writing
  int64_t Attr = -1;        // DOS attribute bits to give the file; -1 none
  // Whether a short write still gets LastWrite and Attr (TAR's own run
  // dates what it wrote); false leaves it as an output still open when
  // the run ended would be: the time of writing, no attributes.
  bool StampShort = true;
  // Set by the writer (read by the run once Done).
  TResult Result = TResult::Written;
  bool Created = false;           // the writer made a file at Path
  std::string Error;              // the system's reason of a failure
  std::atomic<bool> Done{false};  // set under the pool's lock, once written

  // Creates, writes, dates and closes the file, as the run's own create
  // would (no link followed at the name; a link there is replaced).
  void Write();
};

class TWritePool {
 public:
  // Workers threads; at most MaxBytes of file data queued or being written.
  TWritePool(unsigned Workers, size_t MaxBytes);
  // Files not yet begun are dropped; those being written are finished.
  ~TWritePool();
  TWritePool(const TWritePool&) = delete;
  TWritePool& operator=(const TWritePool&) = delete;

  // Queues F (kept alive by the caller until it is Done or the pool is
  // gone); first waits while its bytes would pass MaxBytes in flight.
  void Submit(TBehindFile& F);
  // The threads the system gave.
  size_t Workers() const { return threads_.size(); }
  bool IsDone(const TBehindFile& F);
  void Wait(const TBehindFile& F);

 private:
  void Work();

  std::mutex lock_;
  std::condition_variable work_;  // a file queued, or the end
  std::condition_variable done_;  // a file written
  std::deque<TBehindFile*> queue_;
  size_t inFlight_ = 0;  // bytes of files queued or being written
  unsigned idle_ = 0;    // workers waiting for files
  static constexpr size_t kWakeBatch = 8;
  size_t maxBytes_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};
