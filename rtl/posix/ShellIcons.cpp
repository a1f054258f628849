/*
 * Picks an icon kind from the file name alone; the disk is not consulted, so the file need not
 * exist. A name that is empty or ends in a separator counts as a folder. Otherwise the last
 * extension is lowered and looked up in a fixed table, with siFile for whatever the table lacks.
 */
#include "rtl/ShellIcons.h"

#include <cstring>

namespace rtl {

namespace {

struct KindRow {
  const char* ext;  // lower case, with its dot
  ShellIconKind kind;
};

constexpr KindRow kKinds[] = {
    {".txt", siText},    {".diz", siText},     {".doc", siText},    {".ion", siText},
    {".bbs", siText},    {".nfo", siText},     {".me", siText},     {".1st", siText},
    {".htm", siText},    {".html", siText},    {".rtf", siText},    {".wri", siText},
    {".exe", siProgram}, {".com", siProgram},  {".bat", siProgram}, {".cmd", siProgram},
    {".dll", siProgram}, {".pif", siProgram},  {".scr", siProgram}, {".zip", siArchive},
    {".arj", siArchive}, {".lzh", siArchive},  {".lha", siArchive}, {".arc", siArchive},
    {".pak", siArchive}, {".zoo", siArchive},  {".ha", siArchive},  {".rar", siArchive},
    {".bh", siArchive},  {".gz", siArchive},   {".tgz", siArchive}, {".z", siArchive},
    {".tar", siArchive}, {".cab", siArchive},  {".bmp", siPicture}, {".gif", siPicture},
    {".jpg", siPicture}, {".jpeg", siPicture}, {".jpe", siPicture}, {".png", siPicture},
    {".pcx", siPicture}, {".ico", siPicture},  {".tif", siPicture}, {".tiff", siPicture},
    {".wav", siSound},   {".mid", siSound},    {".mp3", siSound},   {".voc", siSound},
    {".au", siSound},    {".hlp", siHelp},     {".chm", siHelp},
};

}  // namespace

int ShellIconIndex(const std::string& FileName) {
  if (FileName.empty() || FileName.back() == '\\' || FileName.back() == '/') return siFolder;
  size_t start = FileName.find_last_of("\\/:");
  start = start == std::string::npos ? 0 : start + 1;
  size_t dot = FileName.rfind('.');
  // A dot ahead of the name belongs to a folder: in "a.zip/readme" the dot is at 1 and the name
  // starts at 6, so the result is siFile.
  if (dot == std::string::npos || dot < start) return siFile;
  // Only the last extension counts, so "x.tar.gz" is looked up as ".gz".
  std::string ext = FileName.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  for (const KindRow& r : kKinds)
    if (ext == r.ext) return r.kind;
  return siFile;
}

}  // namespace rtl
