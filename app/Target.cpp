#include "app/Target.h"

#include "rtl/FileSys.h"
#include "rtl/Paths.h"

namespace {

// The directory entry Argument names exactly, with its stored name.
bool LookUpExactly(const std::string& Argument, rtl::TSearchRec& Rec) {
  const std::string name = rtl::ExtractFileName(Argument);
  if (name.empty()) return false;
  if (name.find_first_of("*?") == std::string::npos) return rtl::FindEntry(Argument, Rec);
  // A wildcard character can only be part of the name itself (POSIX):
  // take the entry of exactly that name, or nothing.
  bool found = false;
  rtl::ForEachEntry(Argument, [&](const rtl::TSearchRec& R) {
    if (R.Name != name) return true;
    Rec = R;
    found = true;
    return false;
  });
  return found;
}

}  // namespace

TTarget ResolveTarget(const std::string& Argument) {
  TTarget t;
  rtl::TSearchRec rec;
  if (LookUpExactly(Argument, rec)) {
    t.Path = rtl::ExtractFilePath(Argument) + rec.Name;
    t.IsFolder = (rec.Attr & rtl::faDirectory) != 0;
  } else {
    t.Path = Argument;
  }
  t.Name = t.IsFolder ? t.Path : rtl::ExtractFileName(t.Path);
  if (t.Name.empty()) {
    t.Name = t.Path;
    t.IsFolder = true;
  }
  return t;
}
