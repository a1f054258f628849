// A private folder for fuzz targets that run an extractor: the archive is
// written there, the output goes to its "out" folder, and the whole folder
// is removed again after each input (End), so nothing is left behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rtl/FileSys.h"
#include "rtl/Paths.h"

class TFuzzScratch {
 public:
  explicit TFuzzScratch(const char* Prefix) {
    std::string work = rtl::MakeWorkFile(Prefix);
    if (work.empty()) std::abort();
    rtl::RemoveFile(work);
    base_ = work + ".d" + rtl::PathDelim;
    out_ = base_ + "out" + rtl::PathDelim;
  }

  // Creates the folders for one input.
  void Begin() const {
    if (!rtl::ForceFolders(out_)) std::abort();
  }
  // Removes everything of the input.
  void End() const { RemoveTree(base_); }

  const std::string& Out() const { return out_; }
  std::string Path(const char* Name) const { return base_ + Name; }

  void Write(const char* Name, const uint8_t* Data, size_t Size) const {
    FILE* f = std::fopen(Path(Name).c_str(), "wb");
    if (!f) std::abort();
    if (Size) std::fwrite(Data, 1, Size, f);
    std::fclose(f);
  }

 private:
  static void RemoveTree(const std::string& Dir) {
    rtl::ForEachEntry(Dir + "*", [&](const rtl::TSearchRec& r) {
      std::string p = Dir + r.Name;
      if (r.Attr & rtl::faDirectory) {
        RemoveTree(p + rtl::PathDelim);
      } else {
        rtl::FileSetAttr(p, 0);  // extracted files may be read-only
        rtl::RemoveFile(p);
      }
      return true;
    });
    rtl::RemoveFolder(rtl::ExcludeTrailingPathDelimiter(Dir));
  }

  std::string base_, out_;
};
