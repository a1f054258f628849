// The record readers shared by detection, listing and extraction, on bytes
// made here: the rules a caller cannot see from a fixture (where the ZIP
// end-record search looks, how pax records parse, where a GZIP member's
// data starts, an LZH name of length 0).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/GzipRecords.h"
#include "archive/HeadersLzh.h"
#include "archive/TarRecords.h"
#include "archive/ZipRecords.h"
#include "tests/common/TestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes as a file open on the shared archive for the object's life.
class TOpenBytes {
 public:
  explicit TOpenBytes(const Bytes& B) : run_("a record test") {
    vortest::WriteBytes(dir_ / "f.bin", B.data(), B.size());
    EXPECT_TRUE(SharedArchive().Open(dir_ / "f.bin"));
  }
  TSharedArchive& Ar() { return SharedArchive(); }

 private:
  vortest::ScratchDir dir_;
  TArchiveRun run_;
};

TEST(ZipRecords, EndSearchWindowAndRoom) {
  struct Case {
    std::vector<size_t> sigs;  // positions of 50 4B 05 06 in a 100-byte file
    int64_t window;
    size_t room;
    int64_t found;
  };
  const Case cases[] = {
      {{60}, 99, 22, 60},     {{30, 60}, 99, 22, 60},  // backwards: the last one decides
      {{79}, 99, 22, -1},                              // 21 bytes left: no whole record
      {{79}, 99, 21, 79},                              // detection counts it
      {{60, 79}, 99, 22, 60}, {{60, 79}, 99, 21, 79},
      {{1}, 99, 22, -1},    // the window's first byte is never examined
      {{1}, 100, 22, 1},    // ... which is file position 0 here
      {{0}, 100, 22, -1},   // file position 0
      {{60}, 101, 22, -1},  // a window beyond the file
      {{60}, 0, 22, -1},
  };
  for (const Case& c : cases) {
    Bytes b(100, 0);
    for (size_t p : c.sigs) rtl::PutU32(&b[p], kZipEndSig);
    TOpenBytes f(b);
    EXPECT_EQ(FindZipEnd(f.Ar(), c.window, c.room), c.found)
        << c.sigs.back() << " window " << c.window << " room " << c.room;
  }
  EXPECT_EQ(ZipEndWindow(100), 99);
  EXPECT_EQ(ZipEndWindow(32768), 32768);
  EXPECT_EQ(ZipEndWindow(1 << 20), 32768);
}

// A pax record as writers make it: LEN counts the whole record.
std::string Rec(const std::string& KeyValue) {
  std::string body = " " + KeyValue + "\n";
  size_t len = body.size() + 1;
  while (std::to_string(len).size() + body.size() != len) ++len;
  return std::to_string(len) + body;
}

TEST(TarRecords, PaxRecords) {
  struct Case {
    std::string data, path, link;
  };
  const Case cases[] = {
      {Rec("path=a/b.txt") + Rec("linkpath=c"), "a/b.txt", "c"},
      {Rec("path=first") + Rec("path=second"), "second", ""},
      {Rec("mtime=1.5") + Rec("path=x=y"), "x=y", ""},
      {Rec("path=kept") + "99 path=long\n", "kept", ""},  // longer than the data: ends the scan
      {"x path=a\n", "", ""},                             // no length
      {"5path=a\n", "", ""},                              // no space after the length
      {"", "", ""},
  };
  for (const Case& c : cases) {
    TPaxNames n;
    ParsePax(c.data, n);
    EXPECT_EQ(n.Path, c.path) << c.data;
    EXPECT_EQ(n.LinkPath, c.link) << c.data;
  }
  EXPECT_EQ(TarLongName(std::string("long/name\0junk", 14)), "long/name");
}

TEST(GzipRecords, OptionalFieldsEndWhereTheDataStarts) {
  struct Case {
    uint8_t flags;
    std::string fields;  // the bytes after the fixed header
    uint16_t extra;
    bool named;
    std::string name;
    int64_t dataStart;
  };
  const std::string longName(300, 'n');
  const Case cases[] = {
      {0, "DATA", 0, false, "", 10},
      {kGzipFlagExtra, std::string("\3\0xyzDATA", 9), 3, false, "", 15},
      {kGzipFlagName, std::string("a.txt\0DATA", 10), 0, true, "a.txt", 16},
      {kGzipFlagExtra | kGzipFlagName | kGzipFlagComment, std::string("\2\0xyn\0cc\0DATA", 13), 2,
       true, "n", 19},
      {kGzipFlagExtra, std::string("\xFF\0xy", 4), 255, false, "", 14},  // extra past the end
      {kGzipFlagName, longName + std::string("\0DATA", 5), 0, true, longName.substr(0, 255),
       10 + 301},
  };
  for (const Case& c : cases) {
    const std::string file =
        std::string("\x1F\x8B\x08", 3) + char(c.flags) + std::string(5, '\0') + '\3' + c.fields;
    const Bytes b(file.begin(), file.end());
    TOpenBytes f(b);
    const TGzipHeader h = ReadGzipHeader(f.Ar(), 0);
    ASSERT_TRUE(h.Interpreted());
    const TGzipFields got = ReadGzipFields(f.Ar(), 0, h);
    EXPECT_EQ(got.ExtraLength, c.extra) << int(c.flags);
    EXPECT_EQ(got.Named, c.named) << int(c.flags);
    EXPECT_EQ(got.Name, c.name) << int(c.flags);
    EXPECT_EQ(got.DataStart, c.dataStart) << int(c.flags);
  }
}

TEST(LzhRecords, LevelZeroNameIsItsStoredLength) {
  for (const std::string name : {"", "A.TXT"}) {
    const uint8_t n = uint8_t(name.size());
    Bytes b = {uint8_t(22 + n),
               0,
               '-',
               'l',
               'h',
               '0',
               '-',
               5,
               0,
               0,
               0,
               5,
               0,
               0,
               0,
               0,
               0,
               0,
               0,
               0x20,
               0,
               n};
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), {0x34, 0x12});  // CRC-16
    b.insert(b.end(), {'h', 'e', 'l', 'l', 'o', 0});
    TOpenBytes f(b);
    TLzhRead r;
    ASSERT_EQ(ReadLzhHeader(f.Ar(), 0, r), TLzhReadStatus::Ok) << name;
    EXPECT_EQ(r.Dir + r.Name, name);
    EXPECT_EQ(r.Crc, 0x1234);
    EXPECT_EQ(r.DataStart, 24 + n);
    EXPECT_EQ(r.Next, 29 + n);
    TLzhRead end;
    EXPECT_EQ(ReadLzhHeader(f.Ar(), r.Next, end), TLzhReadStatus::End);  // the lone 0 byte
  }
}

}  // namespace
