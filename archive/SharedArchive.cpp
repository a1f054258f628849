// The run guard and the shared archive file.
#include "archive/SharedArchive.h"

#include <algorithm>

namespace {

// What the run in progress is, or nullptr.
const char* gRunning = nullptr;
// Open TArchiveHold scopes.
int gHolds = 0;

}  // namespace

TArchiveRun::TArchiveRun(const char* What) {
  if (gRunning)
    throw EArchiveBusy(std::string("Cannot start ") + What + " while " + gRunning +
                       " is in progress");
  gRunning = What;
}

TArchiveRun::~TArchiveRun() {
  SharedArchive().Release();
  gRunning = nullptr;
}

bool TArchiveRun::Active() { return gRunning != nullptr; }

TArchiveHold::TArchiveHold() { ++gHolds; }

TArchiveHold::~TArchiveHold() {
  if (--gHolds == 0 && !TArchiveRun::Active()) SharedArchive().Close();
}

bool TArchiveHold::Active() { return gHolds > 0; }

// ---------------------------------------------------------------------------
// The shared archive file.

bool TSharedArchive::Open(const std::string& FileName) {
  if (!TArchiveRun::Active()) throw EArchiveBusy("The archive file is used outside an archive run");
  if (TArchiveHold::Active() && reader_ && FileName == fileName_) {
    reader_->Seek(0);
    return true;
  }
  Close();
  try {
    stream_ = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyNone);
    reader_ = std::make_unique<TBufferedReader>(*stream_);
  } catch (const EStreamError&) {
    reader_.reset();
    stream_.reset();
    return false;
  }
  fileName_ = FileName;
  return true;
}

bool TSharedArchive::Close() {
  reader_.reset();
  // A read-only file reports nothing when it is closed through the stream's
  // destructor; a failure there would surface as an exception.
  bool ok = true;
  try {
    stream_.reset();
  } catch (const std::exception&) {
    ok = false;
  }
  fileName_.clear();
  return ok;
}

void TSharedArchive::Release() {
  if (!TArchiveHold::Active()) Close();
}

int64_t TSharedArchive::Size() const { return reader_ ? reader_->Size() : -1; }

int64_t TSharedArchive::Position() const { return reader_ ? reader_->Position() : 0; }

bool TSharedArchive::Seek(int64_t Pos) {
  if (!reader_ || Pos < 0 || Pos > reader_->Size()) return false;
  reader_->Seek(Pos);
  return true;
}

size_t TSharedArchive::Read(void* Buffer, size_t Count) {
  return reader_ ? reader_->Read(Buffer, Count) : 0;
}

bool TSharedArchive::ReadAt(int64_t Pos, void* Buffer, size_t Count) {
  return Seek(Pos) && ReadExact(Buffer, Count);
}

int TSharedArchive::ReadByte() { return reader_ ? reader_->ReadByte() : -1; }

size_t TSharedArchive::ReadDirect(int64_t Pos, void* Buffer, size_t Count) {
  if (!reader_ || Pos < 0 || Pos >= reader_->Size()) return 0;
  // No further than the size the reader knows, as every read here. The
  // reader seeks the stream before each of its own reads, so a positioned
  // read in between (which may move the stream on Windows) changes nothing
  // it delivers.
  const int64_t n = std::min<int64_t>(int64_t(Count), reader_->Size() - Pos);
  const int64_t got = stream_->ReadAt(Pos, Buffer, n);
  return got > 0 ? size_t(got) : 0;
}

TSharedArchive& SharedArchive() {
  static TSharedArchive shared;
  return shared;
}
