// Gathering runs of a file into a section in a given order.
#include "kvx/Gather.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kvx/KVXErrors.h"
#include "tests/common/TestUtil.h"

namespace {

using kvx::TRun;

// Every run is copied in order, whether the runs continue one another
// (read as they come) or are scattered (two sweeps through buckets, here
// forced small): runs larger than a bucket, empty runs, the same bytes
// twice; ciphered output equals ciphering the plain concatenation.
TEST(Gather, RunsArriveInOrderOnEveryPath) {
  vortest::ScratchDir dir;
  std::mt19937 rng(7);
  std::string source(300000, '\0');
  for (char& c : source) c = char(rng());
  TFileStream in(dir / "in.bin", fmCreate);
  ASSERT_EQ(in.Write(("HEAD" + source).data(), int64_t(source.size()) + 4),
            int64_t(source.size()) + 4);
  kvx::TCipherKey key = kvx::PasswordKey("secret");

  struct Case {
    const char* name;
    int64_t bucket;
    bool cipher;
    std::vector<TRun> runs;
  } cases[] = {
      {"continued", 4096, false, {}},
      {"scattered", 4096, false, {}},
      {"scattered, ciphered", 8192, true, {}},
      {"large runs", 4096, false, {{0, 50000}, {250000, 49999}, {100000, 9000}, {5, 0}, {0, 17}}},
  };
  for (int64_t at = 0; at + 100 <= 200000; at += 100) cases[0].runs.push_back({int32_t(at), 100});
  for (int i = 0; i < 3000; ++i) {
    int32_t size = int32_t(rng() % 300);
    int32_t at = int32_t(rng() % (source.size() - size_t(size)));
    cases[1].runs.push_back({at, size});
    cases[2].runs.push_back({at, size});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expect;
    for (const TRun& r : c.runs) expect += source.substr(size_t(r.Offset), size_t(r.Size));
    std::optional<kvx::TSectionCipher> cipher;
    if (c.cipher) {
      cipher.emplace(key, int64_t(expect.size()));
      kvx::TSectionCipher plain(key, int64_t(expect.size()));
      plain.Process(reinterpret_cast<uint8_t*>(expect.data()), expect.size());
    }
    TFileStream out(dir / "out.bin", fmCreate);
    ASSERT_EQ(out.Write("xy", 2), 2);
    kvx::TSectionSource src{in, 4, int64_t(source.size()), &c.runs};
    kvx::GatherRuns(src, "in", out, "out", cipher ? &*cipher : nullptr, c.bucket);
    EXPECT_EQ(out.Position(), int64_t(expect.size()) + 2);
    std::string got(expect.size(), '\0');
    ASSERT_EQ(out.ReadAt(2, got.data(), int64_t(got.size())), int64_t(got.size()));
    EXPECT_TRUE(got == expect);
  }
  // A run outside the source is refused.
  std::vector<TRun> bad = {{0, 10}, {int32_t(source.size()) - 5, 6}};
  TFileStream out(dir / "bad.bin", fmCreate);
  kvx::TSectionSource src{in, 4, int64_t(source.size()), &bad};
  EXPECT_THROW(kvx::GatherRuns(src, "in", out, "out", nullptr, 4096), EKVXFileError);
}

}  // namespace
