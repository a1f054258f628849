#include "decode/Mszip.h"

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
