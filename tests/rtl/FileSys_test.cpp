// File-system services: lookups, working files, atomic replace, times,
// attributes and the injected failures.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "rtl/Fault.h"
#include "rtl/FileSys.h"
#include "rtl/LinkSafe.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "tests/common/TestUtil.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using vortest::ReadText;
using vortest::ScratchDir;
using vortest::WriteText;

namespace {

// Restores the previous fault hook when the test ends, however it ends.
struct HookGuard {
  rtl::FaultHook previous;
  // FailNth installs its hook and returns the one it replaced, so a guard built from its result
  // already has the fault armed. The fault then lasts as long as the guard's block.
  explicit HookGuard(rtl::FaultHook p) : previous(std::move(p)) {}
  ~HookGuard() { rtl::SetFaultHook(previous); }
};

// The system's words for a disk that is full.
std::string DiskFullText() { return rtl::SysErrorMessage(rtl::kWindows ? 112 : 28); }

// Windows proper, not Wine on a POSIX file system (which keeps no creation
// time and, run as root, cannot refuse a write to a read-only file).
bool NativeWindows() {
#ifdef _WIN32
  // Wine's ntdll exports wine_get_version and the one in Windows does not, so the lookup tells
  // them apart at run time.
  HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return !(ntdll && ::GetProcAddress(ntdll, "wine_get_version"));
#else
  return false;
#endif
}

// Lower-case digits are refused on purpose: the number in a working file's name is written in
// capitals.
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Checks the form folder, prefix, four hex digits, ".TMP", where the last two parts make the 8
// extra characters. The file must also exist and be empty, since creating it is what reserves the
// name. The folder has to end in its delimiter, as it is joined to the prefix directly.
void ExpectWorkName(const std::string& Name, const std::string& Folder, const std::string& Prefix) {
  // The length comes first because the substr and index calls below rely on it. A failed ASSERT
  // leaves this helper but not the test that called it.
  ASSERT_EQ(Name.size(), Folder.size() + Prefix.size() + 8) << Name;
  EXPECT_EQ(Name.substr(0, Folder.size() + Prefix.size()), Folder + Prefix);
  std::string tail = Name.substr(Folder.size() + Prefix.size());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(IsHex(tail[size_t(i)])) << Name;
  EXPECT_EQ(tail.substr(4), ".TMP");
  EXPECT_TRUE(rtl::FileExists(Name));
  EXPECT_TRUE(vortest::ReadBytes(Name).empty());
}

TEST(Lookup, WildcardsAndExactNamesIgnoreCaseAndReturnTheStoredName) {
  ScratchDir dir;
  WriteText(dir / "ReadMe.TXT", "hello");
  WriteText(dir / "other.doc", "x");
  ASSERT_TRUE(rtl::CreateFolder(dir / "Sub"));

  struct Case {
    const char* pattern;
    const char* found;  // nullptr: nothing
  };
  // A pattern has to cover the whole name: "readme" without its extension finds nothing, and
  // neither does a name with one character too many. A match reports the spelling on disk, not
  // that of the pattern.
  for (Case c : {Case{"readme.txt", "ReadMe.TXT"}, Case{"ReadMe.TXT", "ReadMe.TXT"},
                 Case{"*.txt", "ReadMe.TXT"}, Case{"READ?E.*", "ReadMe.TXT"},
                 Case{"r*e.t?t", "ReadMe.TXT"}, Case{"sub", "Sub"}, Case{"*.xls", nullptr},
                 Case{"readme", nullptr}, Case{"readme.txt2", nullptr}}) {
    rtl::TSearchRec r;
    bool found = rtl::FindEntry(dir / c.pattern, r);
    EXPECT_EQ(found, c.found != nullptr) << c.pattern;
    // The name is compared just where a match was both expected and made; a mismatch of the two is
    // already reported above.
    if (found && c.found) {
      EXPECT_EQ(r.Name, c.found) << c.pattern;
    }
  }

  rtl::TSearchRec r;
  ASSERT_TRUE(rtl::FindEntry(dir / "readme.txt", r));
  EXPECT_EQ(r.Size, 5);
  EXPECT_TRUE(r.Attr & rtl::faArchive);
  EXPECT_FALSE(r.Attr & rtl::faDirectory);
  EXPECT_NE(r.LastWriteTime, 0);

  std::set<std::string> all;
  // Returning true asks for the next entry. A set is used because the order of entries is not part
  // of the check, and its exact comparison also shows that "." and ".." are not reported.
  EXPECT_TRUE(rtl::ForEachEntry(dir / "*", [&](const rtl::TSearchRec& e) {
    all.insert(e.Name + ((e.Attr & rtl::faDirectory) ? "/" : ""));
    return true;
  }));
  EXPECT_EQ(all, (std::set<std::string>{"ReadMe.TXT", "other.doc", "Sub/"}));

  int visits = 0;
  // The callback returns true at the first entry and false at the second, so the walk must stop at
  // 2 although the folder holds three.
  rtl::ForEachEntry(dir / "*", [&](const rtl::TSearchRec&) { return ++visits < 2; });
  EXPECT_EQ(visits, 2);
  // A folder that does not exist gives false, which sets it apart from a walk that was made.
  EXPECT_FALSE(rtl::ForEachEntry(dir / "missing" + rtl::PathDelim + "*",
                                 [](const rtl::TSearchRec&) { return true; }));
}

TEST(WorkFile, NamedByPrefixAndFourHexDigitsAndCreatedExclusively) {
  ScratchDir dir;
  std::set<std::string> names;
  // The files are left in place, so each call has to find a name that the earlier ones have not
  // taken.
  for (int i = 0; i < 40; ++i) {
    std::string n = rtl::MakeWorkFile("KVT", dir.path());
    ExpectWorkName(n, dir.path(), "KVT");
    EXPECT_TRUE(names.insert(n).second) << "given twice: " << n;
  }

  // Names that exist already are passed over and keep their contents,
  // whichever number the next call would try first.
  std::string last = rtl::MakeWorkFile("KVD", dir.path());
  ExpectWorkName(last, dir.path(), "KVD");
  // Reads the number back from the name: 3 is the length of "KVD", and the four hex digits follow
  // it.
  unsigned n = std::stoul(last.substr(dir.path().size() + 3, 4), nullptr, 16);
  std::set<std::string> taken;
  // Occupies the eight numbers after the last one given, so a generator that counts upwards runs
  // straight into them.
  for (unsigned k = 1; k <= 8; ++k) {
    char hex[8];
    // The mask wraps the number within four digits: after FFFE the third name is 0001, not 10001.
    std::snprintf(hex, sizeof hex, "%04X", (n + k) & 0xFFFF);
    std::string name = dir.path() + "KVD" + hex + ".TMP";
    WriteText(name, "keep");
    taken.insert(name);
  }
  for (int i = 0; i < 3; ++i) {
    std::string fresh = rtl::MakeWorkFile("KVD", dir.path());
    ExpectWorkName(fresh, dir.path(), "KVD");
    EXPECT_EQ(taken.count(fresh), 0u) << fresh;
    EXPECT_NE(fresh, last);
  }
  // The contents prove that the taken files were neither truncated nor replaced on the way to a
  // free name.
  for (const auto& t : taken) EXPECT_EQ(ReadText(t), "keep");

  // Without a folder the temporary folder is used.
  std::string temp = rtl::MakeWorkFile("VRT");
  ExpectWorkName(temp, rtl::TempFolder(), "VRT");
  // This file lies in the shared temporary folder, outside the scratch folder, so the test removes
  // it itself.
  EXPECT_TRUE(rtl::RemoveFile(temp));

  // A refused creation gives no name.
  HookGuard g(rtl::FailNth(rtl::FaultPoint::Create, 1));
  // Just the first creation is made to fail. A second try under another number would succeed and
  // return a name, so the empty result shows that such an error ends the search, unlike a name
  // that is taken.
  EXPECT_EQ(rtl::MakeWorkFile("KVX", dir.path()), "");
  EXPECT_EQ(rtl::LastErrorMessage(), DiskFullText());
}

TEST(Replace, TargetTakesTheSourceContentAtomically) {
  ScratchDir dir;
  std::string src = dir / "new.tmp", dst = dir / "db.kvx";
  WriteText(src, "new contents");
  WriteText(dst, "old");

  {
    // The fault is confined to this block, so the same call can succeed below. The two reads after
    // the block show that a refused replace leaves both files as they were.
    HookGuard g(rtl::FailNth(rtl::FaultPoint::Replace, 1));
    EXPECT_FALSE(rtl::ReplaceFile(src, dst));
    EXPECT_FALSE(rtl::LastErrorMessage().empty());
  }
  EXPECT_EQ(ReadText(src), "new contents");
  EXPECT_EQ(ReadText(dst), "old");

  EXPECT_TRUE(rtl::ReplaceFile(src, dst));
  EXPECT_EQ(ReadText(dst), "new contents");
  // The source is moved, not copied: its name is gone once the target has the contents.
  EXPECT_FALSE(rtl::FileExists(src));

  // A missing source leaves the target alone.
  EXPECT_FALSE(rtl::ReplaceFile(dir / "gone.tmp", dst));
  EXPECT_EQ(ReadText(dst), "new contents");
  // Also when the target did not exist.
  WriteText(src, "first");
  EXPECT_TRUE(rtl::ReplaceFile(src, dir / "fresh.kvx"));
  EXPECT_EQ(ReadText(dir / "fresh.kvx"), "first");
}

TEST(FileOps, RenameCopyRemoveAndFolders) {
  ScratchDir dir;
  WriteText(dir / "a.txt", "A");
  WriteText(dir / "b.txt", "B");
  EXPECT_FALSE(rtl::RenameFile(dir / "a.txt", dir / "b.txt"));  // never over a file
  EXPECT_EQ(ReadText(dir / "b.txt"), "B");
  EXPECT_TRUE(rtl::RenameFile(dir / "a.txt", dir / "c.txt"));
  EXPECT_FALSE(rtl::FileExists(dir / "a.txt"));

  // The last argument says whether an existing target makes the copy fail. With true b.txt keeps
  // "B"; with false, below, it is overwritten.
  EXPECT_FALSE(rtl::CopyFileTo(dir / "c.txt", dir / "b.txt", true));
  EXPECT_EQ(ReadText(dir / "b.txt"), "B");
  EXPECT_TRUE(rtl::CopyFileTo(dir / "c.txt", dir / "b.txt", false));
  EXPECT_EQ(ReadText(dir / "b.txt"), "A");
  EXPECT_TRUE(rtl::CopyFileTo(dir / "c.txt", dir / "d.txt", true));
  EXPECT_EQ(ReadText(dir / "d.txt"), "A");

  // None of the three levels exists yet, so ForceFolders has to create the parents as well.
  std::string deep = dir.path() + "x" + rtl::PathDelim + "y" + rtl::PathDelim + "z";
  EXPECT_TRUE(rtl::ForceFolders(deep));
  EXPECT_TRUE(rtl::DirectoryExists(deep));
  // FileExists answers for files alone; a folder of that name does not count.
  EXPECT_FALSE(rtl::FileExists(deep));
  EXPECT_TRUE(rtl::ForceFolders(deep));  // already there
  EXPECT_TRUE(rtl::RemoveFolder(deep));
  EXPECT_FALSE(rtl::DirectoryExists(deep));

  EXPECT_TRUE(rtl::RemoveFile(dir / "d.txt"));
  EXPECT_FALSE(rtl::RemoveFile(dir / "d.txt"));
  EXPECT_FALSE(rtl::LastErrorMessage().empty());
  // Attributes and age both report a missing file as -1, so callers must test for that before they
  // look at single bits.
  EXPECT_EQ(rtl::FileGetAttr(dir / "d.txt"), -1);
  EXPECT_EQ(rtl::FileAge(dir / "d.txt"), -1);

  // Declared after the scratch folder, the guard is destroyed before it, so the hook is gone by
  // the time the folder object ends.
  HookGuard g(rtl::FailNth(rtl::FaultPoint::Remove, 1));
  EXPECT_FALSE(rtl::RemoveFile(dir / "c.txt"));
  EXPECT_TRUE(rtl::FileExists(dir / "c.txt"));
}

TEST(FileTimes, SetAndGetRoundTripAtFullResolution) {
  ScratchDir dir;
  std::string f = dir / "t.bin";
  WriteText(f, "x");
  // 2021-06-01 12:34:56.1234567 UTC and neighbours, to the 100-ns tick.
  TFileTime write =
      rtl::DateTimeToFileTime(rtl::EncodeDate(2021, 6, 1) + rtl::EncodeTime(12, 34, 56, 123)) +
      4567;
  // The three times differ from one another down to single ticks, so times that were swapped or
  // rounded on the way would show.
  TFileTime access = write + 3600LL * 10000000 + 1;
  TFileTime creation = write - 86400LL * 10000000 - 3;
  // The order is creation, access, write, here and in FileGetTimes. All three have the same type,
  // so the compiler would not notice a mix-up.
  ASSERT_TRUE(rtl::FileSetTimes(f, creation, access, write));
  TFileTime c = 0, a = 0, w = 0;
  ASSERT_TRUE(rtl::FileGetTimes(f, c, a, w));
  EXPECT_EQ(w, write);
  EXPECT_EQ(a, access);
  if (NativeWindows()) {
    EXPECT_EQ(c, creation);
  }  // POSIX keeps no settable one

  TFileTime stamp;
  int64_t size;
  // Gives the write time and the size in one call; the size is the single byte written above.
  ASSERT_TRUE(rtl::FileStamp(f, stamp, size));
  EXPECT_EQ(stamp, write);
  EXPECT_EQ(size, 1);

  // Zero leaves a time as it was.
  ASSERT_TRUE(rtl::FileSetTimes(f, 0, 0, write + 10000000));
  ASSERT_TRUE(rtl::FileGetTimes(f, c, a, w));
  EXPECT_EQ(w, write + 10000000);
  // The access time still has the value set by the first call, although the second passed zero for
  // it.
  EXPECT_EQ(a, access);

  // The file age is the local DOS date-time of the last write.
  TDateTime local = rtl::FileTimeToDateTime(rtl::UtcToLocalFileTime(write + 10000000));
  // The write time now ends in 57 seconds, which DOS time rounds down to 56; the expected value
  // goes through the same rounding. The cast compares the 32 bits as unsigned, since dates from
  // 2044 on set the top bit.
  EXPECT_EQ(uint32_t(rtl::FileAge(f)), rtl::DateTimeToDosDateTime(local));
}

TEST(FileAttributes, ReadOnlyAndFolder) {
  ScratchDir dir;
  std::string f = dir / "ro.txt";
  WriteText(f, "x");
  ASSERT_TRUE(rtl::FileSetAttr(f, rtl::faReadOnly));
  EXPECT_TRUE(rtl::FileGetAttr(f) & rtl::faReadOnly);
  if (NativeWindows()) {
    // Elsewhere the open may succeed in spite of the bit, for example when the tests run as root.
    EXPECT_THROW(TFileStream(f, fmOpenWrite), EFOpenError);
  }
  ASSERT_TRUE(rtl::FileSetAttr(f, 0));
  EXPECT_FALSE(rtl::FileGetAttr(f) & rtl::faReadOnly);
  // The folder's path ends in a delimiter, which is taken off before its attributes are asked for.
  EXPECT_TRUE(rtl::FileGetAttr(rtl::ExcludeTrailingPathDelimiter(dir.path())) & rtl::faDirectory);
}

TEST(FileStream, OpenAndCreateErrorsNameTheFileAndTheReason) {
  ScratchDir dir;
  std::string missing = dir / "missing.bin";
  // The error is caught by hand because its text matters. The reason comes from the system and
  // varies, so the test compares the fixed beginning and asks just that something follows it.
  try {
    TFileStream s(missing, fmOpenRead);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& e) {
    std::string prefix = "Cannot open file \"" + missing + "\". ";
    EXPECT_EQ(e.Message().substr(0, prefix.size()), prefix);
    EXPECT_GT(e.Message().size(), prefix.size());
  }
  std::string nowhere = dir.path() + "no" + rtl::PathDelim + "x.bin";
  try {
    TFileStream s(nowhere, fmCreate);
    FAIL() << "created a file in a missing folder";
  } catch (const EFCreateError& e) {
    std::string prefix = "Cannot create file \"" + nowhere + "\". ";
    EXPECT_EQ(e.Message().substr(0, prefix.size()), prefix);
    EXPECT_GT(e.Message().size(), prefix.size());
  }
  EXPECT_THROW(TFileStream(rtl::ExcludeTrailingPathDelimiter(dir.path()), fmOpenRead),
               EFOpenError);  // a folder is not a file

  HookGuard g(rtl::FailNth(rtl::FaultPoint::Create, 1));
  try {
    TFileStream s(dir / "full.bin", fmCreate);
    FAIL() << "the injected failure did not happen";
  } catch (const EFCreateError& e) {
    // With an injected failure the reason is known, so here the whole message can be compared.
    EXPECT_EQ(e.Message(), "Cannot create file \"" + (dir / "full.bin") + "\". " + DiskFullText());
  }
}

TEST(FileStream, ReadWriteSeekAndSize) {
  ScratchDir dir;
  std::string f = dir / "s.bin";
  {
    TFileStream s(f, fmCreate);
    s.WriteBuffer("0123456789", 10);
    EXPECT_EQ(s.Size(), 10);
    // Three back from the end of 10 bytes is position 7, so the read below gets 3 bytes although
    // it asks for 8.
    EXPECT_EQ(s.Seek(-3, soEnd), 7);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 3);
    EXPECT_EQ(std::string(buf, 3), "789");
    s.SetSize(4);
    EXPECT_EQ(s.Size(), 4);
    // The position was 10, beyond the new end, and has to come back to 4 with the size.
    EXPECT_EQ(s.Position(), 4);
    s.Flush();
  }
  EXPECT_EQ(ReadText(f), "0123");
  {
    TFileStream s(f, fmOpenReadWrite);
    // Overwrites the bytes at 2 and 3 without changing the size, which turns "0123" into "01ab".
    s.SetPosition(2);
    s.WriteBuffer("ab", 2);
    s.SetPosition(0);
    char buf[8];
    // Read returns a short count at the end of a file, while ReadBuffer throws unless it gets
    // everything: 5 bytes are asked for and 4 are there.
    EXPECT_THROW(s.ReadBuffer(buf, 5), EReadError);
  }
  EXPECT_EQ(ReadText(f), "01ab");
  {
    TFileStream s(f, fmCreate);  // truncates
    EXPECT_EQ(s.Size(), 0);
  }
}

