// The component frame: properties and their setters, error reporting, and
// the helpers. Type detection itself is in ArcDetect.cpp.
#include "archive/AwkMain.h"

#include <cctype>
#include <cstdlib>

#include "rtl/FileSys.h"
#include "rtl/Locale.h"
#include "rtl/Paths.h"
#include "rtl/ShellIcons.h"

// ---------------------------------------------------------------------------
// Names of the archive types.

namespace {

// Indexed by the enumerator's value, so the order must match TArcType exactly. A new type needs
// its name at the same place and a higher kArcTypeCount.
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

// A separate flag is needed because 0 is a valid bias, that of UTC itself.
bool gBiasKnown = false;
int gBias = 0;

}  // namespace

int TimeZoneBias() {
  if (!gBiasKnown) {
    gBias = rtl::TimeZoneBias();
    gBiasKnown = true;
  }
  return gBias;
}

// Setting the flag as well keeps a later TimeZoneBias call from replacing this value with the
// system's.
void SetTimeZoneBias(int Minutes) {
  gBias = Minutes;
  gBiasKnown = true;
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

// Detection reads archiveFile_, so the converted path has to be stored first.
void TZipCommon::SetArchiveFile(const std::string& Value) {
  archiveFile_ = rtl::ArchiveNameToPath(Value);
  if (archiveFile_.empty())
    arcType_ = atNA;
  else
    DetectArcType();
}

void TZipCommon::TakeArchiveFile(const TZipCommon& Detected) {
  archiveFile_ = Detected.archiveFile_;
  arcType_ = Detected.arcType_;
  arcStart_ = Detected.arcStart_;
  arcFileSize_ = Detected.arcFileSize_;
}

void TZipCommon::SetArcType(TArcType) {
  if (archiveFile_.empty())
    arcType_ = atNA;
  else
    DetectArcType();
}

void TZipCommon::SetFileSpec(const std::string& Value) { fileSpec_ = SlashToBackslash(Value); }

// For example, -5 becomes 0 and 40000 becomes 32767.
void TZipCommon::SetZipCmntBufSize(int32_t Value) {
  zipCmntBufSize_ = Value < 0 ? 0 : Value > 32767 ? 32767 : Value;
}

// An empty value takes the folder of the archive assigned at this moment; assigning another
// ArchiveFile later does not change the stored folder.
void TZipCommon::SetExtractDir(const std::string& Value) {
  if (!Value.empty())
    extractDir_ = rtl::IncludeTrailingPathDelimiter(rtl::ArchiveNameToPath(Value));
  else
    extractDir_ = rtl::ExtractFilePath(archiveFile_);
}

// Not const because reading also publishes: the component whose property was touched last
// determines the shared copy.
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

// Cuts after the last backslash, slash or colon, so "docs\a.txt" is looked up as "a.txt"; a name
// with none of them is used whole.
int TZipCommon::IconIndex() const {
  const std::string& n = entry_.FileName;
  size_t cut = n.find_last_of("\\/:");
  return rtl::ShellIconIndex(cut == std::string::npos ? n : n.substr(cut + 1));
}

void TZipCommon::ReportArchiveError(const std::string& FN, const std::string& VolumeID, int ECode) {
  if (OnError) OnError(this, FN, VolumeID, ECode);
}

// OnError runs before the throw, so the host learns of the error even where the exception is
// caught further up. An ECode without a table row gives an exception with an empty text.
void TZipCommon::RaiseArchiveError(const std::string& FN, int ECode, const std::string& VolumeID) {
  ReportArchiveError(FN, VolumeID, ECode);
  throw E_RAISE(ArcMessage(ECode), ECode);
}

// ---------------------------------------------------------------------------
// Path, number and date helpers.

std::string AppendBackslash(const std::string& S) {
  if (S.empty() || S.back() == '\\') return S;
  return S + '\\';
}

// "C:\dir\a" gives "dir\a", "C:a" gives "a", and "C:\" alone gives an empty string because nothing
// follows the three removed characters. A path that starts with backslashes loses just the first
// one.
std::string StripDrive(const std::string& Path) {
  if (Path.empty()) return Path;
  if (Path[0] == '\\') return Path.substr(1);
  size_t colon = Path.find(':');
  if (colon == std::string::npos) return Path;
  size_t n = Path.find(":\\") != std::string::npos ? 3 : colon + 1;
  return n >= Path.size() ? std::string() : Path.substr(n);
}

uint32_t SwapWords(uint32_t V) { return (V >> 16) | (V << 16); }

// Skipping other characters lets padded fields through: "0000644 " gives 6*64 + 4*8 + 4 = 420. The
// sum is unsigned because signed overflow would be undefined.
int64_t OctalToInt(const char* S, size_t Length) {
  uint64_t v = 0;
  for (size_t i = 0; i < Length; ++i)
    if (S[i] >= '0' && S[i] <= '7') v = v * 8 + uint64_t(S[i] - '0');
  return int64_t(v);
}

int64_t OctalToInt(const std::string& S) { return OctalToInt(S.data(), S.size()); }

// VolumeNumber is both input and output, so repeated calls step through the set: "0" gives .A01,
// "9" gives .A10 and "99" gives .100. From "999" the number still becomes "1000", but the name
// returned is empty.
std::string NextVolumeName(const std::string& ArchiveFile, std::string& VolumeNumber) {
  // The number is decimal text; anything unreadable counts as 0.
  long n = std::strtol(VolumeNumber.c_str(), nullptr, 10);
  // Also catches the extreme values strtol returns for numbers out of range, which could overflow
  // in the increment below.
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

// Reverses the extension rule of NextVolumeName: .A07 gives "7" and .123 gives "123". An all-digit
// extension with a leading zero, such as .012, gives "0", because NextVolumeName uses plain digits
// only from 100 on.
std::string VolumeNumberOf(const std::string& ArchiveFile) {
  std::string ext = rtl::ExtractFileName(ArchiveFile);
  const size_t dot = ext.rfind('.');
  ext = dot == std::string::npos ? std::string() : ext.substr(dot + 1);
  if (ext.size() != 3) return "0";
  auto digit = [&](size_t I) { return ext[I] >= '0' && ext[I] <= '9'; };
  if (!digit(1) || !digit(2)) return "0";
  int n = (ext[1] - '0') * 10 + (ext[2] - '0');
  if (ext[0] == 'A' || ext[0] == 'a') return n == 0 ? "0" : std::to_string(n);
  if (digit(0) && ext[0] != '0') return std::to_string((ext[0] - '0') * 100 + n);
  return "0";
}

// Changes only the part from the last dot on, and returns the lower-case form only if that file
// exists. A missing volume thus keeps its original name for the caller to report.
std::string VolumeOnDisk(const std::string& Name) {
  if (Name.empty() || rtl::FileExists(Name)) return Name;
  std::string lower = Name;
  const size_t dot = lower.rfind('.');
  if (dot == std::string::npos) return Name;
  for (size_t i = dot; i < lower.size(); ++i)
    lower[i] = char(std::tolower(static_cast<unsigned char>(lower[i])));
  return rtl::FileExists(lower) ? lower : Name;
}

uint8_t CompressRatio(int32_t Packed, int32_t Unpacked) {
  if (Packed == 0 || Unpacked == 0 || Unpacked <= Packed) return 0;
  int64_t p = Packed, u = Unpacked;
  // Scaling both sizes down leaves the ratio nearly the same: 50000 of 200000 becomes 500 of 2000,
  // and 1500 * 100 / 2000 is 75.
  if (u - p > 100000) {
    p /= 100;
    u /= 100;
  }
  if (u == 0) return 0;
  uint8_t r = uint8_t((u - p) * 100 / u);
  // Integer division gives 0 for a small saving, such as 999 of 1000 bytes; returning 1 keeps it
  // apart from no saving at all.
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

// The range test comes before the negation, so -T cannot overflow. A negative T is converted by
// its magnitude.
bool TryUnixToDateTime(int64_t T, TDateTime& Result) {
  if (T < -kLastCalendarSecond || T > kLastCalendarSecond) return false;
  int64_t bias = TimeZoneBias();
  // A bias from -12 to 12 is taken as hours, any other as minutes: 5 and 300 both shift by 18000
  // seconds. With 300, T = 86400 leaves 68400 seconds, which is 19:00 on 1970-01-01.
  int64_t shift = (bias >= -12 && bias <= 12) ? bias * 3600 : bias * 60;
  int64_t s = (T < 0 ? -T : T) - shift;
  if (s <= 0 || s > kLastCalendarSecond) return false;
  // Whole days and seconds apart, so the time of day is exact.
  Result = kUnixEpochDays + double(s / kSecsPerDay) + double(s % kSecsPerDay) / double(kSecsPerDay);
  return true;
}

// Throws where DosDateToDateTime would fall back to 1980, so callers that must go on with a bad
// stamp need TryUnixToDateTime.
TDateTime UnixToDateTime(int64_t T) {
  TDateTime d;
  if (!TryUnixToDateTime(T, d)) throw EConvertError("Invalid date: " + std::to_string(T));
  return d;
}
