// vorcli kvx: output formats, read-only behaviour, rescue commands.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rtl/FileSys.h"
#include "rtl/Paths.h"
#include "tests/cli/KvxFile.h"
#include "tests/common/TestUtil.h"

namespace {

using vortest::RawEntry;
using vortest::RawKvx;
using vortest::RunCli;

// Two hex digits make one byte, so "4b56" gives 0x4b 0x56. The loop needs a full pair, so an odd
// last digit is dropped, and std::stoi throws on a pair that does not start with a hex digit.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// A file protected with the password "pw": one item "k" = "secret".
const char kProtectedHex[] =
    "4b5658004b505700d821809f681a40a6e379b50d0463efae20bdd122060000005708aa7856824b4958001200"
    "0000256dc90a58d6a9b2f62564e5dde490b29817";
// Three compressed values: "c" = "abcabcabc" (a copy item), "b" = "xyz"
// (a stored block), "a" = 32 times "A" (a run item).
const char kCompressedHex[] =
    "4b565800190000000800401000616263003304008078797a0700408000000010414b4958002e000000030000"
    "006300000000000a0000000200000062000a00000006000000020000006100100000000900000002000000";

// The length is passed along with the pointer, so zero bytes inside the value reach the file.
// Database images are full of them.
void Write(const std::string& path, const std::string& bytes) {
  vortest::WriteBytes(path, bytes.data(), bytes.size());
}

// Puts "kvx" before the arguments and returns the exit code. A null out or err is replaced by a
// local string, so a caller may ignore either stream. The input argument is the path of a file
// whose bytes become standard input, not the text itself.
int Kvx(const std::vector<std::string>& args, std::string* out = nullptr,
        std::string* err = nullptr, const std::string& input = "") {
  std::vector<std::string> all{"kvx"};
  all.insert(all.end(), args.begin(), args.end());
  std::string o, e;
  int rc = RunCli(all, out ? out : &o, err ? err : &e, input);
  return rc;
}

}  // namespace

// The 12 data bytes hold "C:\b" with its zero at 0 to 4, '2' at 5, '1' at 6 and "C:\a" with its
// zero at 7 to 11. Flag 1 marks an admin item. The literal is split after the zero because "\021"
// would be read as one octal escape.
TEST(CliKvx, DumpListsAdminThenDataInKeyOrder) {
  vortest::ScratchDir dir;
  std::string db = dir / "d.KVX";
  // Written out of order on purpose: the reader sorts.
  Write(db,
        RawKvx(std::string("C:\\b\0"
                           "21"
                           "C:\\a\0",
                           12),
               {{"b", 0, 5, 1}, {"a", 7, 5, 1}, {"C:\\x\\one", 5, 1, 0}, {"C:\\x\\two", 6, 1, 0}}));
  std::string out, err;
  ASSERT_EQ(Kvx({"dump", db}, &out, &err), 0) << err;
  EXPECT_EQ(out,
            "admin\ta\t7\t5\t1\n"
            "admin\tb\t0\t5\t1\n"
            "data\tC:\\x\\one\t5\t1\t0\n"
            "data\tC:\\x\\two\t6\t1\t0\n");
  // Keys are found whatever their case: c:\X\TWO reaches the entry at offset 6, size 1, which is
  // the byte '1'. The value comes out bare, with no line end added.
  ASSERT_EQ(Kvx({"get", db, "c:\\X\\TWO"}, &out, &err), 0) << err;
  EXPECT_EQ(out, "1");
  // The admin value is stored as 5 bytes with a closing zero. The admin command prints it as a
  // line, without the zero and with a line end, where get writes the raw bytes.
  ASSERT_EQ(Kvx({"admin", db, "A"}, &out, &err), 0) << err;
  EXPECT_EQ(out, "C:\\a\n");
  // An unknown key is a failure with exit code 1, not an empty value, and the message repeats the
  // key as it was typed.
  EXPECT_EQ(Kvx({"get", db, "C:\\x\\three"}, &out, &err), 1);
  EXPECT_NE(err.find("The key 'C:\\x\\three' does not exist"), std::string::npos) << err;
  EXPECT_EQ(Kvx({"admin", db, "zz"}, &out, &err), 1);
  EXPECT_NE(err.find("The key 'zz' does not exist"), std::string::npos) << err;

  // Admin items only.
  std::string adminOnly = dir / "a.KVX";
  // With no data items at all, dump and check must still work: the one entry covers the whole
  // 5-byte data section.
  Write(adminOnly, RawKvx(std::string("C:\\x\0", 5), {{"x", 0, 5, 1}}));
  ASSERT_EQ(Kvx({"dump", adminOnly}, &out, &err), 0) << err;
  EXPECT_EQ(out, "admin\tx\t0\t5\t1\n");
  ASSERT_EQ(Kvx({"check", adminOnly}, &out, &err), 0) << out << err;
  EXPECT_NE(out.find("ok\ndata items\t0\nadmin items\t1\n"), std::string::npos) << out;
}