TEST(FileStream, ExclusiveShareRefusesAnotherLockingOpen) {
  ScratchDir dir;
  std::string f = dir / "lock.bin";
  WriteText(f, "x");
  {
    TFileStream a(f, fmOpenRead | fmShareDenyWrite);
    TFileStream b(f, fmOpenRead | fmShareDenyWrite);  // readers share
    // Two readers hold the file at this point. Both are closed at the end of the block, which the
    // exclusive open after it needs in order to succeed.
    EXPECT_THROW(TFileStream(f, fmOpenReadWrite | fmShareExclusive), EFOpenError);
  }
  TFileStream x(f, fmOpenReadWrite | fmShareExclusive);
  // The reverse of the case above: one exclusive holder keeps out a reader that would share with
  // other readers.
  EXPECT_THROW(TFileStream(f, fmOpenRead | fmShareDenyWrite), EFOpenError);
}

TEST(Faults, FailNthHitsOnlyTheNthOccurrenceOfItsPoint) {
  ScratchDir dir;
  // The first write passes, the second fails and the third passes again, so the fault fires once
  // and does not stay on.
  HookGuard g(rtl::FailNth(rtl::FaultPoint::Write, 2));
  TFileStream s(dir / "f.bin", fmCreate);
  EXPECT_EQ(s.Write("a", 1), 1);
  s.Flush();  // another point does not count
  try {
    s.WriteBuffer("b", 1);
    FAIL() << "second write succeeded";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Stream write error");
  }
  // The exception's text is a general one; the cause is still to be had from LastErrorMessage.
  EXPECT_EQ(rtl::LastErrorMessage(), DiskFullText());
  EXPECT_EQ(s.Write("c", 1), 1);
  // The size of 2 stands for "a" and "c": the failed write left no byte behind.
  EXPECT_EQ(s.Size(), 2);

  // A hook sees the point and the path, and SetFaultHook hands back the
  // hook it replaces.
  std::string seen;
  // A hook that returns true makes the operation fail. This one fails each flush and notes the
  // path it was given.
  rtl::FaultHook previous = rtl::SetFaultHook([&](rtl::FaultPoint p, const std::string& path) {
    if (p == rtl::FaultPoint::Flush) seen = path;
    return p == rtl::FaultPoint::Flush;
  });
  // The FailNth hook is still installed after its one failure, so there is something to hand back.
  EXPECT_TRUE(previous);
  EXPECT_THROW(s.Flush(), EWriteError);
  EXPECT_EQ(seen, dir / "f.bin");
  // The hook refers to the local variable seen, which is destroyed before the guard restores the
  // earlier hook, so it has to be taken out here. Without a hook no fault is due.
  rtl::SetFaultHook(nullptr);
  EXPECT_FALSE(rtl::FaultDue(rtl::FaultPoint::Flush, seen));
  s.Flush();
}

