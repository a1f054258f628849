// TAR listing: a run of 512-byte header blocks, each followed by its data.
// Names take the POSIX ustar prefix and the GNU and pax long names; those
// records themselves are not entries. Layout: archive/HeadersTar.h.
#include <algorithm>
#include <cstring>

#include "archive/HeadersTar.h"
#include "archive/ListWalk.h"

namespace {

// Long names beyond this are cut; it bounds what a record can make us read.
constexpr int64_t kMaxLongName = 65536;

// A field's text without leading and trailing bytes of value 32 or less.
std::string Trimmed(const char* Field, size_t Width) {
  size_t b = 0, e = Width;
  while (b < e && uint8_t(Field[b]) <= 32) ++b;
  while (e > b && uint8_t(Field[e - 1]) <= 32) --e;
  return std::string(Field + b, e - b);
}

// The "path" value of a pax header's records ("LEN KEY=VALUE\n"), or empty.
std::string PaxPath(const std::string& Data) {
  std::string path;
  size_t pos = 0;
  while (pos < Data.size()) {
    size_t sp = Data.find(' ', pos);
    if (sp == std::string::npos) break;
    size_t len = 0;
    for (size_t i = pos; i < sp; ++i) {
      if (Data[i] < '0' || Data[i] > '9' || len > Data.size()) return path;
      len = len * 10 + size_t(Data[i] - '0');
    }
    if (len <= sp - pos || len > Data.size() - pos) break;
    std::string_view rec(Data.data() + sp + 1, pos + len - sp - 1);
    if (!rec.empty() && rec.back() == '\n') rec.remove_suffix(1);
    if (rec.substr(0, 5) == "path=") path.assign(rec.substr(5));
    pos += len;
  }
  return path;
}

class TTarList final : public TListFormat {
 public:
  size_t HeaderSize() const override { return kTarBlock; }

  void Init(TListWalk& W) override { W.CurPos = W.ArcStart(); }

  void Process(TListWalk& W) override {
    TTarHeader h{W.Header.data()};
    std::string field = Trimmed(h.Name(), 100);
    if (field.empty()) return W.End();
    const int64_t start = W.CurPos - 1;
    const int64_t dataStart = start + int64_t(kTarBlock);
    int64_t size = OctalToInt(h.SizeField(), 12);
    if (size < 0 || size > W.EndPos) {
      // Data past the end of the file: nothing can follow this header.
      W.NextPos = W.EndPos;
      if (size < 0) size = 0;
    } else {
      W.NextPos =
          dataStart + (size + int64_t(kTarBlock) - 1) / int64_t(kTarBlock) * int64_t(kTarBlock);
    }

    switch (h.Type()) {
      case kTarTypeGnuLongName: longName_ = ReadData(W, dataStart, size); return;
      case kTarTypePax: {
        std::string p = PaxPath(ReadData(W, dataStart, size));
        if (!p.empty()) longName_ = p;
        return;
      }
      case kTarTypeGnuLongLink:
      case kTarTypePaxGlobal: return;
      default: break;
    }
    std::string name;
    if (!longName_.empty()) {
      name.swap(longName_);
    } else if (h.IsPosixUstar() && h.Prefix()[0] != 0) {
      name = TarFieldText(h.Prefix(), 155) + "/" + field;
    } else {
      name.swap(field);
    }
    TArcEntry& e = W.Entry();
    e.FileName = SlashToBackslash(std::move(name));
    if (!h.IsFileEntry() || !W.Matches(e.FileName)) return;
    TDateTime d;
    e.FileDate = TryUnixToDateTime(OctalToInt(h.MTimeField(), 12), d) ? d : DosDateToDateTime(0);
    e.PackedSize = e.UnpackedSize = int32_t(size);
    e.CRC = uint32_t(OctalToInt(h.ChecksumField(), 8));
    e.Encrypted = false;
    e.MethodName = "Stored";
    e.Method = 0;
    e.VersionMadeBy = e.VersionNeeded = e.InternalAttr = 0;
    e.ExternalAttr = 0;
    W.ListEntry(int32_t(start));
  }

 private:
  // The text of a record's data (up to its first NUL), at most kMaxLongName.
  static std::string ReadData(TListWalk& W, int64_t Pos, int64_t Size) {
    std::string s(size_t(std::min(Size, kMaxLongName)), '\0');
    if (!W.ReadAt(Pos, s.data(), s.size())) return std::string();
    size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return s;
  }

  std::string longName_;  // a GNU or pax name for the next entry
};

}  // namespace

std::unique_ptr<TListFormat> NewTarList() { return std::make_unique<TTarList>(); }