// Pack is in this list although it rewrites files: it too must refuse a missing database instead
// of creating an empty one.
TEST(CliKvx, ReadCommandsRefuseAMissingFileAndWriteNothing) {
  vortest::ScratchDir dir;
  std::string missing = dir / "none.KVX";
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"dump", missing},
                                             {"get", missing, "k"},
                                             {"admin", missing, "k"},
                                             {"check", missing},
                                             {"pack", missing}}) {
    std::string out, err;
    EXPECT_EQ(Kvx(args, &out, &err), 1) << args[0];
    // The message gives the full path, so the expected text has to go through ExpandFileName
    // first.
    EXPECT_NE(err.find("Could not find the file " + rtl::ExpandFileName(missing)),
              std::string::npos)
        << args[0] << ": " << err;
    EXPECT_FALSE(rtl::FileExists(missing)) << args[0];
  }

  std::string db = dir / "d.KVX";
  // Key "k" is the byte 'v' at offset 0. The admin item "n" is the two bytes after it, 'k' and its
  // closing zero.
  Write(db, RawKvx(std::string("vk\0", 3), {{"k", 0, 1, 0}, {"n", 1, 2, 1}}));
  TFileTime before = 0, after = 0;
  int64_t size = 0;
  // The stamp is taken once, before the first command, and compared after each one, so args[0]
  // names the command that changed the file.
  ASSERT_TRUE(rtl::FileStamp(db, before, size));
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"dump", db}, {"get", db, "k"}, {"admin", db, "n"}, {"check", db}}) {
    EXPECT_EQ(Kvx(args), 0) << args[0];
    ASSERT_TRUE(rtl::FileStamp(db, after, size));
    EXPECT_EQ(before, after) << args[0];
  }
  // Even a read-only file can be read.
  ASSERT_TRUE(rtl::FileSetAttr(db, rtl::faReadOnly));
  std::string out;
  EXPECT_EQ(Kvx({"get", db, "k"}, &out), 0);
  EXPECT_EQ(out, "v");
  // Clears the attribute again, since Windows refuses to delete a read-only file.
  rtl::FileSetAttr(db, 0);
}

