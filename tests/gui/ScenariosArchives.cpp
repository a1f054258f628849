// GUI scenarios of archives and folder description files: the Archive File
// List page, and descriptions found in a descript.ion or inside an archive.
#include "tests/gui/Scenarios.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/gui/GuiHarness.h"

namespace vorgui {

// The archive page lists the entries with their icons.
void Archive() {
  const std::string target = env.Fixtures + "\\zip\\HWIMPODE.ZIP";
  TVor v(target);
  if (!v.hwnd) return;
  v.Click(pgArchiveList);
  Check(v.Page() == pgArchiveList, "the Archive File List page is down");
  Check(IsWindowVisible(v.zip) && !IsWindowVisible(v.memo), "the list view replaces the memo");
  int rows = int(SendMessageA(v.zip, LVM_GETITEMCOUNT, 0, 0));
  Check(rows > 0, "the archive's entries are listed (" + std::to_string(rows) + " rows)");
  Check(SendMessageA(v.zip, LVM_GETIMAGELIST, LVSIL_SMALL, 0) != 0, "on the system image list");
  v.Shot("archive");
  v.Click(pgDescription);
  Check(IsWindowVisible(v.memo) && !IsWindowVisible(v.zip), "the memo is back on Description");
  v.CloseByEsc();
}

// Descriptions of a folder's descript.ion, for a file and for a folder.
void DescriptIon() {
  CreateDirectoryA((Folder() + "\\sub").c_str(), nullptr);
  PutFile(Folder() + "\\ionfile.txt", "x");
  PutFile(Folder() + "\\descript.ion", "ionfile.txt Told by the list\r\nsub A folder's words\r\n");
  const struct {
    const char *Target, *Want;
  } rows[] = {{"ionfile.txt", "Told by the list"}, {"sub", "A folder's words"}};
  for (const auto& row : rows) {
    TVor v(Folder() + "\\" + row.Target);
    if (!v.hwnd) return;
    Check(v.Page() == pgDescription && Text(v.memo) == row.Want,
          std::string(row.Target) + " opens on its description (" + Quoted(Text(v.memo)) + ")");
    v.CloseByEsc();
  }
}

namespace {

uint32_t Crc32(const std::string& S) {
  uint32_t c = 0xFFFFFFFF;
  for (unsigned char b : S) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// A ZIP of stored entries, written here: no real archive holds a FILE_ID.DIZ.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& Entries) {
  auto le = [](std::string& o, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) o += char((v >> (8 * i)) & 0xFF);
  };
  std::string out, dir;
  for (const auto& [name, data] : Entries) {
    const uint32_t at = uint32_t(out.size()), crc = Crc32(data), size = uint32_t(data.size());
    std::string common;
    le(common, 10, 2), le(common, 0, 2), le(common, 0, 2), le(common, 0, 2);
    le(common, 0x5A21, 2), le(common, crc, 4), le(common, size, 4), le(common, size, 4);
    le(common, uint32_t(name.size()), 2), le(common, 0, 2);
    le(out, 0x04034B50, 4), out += common, out += name, out += data;
    le(dir, 0x02014B50, 4), le(dir, 20, 2), dir += common;
    le(dir, 0, 2), le(dir, 0, 2), le(dir, 0, 2), le(dir, 0, 4), le(dir, at, 4), dir += name;
  }
  const uint32_t dirAt = uint32_t(out.size()), n = uint32_t(Entries.size());
  out += dir;
  le(out, 0x06054B50, 4), le(out, 0, 2), le(out, 0, 2), le(out, n, 2), le(out, n, 2);
  le(out, uint32_t(dir.size()), 4), le(out, dirAt, 4), le(out, 0, 2);
  return out;
}

}  // namespace

// An undescribed archive opens on its FILE_ID.DIZ.
void ArchiveDiz() {
  const std::string target = Folder() + "\\kit.zip";
  PutFile(target,
          StoredZip({{"README.TXT", "read me\r\n"}, {"FILE_ID.DIZ", "The kit's own words"}}));
  TVor v(target);
  if (!v.hwnd) return;
  Check(v.Page() == pgDescription, "the archive opens on the Description page");
  Check(Text(v.memo) == "The kit's own words",
        "with its FILE_ID.DIZ (" + Quoted(Text(v.memo)) + ")");
  v.Shot("diz");
  v.CloseByEsc();
}

}  // namespace vorgui
