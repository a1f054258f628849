// LZX folders: streams written here for the block kinds the fixtures do not
// hold (aligned offsets, uncompressed blocks, E8 translation, blocks and raw
// bytes running across frames), decoded through a whole cabinet run, and the
// damaged LZX cabinets beside the fixtures.
#include <gtest/gtest.h>

#include "extract/UnCAB.h"
#include "tests/extract/CabTarBuild.inc"

namespace {

using vortest::ScratchDir;

// Canonical prefix codes of a set of code lengths.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& Lens) {
  std::vector<uint32_t> codes(Lens.size());
  uint32_t code = 0;
  for (unsigned len = 1; len <= 16; ++len) {
    for (size_t s = 0; s < Lens.size(); ++s)
      if (Lens[s] == len) codes[s] = code++;
    code <<= 1;
  }
  return codes;
}

struct LzxOp {
  enum Kind { Literal, Match, Verbatim, Aligned, Raw } kind;
  uint32_t a = 0, b = 0;  // byte | length, distance | block length
  Bytes raw = {};         // Raw: the bytes; R0 R1 R2 in a, b and the first 4 bytes
};

// Writes an LZX stream the way the decoder reads it, cut into frames of
// 32768 decoded bytes (one data block each), and the bytes it stands for.
class LzxWriter {
 public:
  LzxWriter(unsigned WindowBits, int32_t Translation) : slots_(kSlotsOf[WindowBits - 15]) {
    Bit(Translation != 0, 1);
    if (Translation) {
      Bit(uint32_t(Translation) >> 16, 16);
      Bit(uint32_t(Translation) & 0xFFFF, 16);
    }
    // Complete codes: the first symbols of the main tree one bit shorter
    // than the rest (8 and 9 bits up to 512 symbols, else 9 and 10); 7
    // lengths of 7 bits and 242 of 8; aligned 1, 2, ... 7, 7.
    const unsigned n = 256 + slots_ * 8, longer = n <= 512 ? 9 : 10;
    const unsigned shorter = (1u << longer) - n;
    main_.assign(n, uint8_t(longer));
    for (unsigned s = 0; s < shorter; ++s) main_[s] = uint8_t(longer - 1);
    length_.assign(249, 8);
    for (unsigned s = 0; s < 7; ++s) length_[s] = 7;
    aligned_ = {1, 2, 3, 4, 5, 6, 7, 7};
    prevMain_.assign(main_.size(), 0);
    prevLength_.assign(249, 0);
  }

  // A verbatim or aligned block of literals and matches.
  void Compressed(LzxOp::Kind Kind, const std::vector<LzxOp>& Ops) {
    uint32_t size = 0;
    for (const LzxOp& op : Ops) size += op.kind == LzxOp::Literal ? 1 : op.a;
    Block(Kind, size);
    for (const LzxOp& op : Ops) {
      if (op.kind == LzxOp::Literal)
        Literal(uint8_t(op.a));
      else
        Match(op.a, op.b);
    }
  }