// The text repeats every 17 lines, which gives the compressor long matches, and ends in the bytes
// 0, 1 and 0xff, so a value cut at a zero or handled as text would not read back equal.
TEST(CliKvx, PutAddsAndChangesAndCompressedValuesReadBackIdentical) {
  vortest::ScratchDir dir;
  std::string db = dir / "new.KVX", value = dir / "value.bin";
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 17) + " of a description\r\n";
  text += std::string("\0\x01\xff", 3);
  Write(value, text);
  std::string out, err;
  ASSERT_EQ(Kvx({"put", db, "C:\\dir\\file.txt", value, "--compress"}, &out, &err), 0) << err;
  // The value "-" means standard input, here fed from the same file, so both keys hold the same
  // bytes, one compressed and one not.
  ASSERT_EQ(Kvx({"put", db, "plain", "-"}, &out, &err, value), 0) << err;
  ASSERT_EQ(Kvx({"dump", db}, &out, &err), 0) << err;
  // Picks the last field of the first dump line: from just before its line end, back to the
  // nearest tab. The first line is the compressed item because "C:\dir\file.txt" sorts before
  // "plain".
  size_t tab = out.rfind('\t', out.find('\n') - 1);
  EXPECT_EQ(out.substr(tab, 3), "\t2\n") << out;  // flags: compressed
  EXPECT_EQ(Kvx({"get", db, "C:\\DIR\\FILE.TXT"}, &out, &err), 0) << err;
  EXPECT_EQ(out, text);
  EXPECT_EQ(Kvx({"get", db, "plain"}, &out, &err), 0) << err;
  EXPECT_EQ(out, text);
  // Changing the value in place.
  Write(value, "short");
  ASSERT_EQ(Kvx({"put", db, "plain", value}, &out, &err), 0) << err;
  EXPECT_EQ(Kvx({"get", db, "plain"}, &out, &err), 0);
  EXPECT_EQ(out, "short");
  // Two raw copies of the text would reach this bound before any header or index is counted, so
  // the file has to stay below it through compression.
  EXPECT_LT(vortest::ReadBytes(db).size(), text.size() * 2);
}

// A longer value does not fit where the old one was, so the second put leaves the old bytes
// behind. "first value" is 11 bytes and "a longer second value" 21: check counts 32 data bytes
// with 11 unreferenced, and after pack 21 with 0.
TEST(CliKvx, CheckAndPack) {
  vortest::ScratchDir dir;
  std::string db = dir / "d.KVX", value = dir / "v";
  Write(value, "first value");
  ASSERT_EQ(Kvx({"put", db, "k", value}), 0);
  Write(value, "a longer second value");
  ASSERT_EQ(Kvx({"put", db, "k", value}), 0);
  std::string out, err;
  ASSERT_EQ(Kvx({"check", db}, &out, &err), 0) << out << err;
  EXPECT_EQ(out,
            "ok\ndata items\t1\nadmin items\t0\ndata bytes\t32\nunreferenced bytes\t11\n"
            "password\tno\ncase-sensitive\tno\n");
  ASSERT_EQ(Kvx({"pack", db}, &out, &err), 0) << err;
  ASSERT_EQ(Kvx({"check", db}, &out, &err), 0) << out << err;
  EXPECT_NE(out.find("data bytes\t21\nunreferenced bytes\t0\n"), std::string::npos) << out;
  // Pack moves the value to a new place in the data section, so it is read back through the index
  // once more.
  EXPECT_EQ(Kvx({"get", db, "k"}, &out), 0);
  EXPECT_EQ(out, "a longer second value");
}

