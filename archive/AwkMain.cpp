// The component frame: properties and their setters, error reporting, the
// run guard and the shared archive file, and the helpers. Type detection
// itself is in ArcDetect.cpp.
#include "archive/AwkMain.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "rtl/Locale.h"
#include "rtl/Paths.h"
#include "rtl/ShellIcons.h"

// ---------------------------------------------------------------------------
// Names of the archive types.

namespace {

constexpr const char* kArcTypeNames[kArcTypeCount] = {
    "atNA",     "atUnsupported", "atFileError", "atUnknown", "atBH",     "atBHExe",  "atZIP",
    "atZipExe", "atZip250",      "atZip250Exe", "atARJ",     "atArjExe", "atARC",    "atArcExe",
    "atCAB",    "atGZip",        "atLHA",       "atLhaExe",  "atLZH",    "atLzhExe", "atTAR",
    "atZOO",    "atHA",          "atPAK",       "atPakExe",  "atRAR",    "atRarExe",
};

}  // namespace

const char* ArcTypeName(TArcType Type) {
  return unsigned(Type) < unsigned(kArcTypeCount) ? kArcTypeNames[Type] : "?";
}

// ---------------------------------------------------------------------------
// Process-wide state.

int32_t SfxZipOffset = 0;
TSetDate SetDateToShared = OrigDate;

namespace {

bool gBiasKnown = false;
int gBias = 0;

// What the run in progress is, or nullptr.
const char* gRunning = nullptr;

}  // namespace

int TimeZoneBias() {
  if (!gBiasKnown) {
    gBias = rtl::TimeZoneBias();
    gBiasKnown = true;
  }
  return gBias;
}

void SetTimeZoneBias(int Minutes) {
  gBias = Minutes;
  gBiasKnown = true;
}

TArchiveRun::TArchiveRun(const char* What) {
  if (gRunning)
    throw EArchiveBusy(std::string("Cannot start ") + What + " while " + gRunning +
                       " is in progress");
  gRunning = What;
}

TArchiveRun::~TArchiveRun() {
  SharedArchive().Close();
  gRunning = nullptr;
}

bool TArchiveRun::Active() { return gRunning != nullptr; }

// ---------------------------------------------------------------------------
// The shared archive file.

