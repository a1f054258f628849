// The icon the shell shows for a file name, as an index into the system's
// small image list, found by name and extension alone (the file need not
// exist; the disk is not touched).
#pragma once

#include <string>

namespace rtl {

// Windows: the system image list's index for FileName (SHGetFileInfoA with
// SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX), or -1 when the shell gives
// none. Elsewhere: a small fixed index per kind of extension (the values of
// ShellIconKind, ASCII case ignored), so that callers can still tell kinds
// apart.
int ShellIconIndex(const std::string& FileName);

// The kinds the POSIX mapping knows, which are also its indices.
enum ShellIconKind : int {
  siFile = 0,     // anything else
  siFolder = 1,   // a name ending in a delimiter, or empty
  siText = 2,     // .txt .diz .doc .ion .bbs .nfo .me .1st .htm .html .rtf .wri
  siProgram = 3,  // .exe .com .bat .cmd .dll .pif .scr
  siArchive = 4,  // .zip .arj .lzh .lha .arc .pak .zoo .ha .rar .bh .gz .tgz .z .tar .cab
  siPicture = 5,  // .bmp .gif .jpg .jpeg .jpe .png .pcx .ico .tif .tiff
  siSound = 6,    // .wav .mid .mp3 .voc .au
  siHelp = 7,     // .hlp .chm
};

}  // namespace rtl
