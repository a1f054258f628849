#include "kvx/KVXFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "kvx/BFStream.h"
#include "kvx/Cipher.h"
#include "kvx/KVXErrors.h"
#include "rtl/Coding.h"
#include "rtl/FileSys.h"
#include "rtl/Paths.h"

namespace kvx {

const char kSigKVX[4] = {'K', 'V', 'X', 0};
const char kSigKPW[4] = {'K', 'P', 'W', 0};
const char kSigKIX[4] = {'K', 'I', 'X', 0};

namespace {

[[noreturn]] void NotValid(const std::string& FileName) {
  Raise<EKVXFileError>(msgNotValidKVX, FileName);
}

// Reads Count bytes or reports the file as not valid: the lengths were
// checked against the file's size, so a short read means a damaged file.
void ReadExact(TStream& In, void* Buffer, int64_t Count, const std::string& FileName) {
  if (In.Read(Buffer, Count) != Count) NotValid(FileName);
}

void WriteExact(TStream& Out, const void* Buffer, int64_t Count, const std::string& FileName) {
  if (Count <= 0) return;
  ClearOsError();
  if (Out.Write(Buffer, Count) != Count) RaiseFileError(LastOsError(), FileName, msgCannotExtend);
}

// Copies Length bytes from In's position to Out's, through one copy buffer,
// passing every byte through Cipher when there is one. Chunk boundaries of
// the cipher follow the section alone (TSectionCipher), whatever buffer
// size AllocCopyBuffer obtains.
void CopySection(TStream& In, const std::string& InName, TStream& Out, const std::string& OutName,
                 int64_t Length, TSectionCipher* Cipher, bool InIsDatabase) {
  if (Length <= 0) return;
  std::unique_ptr<uint8_t[]> buf;
  int size = AllocCopyBuffer(buf, Length);
  for (int64_t left = Length; left > 0;) {
    int64_t n = std::min<int64_t>(left, size);
    if (InIsDatabase) {
      ReadExact(In, buf.get(), n, InName);
    } else if (ClearOsError(), In.Read(buf.get(), n) != n) {
      RaiseFileError(LastOsError(), InName, msgCannotCopy);
    }
    if (Cipher) Cipher->Process(buf.get(), size_t(n));
    WriteExact(Out, buf.get(), n, OutName);
    left -= n;
  }
}

}  // namespace

TFileStampInfo StampOf(const std::string& FileName) {
  TFileStampInfo s;
  s.Exists = rtl::FileStamp(FileName, s.LastWrite, s.Size);
  if (!s.Exists) s = TFileStampInfo();
  return s;
}

void CreateEmptyDatabase(const std::string& FileName) {
  uint8_t bytes[21] = {'K', 'V', 'X', 0, 0, 0, 0, 0, 'K', 'I', 'X', 0, 5, 0, 0, 0, 0, 0, 0, 0, 0};
  auto f = OpenFileStream(FileName, fmCreate, msgFileNotFound);
  try {
    WriteExact(*f, bytes, sizeof bytes, FileName);
  } catch (...) {
    f.reset();
    rtl::RemoveFile(FileName);
    throw;
  }
}

TReadInfo ReadDatabaseFile(const std::string& FileName, const std::string& DataWork,
                           const std::string& IndexWork, TPassword& Password,
                           const TAskPassword& AskPassword) {
  TReadInfo info;
  info.Stamp = StampOf(FileName);
  int32_t attr = rtl::FileGetAttr(FileName);
  info.ReadOnlyAttr = attr != -1 && (attr & rtl::faReadOnly) != 0;

  auto in = OpenFileStream(FileName, fmOpenRead | fmShareDenyWrite, msgFileNotFound);
  int64_t fileSize = in->Seek(0, soEnd);
  in->Seek(0, soBeginning);

  uint8_t head[kSignatureSize];
  ReadExact(*in, head, 4, FileName);
  if (std::memcmp(head, kSigKVX, 4) != 0) NotValid(FileName);

  std::optional<TCipherKey> key;
  int64_t h = 4;
  ReadExact(*in, head, 4, FileName);
  if (std::memcmp(head, kSigKPW, 4) == 0) {
    TSha1Digest stored;
    ReadExact(*in, stored.data(), kCheckValueSize, FileName);
    if (Password.empty() && AskPassword) AskPassword(Password);
    if (Password.size() > 255) Password.resize(255);
    if (!PasswordMatches(Password, stored)) Raise<EKVXInvalidPW>(msgInvalidPassword);
    key = PasswordKey(Password);
    info.Protected = true;
    h = 4 + kPasswordBlockSize;
    ReadExact(*in, head, 4, FileName);
  }
  int64_t d = int32_t(rtl::GetU32(head));
  // The lengths must fit the file before anything is copied: a lying D or I
  // must not make us fill the temporary folder.
  if (d < 0 || h + 4 + d + 8 > fileSize) NotValid(FileName);
  in->Seek(h + 4 + d, soBeginning);
  uint8_t tail[8];
  ReadExact(*in, tail, 8, FileName);
  if (std::memcmp(tail, kSigKIX, 4) != 0) NotValid(FileName);
  int64_t i = int32_t(rtl::GetU32(tail + 4));
  if (i < 4 || h + 12 + d + i > fileSize) NotValid(FileName);
  info.DataLength = d;
  info.IndexLength = i;

  {
    auto out = OpenFileStream(DataWork, fmCreate, msgNoTempFile);
    in->Seek(h + 4, soBeginning);
    std::optional<TSectionCipher> cipher;
    if (key) cipher.emplace(*key, d);
    CopySection(*in, FileName, *out, DataWork, d, cipher ? &*cipher : nullptr, true);
  }
  {
    auto out = OpenFileStream(IndexWork, fmCreate, msgNoTempFile);
    in->Seek(h + 12 + d, soBeginning);
    std::optional<TSectionCipher> cipher;
    if (key) cipher.emplace(*key, i);
    CopySection(*in, FileName, *out, IndexWork, i, cipher ? &*cipher : nullptr, true);
  }
  return info;
}

void WriteDatabaseFile(const std::string& Target, TStream& Data, int64_t DataLength,
                       const std::string& IndexWork, const TPassword& Password) {
  std::string temp = MakeWorkFileName("KVD", rtl::ExtractFilePath(Target));
  if (temp.empty()) Raise<EKVXFileError>(msgNoTempFile);
  try {
    auto index = OpenFileStream(IndexWork, fmOpenRead, msgFileNotFound);
    int64_t indexLength = index->Seek(0, soEnd);
    index->Seek(0, soBeginning);
    // The spare byte keeps D from spelling the password block's signature.
    bool spare = Password.empty() && DataLength == kAmbiguousDataLength;
    int64_t d = DataLength + (spare ? 1 : 0);
    if (d > INT32_MAX || indexLength > INT32_MAX || indexLength < 4)
      Raise<EKVXFileError>(msgCannotExtend, Target);

    {
      auto out = OpenFileStream(temp, fmCreate, msgNoTempFile);
      uint8_t word[4];
      WriteExact(*out, kSigKVX, 4, temp);
      std::optional<TCipherKey> key;
      if (!Password.empty()) {
        key = PasswordKey(Password);
        TSha1Digest check = PasswordCheckValue(Password);
        WriteExact(*out, kSigKPW, 4, temp);
        WriteExact(*out, check.data(), kCheckValueSize, temp);
      }
      rtl::PutU32(word, uint32_t(d));
      WriteExact(*out, word, 4, temp);
      Data.Seek(0, soBeginning);
      {
        std::optional<TSectionCipher> cipher;
        if (key) cipher.emplace(*key, d);
        CopySection(Data, Target, *out, temp, DataLength, cipher ? &*cipher : nullptr, false);
      }
      if (spare) WriteExact(*out, "", 1, temp);
      WriteExact(*out, kSigKIX, 4, temp);
      rtl::PutU32(word, uint32_t(indexLength));
      WriteExact(*out, word, 4, temp);
      {
        std::optional<TSectionCipher> cipher;
        if (key) cipher.emplace(*key, indexLength);
        CopySection(*index, IndexWork, *out, temp, indexLength, cipher ? &*cipher : nullptr,
                    false);
      }
      try {
        out->Flush();
      } catch (const EStreamError&) {
        RaiseFileError(LastOsError(), Target, msgCannotExtend);
      }
    }
    // A file another program holds open cannot be replaced on Windows.
    if (!rtl::ReplaceFile(temp, Target)) RaiseFileError(LastOsError(), Target, msgFileInUse);
  } catch (...) {
    rtl::RemoveFile(temp);
    throw;
  }
}

}  // namespace kvx