// Entries are numbered from 1 in index order, admin and data items together: the third and fourth
// entries of the first case are the first two data items. The index must run in descending key
// order, so in a, c, b it is 'c' after 'a' that is reported, while 'b' after 'c' is in order.
TEST(CliKvx, CheckReportsWhatIsWrong) {
  vortest::ScratchDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> expected;  // each must appear in the output
  } cases[] = {
      {"duplicates and overlap",
       RawKvx("12", {{"x", 0, 1, 1}, {"X", 0, 1, 1}, {"ABC", 0, 1, 0}, {"abc", 1, 1, 0}}),
       {"admin entry 2 'X': same key as admin entry 1 'x'",
        "data entry 4 'abc': same key as data entry 3 'ABC'",
        "admin entry 2 'X': value overlaps that of admin entry 1 'x'"}},
      {"order",
       RawKvx("123", {{"a", 0, 1, 0}, {"c", 1, 1, 0}, {"b", 2, 1, 0}}),
       {"data entry 2 'c': data entries out of descending key order"}},
      {"flags", RawKvx("1", {{"a", 0, 1, 8}}), {"data entry 1 'a': unknown flag bits 8"}},
      {"long key",
       RawKvx("1", {{std::string(300, 'L'), 0, 1, 0}}),
       {"key without a terminator within 256 bytes"}},
      // A copy item reaching before the start of the output.
      {"damaged value",
       RawKvx(std::string("\x05\0\x40\x80\0\0\x13", 7), {{"z", 0, 7, 2}}),
       {"data entry 1 'z': The compressed value is damaged"}},
  };
  for (const Case& c : cases) {
    std::string db = dir / (std::string(c.name) + ".KVX");
    Write(db, c.bytes);
    std::string out, err;
    // A database that opens but has faults is reported on standard output with exit code 1. The
    // expected texts are searched for, not compared whole, as one image can give further findings.
    EXPECT_EQ(Kvx({"check", db}, &out, &err), 1) << c.name;
    for (const std::string& e : c.expected)
      EXPECT_NE(out.find(e), std::string::npos) << c.name << ":\n" << out << err;
  }
  // Not a database at all: the component's own message.
  std::string bad = dir / "bad.KVX";
  // The fourth byte is 'a' where a database has a zero after "KVX". The file cannot be opened at
  // all, so the message is on standard error, not in the report.
  Write(bad, "KVXa and more bytes");
  std::string out, err;
  EXPECT_EQ(Kvx({"check", bad}, &out, &err), 1);
  EXPECT_NE(err.find("is not a valid KVX file"), std::string::npos) << err;
}

// Both spellings, "--password pw" and "--password=pw", are accepted. Without the option the read
// fails with exit code 1.
TEST(CliKvx, PasswordOpensProtectedFiles) {
  vortest::ScratchDir dir;
  std::string db = dir / "p.KVX";
  Write(db, FromHex(kProtectedHex));
  std::string out, err;
  EXPECT_EQ(Kvx({"get", db, "k"}, &out, &err), 1);
  EXPECT_NE(err.find("The password you have provided is invalid"), std::string::npos) << err;
  ASSERT_EQ(Kvx({"get", db, "k", "--password", "pw"}, &out, &err), 0) << err;
  EXPECT_EQ(out, "secret");
  ASSERT_EQ(Kvx({"check", db, "--password=pw"}, &out, &err), 0) << err;
  EXPECT_NE(out.find("password\tyes\n"), std::string::npos) << out;
  std::string value = dir / "value";
  // The value is the 64 bytes of a protected database, zero bytes included, sent through standard
  // input. It lands behind the 6 bytes of "secret", hence offset 6 and size 64 in the dump.
  Write(value, FromHex(kProtectedHex));
  ASSERT_EQ(Kvx({"put", db, "k2", "-", "--password", "pw"}, &out, &err, value), 0) << err;
  ASSERT_EQ(Kvx({"dump", db, "--password", "pw"}, &out, &err), 0) << err;
  EXPECT_EQ(out, "data\tk\t0\t6\t0\ndata\tk2\t6\t64\t0\n");
  // A wrong password must still be refused after the put, which shows that the rewritten file kept
  // its protection.
  EXPECT_EQ(Kvx({"dump", db, "--password", "nope"}, &out, &err), 1);
}

// The size column of a dump is the stored size, not the expanded one: "a" keeps 32 characters in 9
// bytes, while "b" needs 6 bytes for 3 characters. The three stored sizes, 10, 6 and 9, fill the
// data section without gaps.
TEST(CliKvx, CompressedValuesFromAnotherWriterExpand) {
  vortest::ScratchDir dir;
  std::string db = dir / "c.KVX";
  Write(db, FromHex(kCompressedHex));
  std::string out, err;
  ASSERT_EQ(Kvx({"dump", db}, &out, &err), 0) << err;
  EXPECT_EQ(out, "data\ta\t16\t9\t2\ndata\tb\t10\t6\t2\ndata\tc\t0\t10\t2\n");
  struct {
    const char* key;
    std::string value;
  } cases[] = {{"a", std::string(32, 'A')}, {"b", "xyz"}, {"c", "abcabcabc"}};
  for (const auto& c : cases) {
    ASSERT_EQ(Kvx({"get", db, c.key}, &out, &err), 0) << err;
    EXPECT_EQ(out, c.value) << c.key;
  }
}