TEST(Folders, TempExeAndCurrent) {
  std::string temp = rtl::TempFolder();
  ASSERT_FALSE(temp.empty());
  // The delimiter at the end is part of the contract: callers append a file name directly to these
  // folders.
  EXPECT_TRUE(rtl::IsPathDelimiter(temp.back()));
  EXPECT_TRUE(rtl::DirectoryExists(temp));
  std::string exe = rtl::ExeFolder();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(rtl::IsPathDelimiter(exe.back()));
  EXPECT_TRUE(rtl::DirectoryExists(exe));
  EXPECT_TRUE(rtl::DirectoryExists(rtl::CurrentFolder()));
  EXPECT_FALSE(rtl::FixedDrives().empty());
  EXPECT_GT(rtl::DiskFree(temp), 0);
}

// New outputs that no link can redirect: what each kind of entry at the
// name gives, and that a link's target is never opened or changed.
TEST(FileStream, CreateNoFollow) {
  using R = TFileStream::TCreateResult;
  // One row is an entry to put at the name, what the caller claims about it, and what must come
  // back. Each kind of entry appears with both claims, because a wrong claim must not change the
  // result.
  struct Case {
    const char* what;
    const char* before;  // "": nothing; "file", "folder", "link" (to a file elsewhere)
    bool absent;         // what the caller believes
    R result;
    const char* after;  // the name's contents after writing "new" (when created)
  };
  const Case cases[] = {
      {"a free name, known free", "", true, R::Created, "new"},
      {"a free name, not known", "", false, R::Created, "new"},
      {"an existing file is truncated", "file", false, R::Created, "new"},
      {"a file that appeared since the look is truncated too", "file", true, R::Created, "new"},
      {"a folder is no file", "folder", false, R::Failed, nullptr},
      {"a folder seen as free", "folder", true, R::Failed, nullptr},
      {"a link is refused, not followed", "link", false, R::Link, nullptr},
      {"a link that appeared since the look", "link", true, R::Link, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The target lies in a second folder, as it would for a link that leads out of the place being
    // written to.
    vortest::ScratchDir d, elsewhere;
    const std::string name = d / "out.txt", target = elsewhere / "target.txt";
    // This text and the old contents below are longer than "new", so a write without truncation
    // would leave a visible tail.
    vortest::WriteText(target, "outside, longer than new");
    const std::string before = c.before;
    if (before == "file") vortest::WriteText(name, "old contents, longer than new");
    if (before == "folder") {
      ASSERT_TRUE(rtl::CreateFolder(name));
    }
    if (before == "link") {
#ifdef _WIN32
      // Where no link can be made (or Windows calls would not see it as a
      // reparse point, as under Wine) the link rows have nothing to show.
      if (!::CreateSymbolicLinkA(name.c_str(), target.c_str(), 0x2) ||
          rtl::EntryKindNoFollow(name) != rtl::TEntryKind::Link)
        continue;
#else
      ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0);
#endif
    }
    std::unique_ptr<TFileStream> out;
    EXPECT_EQ(TFileStream::CreateNoFollow(name, c.absent, out), c.result);
    // The stream is handed out on success alone; after Failed or Link the pointer must be empty.
    EXPECT_EQ(out != nullptr, c.result == R::Created);
    if (out) {
      EXPECT_EQ(out->Write("new", 3), 3);
      // Closes the file before it is read back by name.
      out.reset();
      EXPECT_EQ(vortest::ReadText(name), c.after ? c.after : "(not created)");
    }
    // Holds for every row, and for the link rows it is the main point: refusing the link must not
    // have touched the file behind it.
    EXPECT_EQ(vortest::ReadText(target), "outside, longer than new");
  }
  // The fault hook fails it as any create.
  vortest::ScratchDir d;
  rtl::FaultHook old = rtl::FailNth(rtl::FaultPoint::Create, 1);
  std::unique_ptr<TFileStream> out;
  EXPECT_EQ(TFileStream::CreateNoFollow(d / "f.txt", true, out), R::Failed);
  // The hook is put back by hand here, so nothing between FailNth and this line may leave the test
  // early.
  rtl::SetFaultHook(old);
  // A failed creation must not leave an empty file at the name.
  EXPECT_FALSE(rtl::FileExists(d / "f.txt"));
}