bool TSharedArchive::Open(const std::string& FileName) {
  if (!TArchiveRun::Active()) throw EArchiveBusy("The archive file is used outside an archive run");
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

TSharedArchive& SharedArchive() {
  static TSharedArchive shared;
  return shared;
}

// ---------------------------------------------------------------------------
// TAwkMain, TZipCommon.

TAwkMain::TAwkMain(TComponent* AOwner) : TComponent(AOwner) {}

const std::string& TAwkMain::About() const {
  static const std::string about = "Vorendo? archive components 1.0";
  return about;
}

TZipCommon::TZipCommon(TComponent* AOwner) : TAwkMain(AOwner) {}

TZipCommon::~TZipCommon() = default;

void TZipCommon::SetArchiveFile(const std::string& Value) {
  archiveFile_ = rtl::ArchiveNameToPath(Value);
  if (archiveFile_.empty())
    arcType_ = atNA;
  else
    DetectArcType();
}

void TZipCommon::SetArcType(TArcType) {
  if (archiveFile_.empty())
    arcType_ = atNA;
  else
    DetectArcType();
}

void TZipCommon::SetFileSpec(const std::string& Value) { fileSpec_ = SlashToBackslash(Value); }

void TZipCommon::SetZipCmntBufSize(int32_t Value) {
  zipCmntBufSize_ = Value < 0 ? 0 : Value > 32767 ? 32767 : Value;
}

void TZipCommon::SetExtractDir(const std::string& Value) {
  if (!Value.empty())
    extractDir_ = rtl::IncludeTrailingPathDelimiter(rtl::ArchiveNameToPath(Value));
  else
    extractDir_ = rtl::ExtractFilePath(archiveFile_);
}

TSetDate TZipCommon::SetDateTo() {
  SetDateToShared = setDateTo_;
  return setDateTo_;
}

void TZipCommon::SetSetDateTo(TSetDate Value) {
  setDateTo_ = Value;
  SetDateToShared = Value;
}

void TZipCommon::SetPasswords(const TStringList& Value) { passwords_.Assign(&Value); }

void TZipCommon::BuildOutputPath(const std::string& Name) {
  entry_.FileName = SlashToBackslash(Name);
}

void TZipCommon::Loaded() {
  TAwkMain::Loaded();
  if (fileSpec_.empty()) fileSpec_ = "*.*";
}

int TZipCommon::IconIndex() const {
  const std::string& n = entry_.FileName;
  size_t cut = n.find_last_of("\\/:");
  return rtl::ShellIconIndex(cut == std::string::npos ? n : n.substr(cut + 1));
}

void TZipCommon::ReportArchiveError(const std::string& FN, const std::string& VolumeID, int ECode) {
  if (OnError) OnError(this, FN, VolumeID, ECode);
}

void TZipCommon::RaiseArchiveError(const std::string& FN, int ECode, const std::string& VolumeID) {
  ReportArchiveError(FN, VolumeID, ECode);
  throw E_RAISE(ArcMessage(ECode), ECode);
}

// ---------------------------------------------------------------------------
// Wildcard match.

namespace {

char AsciiUpper(char C) { return C >= 'a' && C <= 'z' ? char(C - 'a' + 'A') : C; }

// Steps 4 and 5 of the match, for one side X against the other: a trailing
// "." is dropped; a side without a dot gets ".*" when the other holds ".*"
// (so "*.*" and "NAME" meet). X then views either its own text or Copy.
void AdjustDots(std::string_view& X, std::string_view Other, std::string& Copy) {
  if (!X.empty() && X.back() == '.') {
    X.remove_suffix(1);
  } else if (X.find('.') == std::string_view::npos && Other.find(".*") != std::string_view::npos) {
    Copy.assign(X);
    Copy += ".*";
    X = Copy;
  }
}

// The match proper: steps 4 to 8 on (A, B), a star on either side trying the
// other side's rest from every position. Both sides may come from a hostile
// archive, so the search is bounded: past kMaxDepth nested stars or kBudget
// steps it gives up and reports no match (no real name or pattern comes near).
class Matcher {
 public:
  bool Match(std::string_view A, std::string_view B, int Depth) {
    if (Depth > kMaxDepth) return false;
    std::string ca, cb;
    AdjustDots(A, B, ca);  // B is tested against the adjusted A
    AdjustDots(B, A, cb);
    if (!Spend(A.size() + B.size())) return false;
    if (A.empty()) return StartsWithStar(B);
    if (B.empty()) return StartsWithStar(A);
    bool ok = true;
    size_t i = 0, j = 0;
    while (ok && i < A.size() && j < B.size()) {
      if (!Spend(1)) return false;
      if (A[i] == '?' || B[j] == '?') {
        ++i, ++j;
      } else if (A[i] == '*' || B[j] == '*') {
        // The starred side skips its star; the other side's rest is tried
        // from its current position on.
        bool onA = A[i] == '*';
        size_t& s = onA ? i : j;
        size_t& o = onA ? j : i;
        std::string_view S = onA ? A : B, O = onA ? B : A;
        if (++s >= S.size()) {
          o = O.size();
        } else {
          ok = false;
          for (size_t k = o; k < O.size() && !ok && budget_ > 0; ++k) {
            std::string_view a = onA ? A.substr(i) : A.substr(k);
            std::string_view b = onA ? B.substr(k) : B.substr(j);
            ok = MayStart(a, b) && Match(a, b, Depth + 1);
          }
          if (ok) i = A.size(), j = B.size();
        }
      } else if (AsciiUpper(A[i]) == AsciiUpper(B[j])) {
        ++i, ++j;
      } else {
        ok = false;
      }
    }
    // Whatever is left on one side may only be stars.
    if (ok && i >= A.size()) {
      while (j < B.size() && B[j] == '*') ++j;
      ok = j >= B.size();
    }
    if (ok && j >= B.size()) {
      while (i < A.size() && A[i] == '*') ++i;
      ok = i >= A.size();
    }
    return ok;
  }

 private:
  static constexpr int kMaxDepth = 64;
  static constexpr int64_t kBudget = int64_t(1) << 22;

  bool Spend(size_t n) {
    budget_ -= int64_t(n);
    return budget_ > 0;
  }
  static bool StartsWithStar(std::string_view S) { return !S.empty() && S[0] == '*'; }
  // False when a sub-match of A and B must fail at its first characters:
  // two different letters there (rests of two or more characters keep their
  // first one through the dot adjustment). Spares the search a call per
  // position of a long name.
  static bool MayStart(std::string_view A, std::string_view B) {
    if (A.size() < 2 || B.size() < 2) return true;
    char a = A[0], b = B[0];
    if (a == '*' || a == '?' || b == '*' || b == '?') return true;
    return AsciiUpper(a) == AsciiUpper(b);
  }

  int64_t budget_ = kBudget;
};

std::string NamePart(const std::string& S) {
  size_t cut = S.find_last_of("\\:");
  return cut == std::string::npos ? S : S.substr(cut + 1);
}

}  // namespace

bool WildcardMatch(const std::string& A0, const std::string& B0, bool NamesOnly) {
  std::string A = SlashToBackslash(A0), B = SlashToBackslash(B0);
  if (NamesOnly) {
    A = NamePart(A);
    B = NamePart(B);
  }
  // A path ending in "\" names a folder, never a file.
  if ((!A0.empty() && A.empty()) || (!B0.empty() && B.empty())) return false;
  Matcher m;
  return m.Match(A, B, 0);
}

// ---------------------------------------------------------------------------
// Path, number and date helpers.

std::string SlashToBackslash(std::string S) {
  for (char& c : S)
    if (c == '/') c = '\\';
  return S;
}

std::string AppendBackslash(const std::string& S) {
  if (S.empty() || S.back() == '\\') return S;
  return S + '\\';
}

std::string StripDrive(const std::string& Path) {
  if (Path.empty()) return Path;
  if (Path[0] == '\\') return Path.substr(1);
  size_t colon = Path.find(':');
  if (colon == std::string::npos) return Path;
  size_t n = Path.find(":\\") != std::string::npos ? 3 : colon + 1;
  return n >= Path.size() ? std::string() : Path.substr(n);
}

uint32_t SwapWords(uint32_t V) { return (V >> 16) | (V << 16); }

int64_t OctalToInt(const char* S, size_t Length) {
  uint64_t v = 0;
  for (size_t i = 0; i < Length; ++i)
    if (S[i] >= '0' && S[i] <= '7') v = v * 8 + uint64_t(S[i] - '0');
  return int64_t(v);
}

int64_t OctalToInt(const std::string& S) { return OctalToInt(S.data(), S.size()); }

std::string NextVolumeName(const std::string& ArchiveFile, std::string& VolumeNumber) {
  // The number is decimal text; anything unreadable counts as 0.
  long n = std::strtol(VolumeNumber.c_str(), nullptr, 10);
  if (n < 0 || n > 100000) n = 0;
  ++n;
  VolumeNumber = std::to_string(n);
  std::string ext;
  if (n < 10)
    ext = "A0" + VolumeNumber;
  else if (n < 100)
    ext = "A" + VolumeNumber;
  else if (n < 1000)
    ext = VolumeNumber;
  else
    return std::string();
  std::string name = rtl::ExtractFileName(ArchiveFile);
  size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  return rtl::ExtractFilePath(ArchiveFile) + name + "." + ext;
}

uint8_t CompressRatio(int32_t Packed, int32_t Unpacked) {
  if (Packed == 0 || Unpacked == 0 || Unpacked <= Packed) return 0;
  int64_t p = Packed, u = Unpacked;
  if (u - p > 100000) {
    p /= 100;
    u /= 100;
  }
  if (u == 0) return 0;
  uint8_t r = uint8_t((u - p) * 100 / u);
  return r == 0 ? 1 : r;
}

TDateTime DosDateToDateTime(uint32_t V) {
  TDateTime d;
  if (V != 0 && rtl::DosDateTimeToDateTime(V, d)) return d;
  return rtl::EncodeDate(1980, 1, 1);
}

namespace {

constexpr int64_t kSecsPerDay = 86400;
constexpr double kUnixEpochDays = 25569.0;             // 1970-01-01 as a TDateTime
constexpr int64_t kLastCalendarSecond = 253402300799;  // 9999-12-31 23:59:59 UTC

}  // namespace

bool TryUnixToDateTime(int64_t T, TDateTime& Result) {
  if (T < -kLastCalendarSecond || T > kLastCalendarSecond) return false;
  int64_t bias = TimeZoneBias();
  int64_t shift = (bias >= -12 && bias <= 12) ? bias * 3600 : bias * 60;
  int64_t s = (T < 0 ? -T : T) - shift;
  if (s <= 0 || s > kLastCalendarSecond) return false;
  // Whole days and seconds apart, so the time of day is exact.
  Result = kUnixEpochDays + double(s / kSecsPerDay) + double(s % kSecsPerDay) / double(kSecsPerDay);
  return true;
}

TDateTime UnixToDateTime(int64_t T) {
  TDateTime d;
  if (!TryUnixToDateTime(T, d)) throw EConvertError("Invalid date: " + std::to_string(T));
  return d;
}
