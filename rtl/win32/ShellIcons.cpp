#include "rtl/ShellIcons.h"

#include <windows.h>
#include <shellapi.h>

namespace rtl {

int ShellIconIndex(const std::string& FileName) {
  // With SHGFI_USEFILEATTRIBUTES the shell answers from the name and the
  // given attributes alone; the file need not exist.
  bool folder = FileName.empty() || FileName.back() == '\\' || FileName.back() == '/';
  SHFILEINFOA info{};
  DWORD attr = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  std::string name = folder ? std::string("folder") : FileName;
  DWORD_PTR ok = SHGetFileInfoA(name.c_str(), attr, &info, sizeof info,
                                SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
  return ok ? info.iIcon : -1;
}

}  // namespace rtl
