#include "kvx/KVXFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "kvx/BFStream.h"
#include "kvx/Cipher.h"
#include "kvx/Gather.h"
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

// Copies Length bytes at In's Offset to Out's position (Out ends after
// them). Without a cipher the kernel copies where it can; with one, the
// bytes pass through one copy buffer and Cipher, whose chunk boundaries
// follow the section alone (TSectionCipher), whatever buffer size
// AllocCopyBuffer obtains. A short read of the database file means a
// damaged file; other failures carry the OS's reason.
void CopySection(TFileStream& In, int64_t Offset, const std::string& InName, TFileStream& Out,
                 const std::string& OutName, int64_t Length, TSectionCipher* Cipher,
                 bool InIsDatabase) {
  if (Length <= 0) return;
  if (!Cipher) {
    int64_t at = Out.Seek(0, soCurrent);
    ClearOsError();
    if (In.CopyRangeTo(Offset, Out, at, Length) != Length) {
      int code = LastOsError();
      if (code == 0 && InIsDatabase) NotValid(InName);
      RaiseFileError(code, OutName, msgCannotExtend);
    }
    Out.Seek(at + Length, soBeginning);
    return;
  }
  std::unique_ptr<uint8_t[]> buf;
  int size = AllocCopyBuffer(buf, Length);
  for (int64_t done = 0; done < Length;) {
    int64_t n = std::min<int64_t>(Length - done, size);
    ClearOsError();
    if (In.ReadAt(Offset + done, buf.get(), n) != n) {
      if (InIsDatabase) NotValid(InName);
      RaiseFileError(LastOsError(), InName, msgCannotCopy);
    }
    Cipher->Process(buf.get(), size_t(n));
    WriteExact(Out, buf.get(), n, OutName);
    done += n;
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

TReadInfo ReadDatabaseFile(const std::string& FileName, std::string& DataWork,
                           std::string& IndexWork, TPassword& Password,
                           const TAskPassword& AskPassword, bool Defer) {
  TReadInfo info;
  info.Stamp = StampOf(FileName);
  int32_t attr = rtl::FileGetAttr(FileName);
  info.ReadOnlyAttr = attr != -1 && (attr & rtl::faReadOnly) != 0;

  auto in = OpenFileStream(FileName, fmOpenRead | fmShareDenyWrite, msgFileNotFound);
  info.HasIdentity = in->Identity(info.Identity);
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
  info.DataOffset = h + 4;
  info.DataLength = d;
  info.IndexOffset = h + 12 + d;
  info.IndexLength = i;

  if (Defer && !key) {
    info.Source = std::move(in);
    return info;
  }
  if (DataWork.empty()) {
    DataWork = MakeWorkFileName("KVX");
    if (DataWork.empty()) Raise<EKVXFileError>(msgNoTempFile);
    IndexWork = IndexWorkFileName(DataWork);
  }
  auto copy = [&](const std::string& Work, int64_t Offset, int64_t Length) {
    auto out = OpenFileStream(Work, fmCreate, msgNoTempFile);
    std::optional<TSectionCipher> cipher;
    if (key) cipher.emplace(*key, Length);
    CopySection(*in, Offset, FileName, *out, Work, Length, cipher ? &*cipher : nullptr, true);
  };
  // The copies may be a protected database's deciphered contents: the
  // index working file is made private first, as the data working file was
  // (rtl::MakeWorkFile). A stale file of its name goes first.
  if (rtl::FileExists(IndexWork)) rtl::RemoveFile(IndexWork);
  if (!rtl::CreatePrivateFile(IndexWork)) RaiseFileError(LastOsError(), IndexWork, msgNoTempFile);
  copy(DataWork, info.DataOffset, d);
  copy(IndexWork, info.IndexOffset, i);
  TFileIdentity after;
  if (!in->Identity(after) || !(after == info.Identity)) info.HasIdentity = false;
  return info;
}

namespace {

int64_t SectionLength(const TSectionSource& S) {
  if (!S.Runs) return S.Length;
  int64_t n = 0;
  for (const TRun& r : *S.Runs) n += r.Size;
  return n;
}

}  // namespace

TSectionLayout WriteDatabaseFile(const std::string& Target, const TSectionSource& Data,
                                 const TSectionSource& Index, const TPassword& Password) {
  std::string temp = MakeWorkFileName("KVD", rtl::ExtractFilePath(Target));
  if (temp.empty()) Raise<EKVXFileError>(msgNoTempFile);
  try {
    const int64_t dataLength = SectionLength(Data);
    // The spare byte keeps D from spelling the password block's signature.
    bool spare = Password.empty() && dataLength == kAmbiguousDataLength;
    int64_t d = dataLength + (spare ? 1 : 0);
    if (d > INT32_MAX || Index.Length > INT32_MAX || Index.Length < 4)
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
      auto section = [&](const TSectionSource& S, int64_t CipherLength) {
        std::optional<TSectionCipher> cipher;
        if (key) cipher.emplace(*key, CipherLength);
        if (S.Runs) {
          GatherRuns(S, Target, *out, temp, cipher ? &*cipher : nullptr);
        } else {
          CopySection(S.File, S.Offset, Target, *out, temp, S.Length, cipher ? &*cipher : nullptr,
                      false);
        }
      };
      section(Data, d);
      if (spare) WriteExact(*out, "", 1, temp);
      WriteExact(*out, kSigKIX, 4, temp);
      rtl::PutU32(word, uint32_t(Index.Length));
      WriteExact(*out, word, 4, temp);
      section(Index, Index.Length);
      try {
        out->Flush();
      } catch (const EStreamError&) {
        RaiseFileError(LastOsError(), Target, msgCannotExtend);
      }
    }
    // The work file was made private; the database keeps the access it had.
    rtl::CopyFileAccess(Target, temp);
    // A file another program holds open cannot be replaced on Windows.
    if (!rtl::ReplaceFile(temp, Target)) RaiseFileError(LastOsError(), Target, msgFileInUse);
    const int64_t h = Password.empty() ? 4 : 4 + kPasswordBlockSize;
    return {h + 4, d, h + 12 + d, Index.Length};
  } catch (...) {
    rtl::RemoveFile(temp);
    throw;
  }
}

}  // namespace kvx