  void Block(LzxOp::Kind Kind, uint32_t Size) {
    Bit(Kind == LzxOp::Verbatim ? 1 : Kind == LzxOp::Aligned ? 2 : 3, 3);
    Bit(Size >> 8, 16);
    Bit(Size & 0xFF, 8);
    kind_ = Kind;
    if (Kind == LzxOp::Aligned)
      for (uint8_t l : aligned_) Bit(l, 3);
    Lengths(main_, prevMain_, 0, 256);
    Lengths(main_, prevMain_, 256, main_.size());
    Lengths(length_, prevLength_, 0, 249);
    prevMain_ = main_;
    prevLength_ = length_;
  }
  void Raw(const Bytes& Data, uint32_t R0, uint32_t R1, uint32_t R2) {
    kind_ = LzxOp::Raw;
    Bit(3, 3);
    Bit(uint32_t(Data.size()) >> 8, 16);
    Bit(Data.size() & 0xFF, 8);
    do Bit(0, 1);  // 1 to 16 bits to the word boundary
    while (n_);
    for (uint32_t r : {R0, R1, R2}) Put32(stream_, r);
    r_[0] = R0, r_[1] = R1, r_[2] = R2;
    for (uint8_t c : Data) {
      stream_.push_back(c);
      Out(c);
    }
    if (Data.size() & 1) stream_.push_back(0);
  }
  void Literal(uint8_t C) {
    Code(main_, C);
    Out(C);
  }
  void Match(uint32_t Len, uint32_t Dist) {
    unsigned slot;
    uint32_t extraValue = 0;
    unsigned extra = 0;
    if (Dist == r_[0]) {
      slot = 0;
    } else if (Dist == r_[1]) {
      slot = 1;
      std::swap(r_[0], r_[1]);
    } else if (Dist == r_[2]) {
      slot = 2;
      std::swap(r_[0], r_[2]);
    } else {
      uint32_t base = 3;
      for (slot = 3;; ++slot) {
        extra = slot < 4 ? 0 : slot < 36 ? (slot - 2) / 2 : 17;
        if (Dist + 2 < base + (1u << extra)) break;
        base += 1u << extra;
      }
      extraValue = Dist + 2 - base;
      r_[2] = r_[1], r_[1] = r_[0], r_[0] = Dist;
    }
    const uint32_t header = Len - 2 < 7 ? Len - 2 : 7;
    Code(main_, 256 + slot * 8 + header);
    if (header == 7) Code(length_, Len - 9);
    if (kind_ == LzxOp::Aligned && extra >= 3) {
      Bit(extraValue >> 3, extra - 3);
      Code(aligned_, extraValue & 7);
    } else {
      Bit(extraValue, extra);
    }
    ASSERT_LE(plain_.size() % 32768 + Len, 32768u) << "a match across a frame end";
    for (uint32_t i = 0; i < Len; ++i) Out(plain_[plain_.size() - Dist]);
  }

  // The data blocks (one frame each) and the decoded bytes.
  std::vector<CabBlockSpec> Blocks() {
    EndFrame();
    return blocks_;
  }
  const Bytes& Plain() const { return plain_; }

 private:
  static constexpr unsigned kSlotsOf[] = {30, 32, 34, 36, 38, 42, 50};

  void Bit(uint32_t V, unsigned Bits) {
    for (unsigned i = Bits; i-- > 0;) {
      acc_ = acc_ << 1 | (V >> i & 1);
      if (++n_ == 16) {
        Put16(stream_, uint16_t(acc_));
        acc_ = 0;
        n_ = 0;
      }
    }
  }
  void Code(const std::vector<uint8_t>& Lens, uint32_t Sym) {
    ASSERT_NE(Lens.at(Sym), 0) << Sym;
    Bit(CanonicalCodes(Lens)[Sym], Lens[Sym]);
  }
  // Lens[First, Last) as deltas from Prev through a pretree giving symbols
  // 0..15 four bits each.
  void Lengths(const std::vector<uint8_t>& Lens, const std::vector<uint8_t>& Prev, size_t First,
               size_t Last) {
    for (unsigned i = 0; i < 20; ++i) Bit(i < 16 ? 4 : 0, 4);
    for (size_t x = First; x < Last; ++x) {
      const unsigned z = (17 + Prev[x] - Lens[x]) % 17;
      ASSERT_LT(z, 16u);
      Bit(z, 4);
    }
  }
  void Out(uint8_t C) {
    plain_.push_back(C);
    if (plain_.size() % 32768 == 0) EndFrame();
  }
  void EndFrame() {
    if (kind_ != LzxOp::Raw)
      while (n_) Bit(0, 1);
    if (plain_.size() == done_) return;
    blocks_.push_back(
        {Bytes(stream_.begin() + long(cut_), stream_.end()), int(plain_.size() - done_)});
    cut_ = stream_.size();
    done_ = plain_.size();
  }

  unsigned slots_;
  std::vector<uint8_t> main_, length_, aligned_, prevMain_, prevLength_;
  LzxOp::Kind kind_ = LzxOp::Verbatim;
  uint32_t r_[3] = {1, 1, 1};
  Bytes stream_, plain_;
  uint32_t acc_ = 0;
  unsigned n_ = 0;
  size_t cut_ = 0, done_ = 0;
  std::vector<CabBlockSpec> blocks_;
};

