#include "decode/Mszip.h"

#include "rtl/Coding.h"

uint32_t CabChecksum(const void* Data, size_t Size, uint32_t Seed) {
  const uint8_t* p = static_cast<const uint8_t*>(Data);
  uint32_t sum = Seed;
  size_t words = Size / 4;
  for (size_t i = 0; i < words; ++i, p += 4) sum ^= rtl::GetU32(p);
  uint32_t tail = 0;
  switch (Size % 4) {
    case 3: tail = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; break;
    case 2: tail = uint32_t(p[0]) << 8 | p[1]; break;
    case 1: tail = p[0]; break;
    default: break;
  }
  return sum ^ tail;
}

bool ReadCabBlock(TBufferedReader& Source, uint8_t Reserve, TCabBlock& Block) {
  uint8_t hdr[kCabDataHeaderSize];
  if (!Source.ReadExact(hdr, sizeof hdr)) return false;
  uint32_t stored = rtl::GetU32(hdr);
  uint16_t packed = rtl::GetU16(hdr + 4);
  if (Source.Remaining() < int64_t(Reserve) + packed) return false;
  Source.Skip(Reserve);
  size_t at = Block.Data.size();
  if (at + packed > kCabMaxJoined) return false;
  Block.Data.resize(at + packed);
  if (packed && !Source.ReadExact(Block.Data.data() + at, packed)) {
    Block.Data.resize(at);
    return false;
  }
  if (at == 0) Block.StoredSum = stored;
  Block.Uncompressed = rtl::GetU16(hdr + 6);
  if (stored != 0) {
    uint32_t sum = CabChecksum(hdr + 4, 4, CabChecksum(Block.Data.data() + at, packed, 0));
    if (sum != stored) Block.SumFailed = true;
  }
  return true;
}

TCabFolderDecoder::TCabFolderDecoder() : inflate_(32768) {}

bool TCabFolderDecoder::Start(uint16_t Type) {
  type_ = Type & kCabCompMask;
  if (type_ == kCabCompMszip) inflate_.Reset();
  if (type_ == kCabCompLzx) {
    if (!lzx_) lzx_ = std::make_unique<TLzxDecoder>();
    return lzx_->Start(Type >> 8 & 0x1F);
  }
  return type_ == kCabCompNone || type_ == kCabCompMszip;
}

TLzxResult TCabFolderDecoder::DecodeLzx(const uint8_t* Data, size_t Size, size_t Uncompressed,
                                        TDecodeSink& Sink) {
  return lzx_->DecodeFrame(Data, Size, Uncompressed, Sink);
}

TInflateResult TCabFolderDecoder::Decode(const uint8_t* Data, size_t Size, TDecodeSink& Sink) {
  if (type_ == kCabCompNone) {
    // Stored data is handed on as it stands, in the decoder's piece size.
    while (Size > 0) {
      size_t n = Size < 32768 ? Size : 32768;
      if (!Sink.Write(Data, n)) return TInflateResult::WriteFailed;
      Data += n;
      Size -= n;
    }
    return TInflateResult::Ok;
  }
  // The two signature bytes "CK" are skipped unchecked: damage there shows
  // in the checksum, and the deflate stream after them is checked anyway.
  size_t skip = Size < 2 ? Size : 2;
  TDecodeSpanSource src(Data + skip, Size - skip);
  return inflate_.Decode(src, Sink);
}

TInflateBlock TCabFolderDecoder::LastBlock() const {
  return type_ == kCabCompMszip ? inflate_.LastBlock() : TInflateBlock::None;
}

const char* TCabFolderDecoder::Detail() const {
  if (type_ == kCabCompLzx) return lzx_->Detail();
  return type_ == kCabCompMszip ? inflate_.Detail() : "";
}