// Times and the read-only bit set through the open handle stay once the
// file is closed.
TEST(FileStream, TimesAndReadOnlyThroughTheHandle) {
  vortest::ScratchDir d;
  const TFileTime when = rtl::UnixTimeToFileTime(1000000000);  // 2001-09-09 UTC
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly);
    const std::string name = d / (readOnly ? "ro.txt" : "rw.txt");
    std::unique_ptr<TFileStream> out;
    ASSERT_EQ(TFileStream::CreateNoFollow(name, true, out), TFileStream::TCreateResult::Created);
    EXPECT_EQ(out->Write("data", 4), 4);
    // Comes after the write, since a later write would move the time again.
    EXPECT_TRUE(out->SetTimes(0, 0, when));
    // The bit is set while the stream is still open for writing. The result tells whether the
    // handle could do it; if not, the caller has to set the attribute by name once the file is
    // closed.
    const bool byHandle = out->SetReadOnly(readOnly);
    EXPECT_EQ(byHandle, !rtl::kWindows);  // Windows sets attributes by name
    out.reset();
    TFileTime written = 0;
    int64_t size = 0;
    // Read after the close, to show that closing does not stamp a new write time.
    ASSERT_TRUE(rtl::FileStamp(name, written, size));
    EXPECT_EQ(written, when);
    EXPECT_EQ(size, 4);
    if (byHandle) {
      EXPECT_EQ((rtl::FileGetAttr(name) & rtl::faReadOnly) != 0, readOnly);
    }
    rtl::FileSetAttr(name, 0);
  }
}

}  // namespace
