#include "kvx/Gather.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "kvx/BFStream.h"
#include "kvx/KVXErrors.h"
#include "rtl/FileSys.h"

namespace kvx {

namespace {

// The output side: a copy buffer, ciphered and written when full.
class TOutput {
 public:
  TOutput(TFileStream& Out, const std::string& Name, TSectionCipher* Cipher, int64_t Length)
      : out_(Out), name_(Name), cipher_(Cipher) {
    size_ = AllocCopyBuffer(buf_, Length);
  }
  // Free bytes at Free() (flushing first when there are none); Commit(n)
  // takes n of them.
  int64_t Room() {
    if (used_ == size_) Flush();
    return size_ - used_;
  }
  uint8_t* Free() { return buf_.get() + used_; }
  void Commit(int64_t N) { used_ += int(N); }
  void Put(const uint8_t* P, int64_t N) {
    while (N > 0) {
      int64_t n = std::min(N, Room());
      std::memcpy(Free(), P, size_t(n));
      Commit(n);
      P += n;
      N -= n;
    }
  }
  void Flush() {
    if (used_ == 0) return;
    if (cipher_) cipher_->Process(buf_.get(), size_t(used_));
    ClearOsError();
    if (out_.Write(buf_.get(), used_) != used_)
      RaiseFileError(LastOsError(), name_, msgCannotExtend);
    used_ = 0;
  }

 private:
  TFileStream& out_;
  const std::string& name_;
  TSectionCipher* cipher_;
  std::unique_ptr<uint8_t[]> buf_;
  int size_ = 0;
  int used_ = 0;
};

void ReadExactAt(TFileStream& In, int64_t At, uint8_t* To, int64_t N, const std::string& Name) {
  ClearOsError();
  if (In.ReadAt(At, To, N) != N) RaiseFileError(LastOsError(), Name, msgCannotCopy);
}

// Removes the bucket file however the gather ends.
struct TWorkFile {
  std::string name;
  std::unique_ptr<TFileStream> file;
  ~TWorkFile() {
    file.reset();
    if (!name.empty()) rtl::RemoveFile(name);
  }
};

}  // namespace

void GatherRuns(const TSectionSource& Source, const std::string& InName, TFileStream& Out,
                const std::string& OutName, TSectionCipher* Cipher, int64_t BucketBytes) {
  const std::vector<TRun>& runs = *Source.Runs;
  const size_t n = runs.size();
  int64_t total = 0;
  size_t stretches = 0;
  for (size_t i = 0; i < n; ++i) {
    const TRun& r = runs[i];
    if (r.Offset < 0 || r.Size < 0 || int64_t(r.Offset) + r.Size > Source.Length)
      RaiseFileError(0, InName, msgCannotCopy);
    if (i == 0 || r.Offset != int64_t(runs[i - 1].Offset) + runs[i - 1].Size) ++stretches;
    total += r.Size;
  }
  TOutput out(Out, OutName, Cipher, total);

  // Stretches of 64 KiB on average cost little more than one sweep.
  if (int64_t(stretches) * 65536 <= total || total <= BucketBytes) {
    for (size_t i = 0; i < n;) {
      int64_t at = runs[i].Offset, left = runs[i].Size;
      for (++i; i < n && runs[i].Offset == at + left; ++i) left += runs[i].Size;
      while (left > 0) {
        int64_t piece = std::min(left, out.Room());
        ReadExactAt(Source.File, Source.Offset + at, out.Free(), piece, InName);
        out.Commit(piece);
        at += piece;
        left -= piece;
      }
    }
    out.Flush();
    return;
  }

  // Buckets: consecutive runs of the output, about BucketBytes each; bucket
  // b holds runs first[b] .. first[b + 1] - 1 and fills bytes start[b] ..
  // start[b + 1] - 1 of the output (and of the bucket file).
  std::vector<uint32_t> first, bucketOf(n);
  std::vector<int64_t> start;
  int64_t filled = BucketBytes;
  for (size_t i = 0; i < n; ++i) {
    if (filled >= BucketBytes) {
      first.push_back(uint32_t(i));
      start.push_back(start.empty() ? 0 : start.back() + filled);
      filled = 0;
    }
    bucketOf[i] = uint32_t(first.size() - 1);
    filled += runs[i].Size;
  }
  start.push_back(start.back() + filled);
  first.push_back(uint32_t(n));
  const size_t buckets = first.size() - 1;

  TWorkFile work;
  work.name = MakeWorkFileName("KVS");
  if (work.name.empty()) Raise<EKVXFileError>(msgNoTempFile);
  work.file = OpenFileStream(work.name, fmCreate, msgNoTempFile);

  // Sweep 1: the source in file order; each run goes to the end of its
  // bucket's part of the work file (through a small staging buffer), and
  // where it went, from the bucket's start, is kept in at[].
  std::vector<int32_t> at(n);
  {
    std::vector<uint32_t> bySource(n);
    std::iota(bySource.begin(), bySource.end(), 0u);
    std::stable_sort(bySource.begin(), bySource.end(),
                     [&](uint32_t a, uint32_t b) { return runs[a].Offset < runs[b].Offset; });
    const int64_t stage = std::max<int64_t>(4096, BucketBytes / 64);
    std::vector<uint8_t> staged(size_t(stage) * buckets);
    std::vector<int64_t> stagedLength(buckets, 0), written(buckets, 0);
    auto flushStage = [&](size_t b) {
      int64_t len = stagedLength[b];
      ClearOsError();
      if (work.file->WriteAt(start[b] + written[b], &staged[b * size_t(stage)], len) != len)
        RaiseFileError(LastOsError(), work.name, msgCannotExtend);
      written[b] += len;
      stagedLength[b] = 0;
    };
    std::vector<uint8_t> window(size_t(std::min<int64_t>(Source.Length, kMaxCopyBuffer)));
    int64_t windowAt = 0, windowLength = 0;
    for (uint32_t r : bySource) {
      const size_t b = bucketOf[r];
      at[r] = int32_t(written[b] + stagedLength[b]);
      int64_t from = runs[r].Offset, left = runs[r].Size;
      while (left > 0) {
        if (from < windowAt || from >= windowAt + windowLength) {
          windowAt = from;
          windowLength = std::min<int64_t>(int64_t(window.size()), Source.Length - from);
          ReadExactAt(Source.File, Source.Offset + from, window.data(), windowLength, InName);
        }
        if (stagedLength[b] == stage) flushStage(b);
        int64_t piece = std::min({left, windowAt + windowLength - from, stage - stagedLength[b]});
        std::memcpy(&staged[b * size_t(stage) + size_t(stagedLength[b])],
                    &window[size_t(from - windowAt)], size_t(piece));
        stagedLength[b] += piece;
        from += piece;
        left -= piece;
      }
    }
    for (size_t b = 0; b < buckets; ++b) flushStage(b);
  }

  // Sweep 2: each bucket back into memory, its runs written in order.
  int64_t largest = 0;
  for (size_t b = 0; b < buckets; ++b) largest = std::max(largest, start[b + 1] - start[b]);
  std::vector<uint8_t> bucket(static_cast<size_t>(largest));
  for (size_t b = 0; b < buckets; ++b) {
    ReadExactAt(*work.file, start[b], bucket.data(), start[b + 1] - start[b], work.name);
    for (uint32_t r = first[b]; r < first[b + 1]; ++r)
      out.Put(&bucket[size_t(at[r])], runs[r].Size);
  }
  out.Flush();
}

}  // namespace kvx
