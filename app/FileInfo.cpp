#include "app/FileInfo.h"

#include <memory>

#include "app/PicInfo.h"
#include "archive/VersionInfo.h"
#include "rtl/FileSys.h"
#include "rtl/Locale.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"

namespace {

struct TAttrWord {
  uint32_t bit;
  const char* word;
};
// The page's order, not the bits' order.
const TAttrWord kAttrWords[] = {
    {rtl::faArchive, "ARCHIVE "},     {rtl::faCompressed, "COMPRESSED "},
    {rtl::faDirectory, "DIRECTORY "}, {rtl::faHidden, "HIDDEN "},
    {rtl::faReadOnly, "READONLY "},   {rtl::faSysFile, "SYSTEM "},
    {rtl::faTemporary, "TEMPORARY "},
};

using TVer = TVersionInfoResource;
// The two version numbers of the fixed part, beside the strings' indices.
constexpr int kProductNumber = -1, kFileNumber = -2;
struct TVersionRow {
  const char* label;
  int value;  // a string index of TVer, kProductNumber or kFileNumber
};
const TVersionRow kVersionRows[] = {
    {"Company Name:      ", TVer::viCompanyName},
    {"Product Name:      ", TVer::viProductName},
    {"File Description:  ", TVer::viFileDescription},
    {"Product Version:   ", kProductNumber},
    {"Internal Name:     ", TVer::viInternalName},
    {"Original Filename: ", TVer::viOriginalFilename},
    {"File Version:      ", kFileNumber},
    {"Copyright:         ", TVer::viLegalCopyright},
    {"Trademarks:        ", TVer::viLegalTrademarks},
    {"Comments:          ", TVer::viComments},
};

const std::string& RowValue(const TVer& Info, int Value) {
  return Value == kProductNumber ? Info.ProductVersion()
         : Value == kFileNumber  ? Info.FileVersion()
                                 : Info.GetVersionString(Value);
}

// The directory entry of Path itself. A name with wildcard characters would
// match other entries: only one of exactly that name counts.
bool LookUp(const std::string& Path, rtl::TSearchRec& Rec) {
  std::string name = rtl::ExtractFileName(Path);
  bool wild = name.find_first_of("*?") != std::string::npos;
  bool found = false;
  rtl::ForEachEntry(Path, [&](const rtl::TSearchRec& r) {
    if (wild && r.Name != name) return true;
    Rec = r;
    found = true;
    return false;
  });
  return found;
}

}  // namespace

bool DecodificaData(TFileTime Time, std::string& Text) {
  Text.clear();
  if (Time < 0) return false;  // beyond the range of file times
  if (Time == 0) return true;
  TDateTime local = rtl::FileTimeToDateTime(rtl::UtcToLocalFileTime(Time));
  int year, month, day;
  rtl::DecodeDate(local, year, month, day);
  // A zero time lands in 1601, or in 1600 west of Greenwich.
  if (year <= 1601 || month < 1 || month > 12 || day < 1 || day > 31) return true;
  Text = rtl::DateTimeToStr(local);
  return !Text.empty();
}

std::vector<std::string> FileInfoLines(const std::string& TargetPath) {
  std::vector<std::string> lines;
  rtl::TSearchRec rec;
  if (!LookUp(TargetPath, rec)) return lines;
  lines.push_back("File:              " + TargetPath);
  lines.push_back("Size:              " + std::to_string(rec.Size));
  std::string attrs = "Attributes:        ";
  for (const TAttrWord& a : kAttrWords)
    if (rec.Attr & a.bit) attrs += a.word;
  lines.push_back(attrs);
  const struct {
    const char* label;
    TFileTime time;
  } dates[] = {
      {"Creation Date:     ", rec.CreationTime},
      {"Last Update Date:  ", rec.LastWriteTime},
      {"Last Access Date:  ", rec.LastAccessTime},
  };
  for (const auto& d : dates) {
    std::string text;
    if (DecodificaData(d.time, text)) lines.push_back(d.label + text);
  }
  // Only a file has a picture header or a version resource; a pipe would
  // hold the page until a writer came.
  bool readable = !(rec.Attr & rtl::faDirectory) && rtl::FileIsRegular(TargetPath);
  std::unique_ptr<TFileStream> file;
  if (readable) {
    try {
      file = std::make_unique<TFileStream>(TargetPath, fmOpenRead | fmShareDenyNone);
    } catch (const Exception&) {
      // Cannot be opened: no summary and no version lines.
    }
  }
  // One open, and one read of the first bytes, serve the picture header and
  // the version resource.
  std::unique_ptr<TBufferedReader> reader;
  if (file) reader = std::make_unique<TBufferedReader>(*file, 4096);
  std::string pic;
  if (reader) {
    try {
      pic = PicSummary(*reader);
    } catch (const Exception&) {
      pic.clear();  // cannot be read: no summary
    }
  }
  if (!pic.empty()) lines.push_back(pic);
  lines.push_back(std::string());
  if (!readable) return lines;
  TVersionInfoResource info;
  if (reader) {
    try {
      info.Read(*reader);
    } catch (const Exception&) {
      info = TVersionInfoResource();  // an unreadable file has no version information
    }
  }
  for (const TVersionRow& row : kVersionRows) {
    const std::string& value = RowValue(info, row.value);
    if (!value.empty()) lines.push_back(row.label + value);
  }
  return lines;
}