// What the decoder hands out for Plain: in each frame, an E8 byte's operand
// (not within the frame's last 10 bytes) turned from absolute into relative
// when it lies in [-position, Translation).
Bytes Translated(Bytes Plain, int32_t Translation) {
  if (!Translation) return Plain;
  for (size_t frame = 0; frame < Plain.size(); frame += 32768) {
    const size_t n = std::min<size_t>(32768, Plain.size() - frame);
    for (size_t i = 0; i + 10 < n;) {
      uint8_t* p = &Plain[frame + i];
      if (*p != 0xE8) {
        ++i;
        continue;
      }
      const int64_t at = int64_t(frame + i);
      const int32_t abs = int32_t(rtl::GetU32(p + 1));
      if (abs >= -at && abs < Translation)
        rtl::PutU32(p + 1, uint32_t(abs >= 0 ? abs - at : abs + int64_t(Translation)));
      i += 5;
    }
  }
  return Plain;
}

LzxOp Lit(uint8_t C) { return {LzxOp::Literal, C}; }
LzxOp Copy(uint32_t Len, uint32_t Dist) { return {LzxOp::Match, Len, Dist}; }
void Text(std::vector<LzxOp>& Ops, const std::string& S) {
  for (char c : S) Ops.push_back(Lit(uint8_t(c)));
}
size_t Decoded(const std::vector<LzxOp>& Ops) {
  size_t n = 0;
  for (const LzxOp& op : Ops) n += op.kind == LzxOp::Literal ? 1 : op.a;
  return n;
}
void Operand(std::vector<LzxOp>& Ops, int32_t V) {
  Ops.push_back(Lit(0xE8));
  for (int i = 0; i < 4; ++i) Ops.push_back(Lit(uint8_t(uint32_t(V) >> (8 * i))));
}

struct LzxCase {
  const char* name;
  unsigned windowBits;
  int32_t translation;
  std::function<void(LzxWriter&)> write;
};

const LzxCase kLzxCases[] = {
    {"raw blocks around a verbatim one", 15, 0,
     [](LzxWriter& w) {
       w.Raw(ToBytes("Hello"), 5, 2, 1);  // odd: a padding byte follows
       std::vector<LzxOp> ops = {Copy(5, 5), Lit(' '), Copy(3, 2), Copy(4, 1), Copy(10, 6)};
       Text(ops, "-the quick brown fox");
       w.Compressed(LzxOp::Verbatim, ops);
       w.Raw(ToBytes("ab"), 1, 2, 3);
       w.Raw(ToBytes("xyz"), 7, 1, 9);
       w.Compressed(LzxOp::Verbatim, {Copy(3, 7), Copy(4, 9), Copy(6, 1), Lit('!')});
     }},
    {"aligned offsets of every kind", 16, 0,
     [](LzxWriter& w) {
       std::vector<LzxOp> ops;
       for (unsigned i = 0; i < 3000; ++i) ops.push_back(Lit(uint8_t(i * 7 % 251 + (i >> 8))));
       for (uint32_t d : {1u, 3u, 6u, 13u, 20u, 30u, 100u, 250u, 1000u, 2999u})
         for (uint32_t len : {2u, 8u, 9u, 100u, 257u}) ops.push_back(Copy(len, d));
       ops.push_back(Copy(40, 1000));  // R1, then R2 after the next new distance
       ops.push_back(Copy(12, 77));
       ops.push_back(Copy(12, 250));
       w.Compressed(LzxOp::Aligned, ops);
       w.Compressed(LzxOp::Verbatim, {Copy(50, 2999), Copy(20, 123), Lit(0)});
     }},
    {"frames, E8 operands and a raw block across frames", 17, 0x20000,
     [](LzxWriter& w) {
       std::vector<LzxOp> ops;
       Text(ops, "call targets:");
       for (int32_t v : {0x100, 0x1FFFF, 0x20000, -5, -20, int32_t(0x80000000), 7}) Operand(ops, v);
       while (Decoded(ops) < 32700)
         ops.push_back(ops.size() % 30 < 20 ? Lit(uint8_t(ops.size()))
                                            : Copy(2 + ops.size() % 50, 13));
       while (Decoded(ops) < 32760) ops.push_back(Lit('.'));
       Operand(ops, 0x300);  // inside the frame's last 10 bytes: left alone
       while (Decoded(ops) < 32768) ops.push_back(Lit('.'));
       for (int k = 0; k < 20; ++k) ops.push_back(Copy(257, 32768 - 100 * k));
       Operand(ops, 0x400);
       Operand(ops, -40000);
       w.Compressed(LzxOp::Verbatim, ops);
       Bytes raw(30000);
       for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(i % 5 == 0 ? 0xE8 : i * 13);
       w.Raw(raw, 1, 2, 3);
       std::vector<LzxOp> tail;
       for (int k = 0; k < 19; ++k) tail.push_back(Copy(257, 40000 + 11 * k));
       Text(tail, "end");
       w.Compressed(LzxOp::Aligned, tail);
     }},
};