// Wrong arguments give exit code 2, a failing command 1. Here: no command, no database, an unknown
// command, a missing key, an extra name, a put without key and value, and an unknown option.
TEST(CliKvx, UsageErrors) {
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{},
                                             {"dump"},
                                             {"frob", "x"},
                                             {"get", "x"},
                                             {"dump", "x", "y"},
                                             {"put", "x"},
                                             {"dump", "x", "--nope"}}) {
    std::string out, err;
    // The message must not touch args[0] for the first case, whose list is empty.
    EXPECT_EQ(Kvx(args, &out, &err), 2) << (args.empty() ? "" : args[0]) << err;
  }
}

// --password never leads to a database written in clear: refused for a
// database that does not exist or is not protected, which stay as they were.
TEST(CliKvx, PasswordRefusedUnlessTheDatabaseIsProtected) {
  vortest::ScratchDir dir;
  const std::string plain = dir / "plain.KVX", value = dir / "v";
  Write(value, "v");
  ASSERT_EQ(Kvx({"put", plain, "k", value}), 0);
  // Kept so that the refused put on the existing database can be shown to have changed no byte.
  const std::string before = vortest::ReadText(plain);
  struct Case {
    std::vector<std::string> args;
    std::string why;
  } cases[] = {
      {{"put", dir / "new", "k", value, "--password", "pw"},
       "new.KVX: no such database; --password opens a protected database, it cannot create one"},
      {{"put", plain, "k2", value, "--password", "pw"},
       "plain.KVX: the database is not protected; --password refused"},
      {{"check", dir / "plain", "--password", "pw"},
       "plain.KVX: the database is not protected; --password refused"},
      {{"dump", plain, "--password", "pw"},
       "plain.KVX: the database is not protected; --password refused"},
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(Kvx(c.args, &out, &err), 1) << c.args[0];
    // rfind with position 0 can match just at the start, so this tests the prefix of the message.
    EXPECT_EQ(err.rfind("vorcli: ", 0), 0u) << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
  }
  // The refusal has to come before the put creates its file, and the path has the extension that
  // put would have added.
  EXPECT_FALSE(rtl::FileExists(dir / "new.KVX"));
  EXPECT_EQ(vortest::ReadText(plain), before);
}

// Every kvx command takes the database name with or without ".KVX".
TEST(CliKvx, NamesWithOrWithoutExtension) {
  vortest::ScratchDir dir;
  const std::string value = dir / "v";
  Write(value, "v");
  // Put adds ".KVX" to a bare name when it creates the database, and the loop then reaches that
  // same file under both names.
  ASSERT_EQ(Kvx({"put", dir / "d", "k", value}), 0);
  ASSERT_TRUE(rtl::FileExists(dir / "d.KVX"));
  for (const std::string& name : {dir / "d", dir / "d.KVX"}) {
    std::string out, err;
    EXPECT_EQ(Kvx({"check", name}, &out, &err), 0) << name << err;
    EXPECT_EQ(out.rfind("ok\n", 0), 0u) << out;
    EXPECT_EQ(Kvx({"get", name, "k"}, &out, &err), 0) << name << err;
    EXPECT_EQ(out, "v");
    EXPECT_EQ(Kvx({"pack", name}, &out, &err), 0) << name << err;
  }
  // A database named in lower case is found from its bare name too.
  if (!rtl::kWindows) {
    ASSERT_EQ(Kvx({"put", dir / "low.kvx", "k", value}), 0);
    std::string out, err;
    EXPECT_EQ(Kvx({"get", dir / "low", "k"}, &out, &err), 0) << err;
    EXPECT_EQ(out, "v");
    EXPECT_FALSE(rtl::FileExists(dir / "low.KVX"));
  }
}