// Extracts Archive into Dir and records the events.
void RunLzx(Recorder& Rec, const std::string& Archive, const std::string& Dir) {
  Rec.dir = Dir;
  TUnCAB u;
  Rec.Attach(u);
  u.SetArchiveFile(Archive);
  u.SetExtractDir(Dir);
  u.Extract();
}

TEST(UnCABLzx, WrittenStreamsDecode) {
  for (const LzxCase& c : kLzxCases) {
    SCOPED_TRACE(c.name);
    LzxWriter w(c.windowBits, c.translation);
    c.write(w);
    CabSpec spec;
    spec.folders.push_back({uint16_t(3 | c.windowBits << 8), w.Blocks()});
    spec.files.push_back({"out.bin", uint32_t(w.Plain().size())});
    Bytes cab = BuildCab(spec);
    ScratchDir dir;
    const std::string arc = dir / "lzx.cab";
    vortest::WriteBytes(arc, cab.data(), cab.size());
    ScratchDir out;
    Recorder rec;
    RunLzx(rec, arc, out.path());
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_EQ(rec.Pass("out.bin"), 1);
    EXPECT_TRUE(vortest::ReadBytes(out / "out.bin") == Translated(w.Plain(), c.translation));
  }
}

// Damaged LZX cabinets (beside the fixtures): the member fails with the
// decoder's message and leaves no output.
TEST(UnCABLzx, DamagedStreamsFailTheirMember) {
  const struct {
    const char* file;
    int message;
  } cases[] = {
      {"lzx-main-tree-no-lengths.cab", msgIncompleteCodeSet},  // a main tree of no codes
      {"lzx-premature-matches.cab", msgBadBlock},              // distances into the empty window
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchDir out;
    Recorder rec;
    RunLzx(rec, vortest::Fixture(std::string("../lzx-cases/") + c.file), out.path());
    EXPECT_EQ(rec.Codes(), std::vector<int>{c.message});
    EXPECT_NE(rec.Pass("file.txt"), 1);
    EXPECT_FALSE(rtl::FileExists(out / "file.txt"));
  }
}

// A written stream cut short fails its member.
TEST(UnCABLzx, CutStreamsNeverPass) {
  LzxWriter w(16, 0);
  kLzxCases[1].write(w);
  const std::vector<CabBlockSpec> blocks = w.Blocks();
  ASSERT_EQ(blocks.size(), 1u);
  const Bytes& data = blocks[0].data;
  for (size_t cut : {size_t(3), data.size() / 2, data.size() - 6}) {
    SCOPED_TRACE(cut);
    CabSpec spec;
    CabBlockSpec b = blocks[0];
    b.data.resize(cut);
    spec.folders.push_back({uint16_t(3 | 16 << 8), {b}});
    spec.files.push_back({"out.bin", uint32_t(w.Plain().size())});
    ScratchDir dir;
    Bytes cab = BuildCab(spec);
    vortest::WriteBytes(dir / "cut.cab", cab.data(), cab.size());
    ScratchDir out;
    Recorder rec;
    RunLzx(rec, dir / "cut.cab", out.path());
    EXPECT_FALSE(rec.errors.empty());
    EXPECT_NE(rec.Pass("out.bin"), 1);
  }
}

}  // namespace
