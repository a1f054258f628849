#include "kvx/ValueCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

TMemoryStream Value(size_t n, char fill) {
  TMemoryStream s;
  std::string v(n, fill);
  if (n) s.WriteBuffer(v.data(), int64_t(n));
  s.SetPosition(int64_t(n / 2));
  return s;
}

std::string Fetched(TCacheList& c, const std::string& key) {
  int i = c.IndexOf(key);
  if (i < 0) return "<miss>";
  TMemoryStream out;
  c.Fetch(out, i);
  return std::string(reinterpret_cast<const char*>(out.Memory()), size_t(out.Size()));
}

TEST(CacheList, EvictsLeastRecentlyUsedFirst) {
  TCacheList c;
  c.SetLimit(30);
  for (const char* k : {"A", "B", "C"}) {
    TMemoryStream v = Value(10, k[0]);
    c.Store(v, k);
    EXPECT_EQ(v.Position(), 0);
  }
  EXPECT_EQ(c.Bytes(), 30);
  EXPECT_EQ(Fetched(c, "A"), std::string(10, 'A'));  // A is now the newest
  TMemoryStream d = Value(10, 'D');
  c.Store(d, "D");
  EXPECT_EQ(c.IndexOf("B"), -1);
  EXPECT_EQ(c.Evictions(), 1);
  TMemoryStream e = Value(20, 'E');
  c.Store(e, "E");  // needs two: C, then A
  EXPECT_EQ(c.IndexOf("C"), -1);
  EXPECT_EQ(c.IndexOf("A"), -1);
  EXPECT_NE(c.IndexOf("D"), -1);
  EXPECT_EQ(c.Bytes(), 30);
  EXPECT_EQ(c.Evictions(), 3);
  EXPECT_EQ(c.IndexOf("d"), -1);  // cache keys compare exactly
}

TEST(CacheList, LimitsAndStaleAges) {
  TCacheList c;
  EXPECT_EQ(c.Limit(), 65536);
  c.SetLimit(8);
  TMemoryStream big = Value(9, 'x'), empty = Value(0, 'x'), small = Value(8, 's');
  c.Store(big, "big");
  EXPECT_EQ(c.Count(), 0);
  c.SetLimit(0);
  c.Store(big, "big");
  c.Store(empty, "empty");
  EXPECT_EQ(c.Count(), 1);
  EXPECT_EQ(Fetched(c, "empty"), "");

  c.SetLimit(8);  // clears
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(c.Lookups(), 0);
  c.Store(small, "k1");
  c.Store(small, "k1");  // already cached: left as it is
  EXPECT_EQ(c.Bytes(), 8);
  EXPECT_EQ(c.Ages().Count(), 1);
  c.Remove("k1");  // its age entry stays, stale
  EXPECT_EQ(c.Bytes(), 0);
  EXPECT_EQ(c.Ages().Count(), 1);
  TMemoryStream four = Value(4, 'f');
  c.Store(four, "k2");
  c.Store(four, "k3");  // fits without eviction
  TMemoryStream k4 = Value(4, 'g');
  c.Store(k4, "k4");  // the stale k1 is skipped, k2 goes
  EXPECT_EQ(c.IndexOf("k2"), -1);
  EXPECT_EQ(Fetched(c, "k3"), "ffff");
  EXPECT_EQ(Fetched(c, "k4"), "gggg");
  EXPECT_EQ(c.CachedLength("k4"), 4);
  EXPECT_EQ(c.CachedLength("k2"), -1);
}

std::vector<std::string> AgeKeys(const TCacheList& c) {
  std::vector<std::string_view> keys = c.Ages().Keys();
  return {keys.begin(), keys.end()};
}

// A key removed and stored again has two age entries: the stale one can evict
// it early, and a fetch moves the first of them, not the newest.
TEST(CacheList, StoredAgainKeyKeepsItsStaleAgeEntry) {
  using Keys = std::vector<std::string>;
  TCacheList c;
  c.SetLimit(30);
  auto store = [&c](const char* k) {
    TMemoryStream v = Value(10, k[0]);
    c.Store(v, k);
  };
  store("A");
  store("B");
  c.Remove("A");
  store("A");
  store("C");
  EXPECT_EQ(AgeKeys(c), (Keys{"A", "B", "A", "C"}));
  store("D");  // the stale A comes first and evicts the cached A
  EXPECT_EQ(c.IndexOf("A"), -1);
  EXPECT_NE(c.IndexOf("B"), -1);
  EXPECT_EQ(AgeKeys(c), (Keys{"B", "A", "C", "D"}));

  store("A");  // evicts B
  EXPECT_EQ(AgeKeys(c), (Keys{"A", "C", "D", "A"}));
  EXPECT_EQ(Fetched(c, "A"), std::string(10, 'A'));
  EXPECT_EQ(AgeKeys(c), (Keys{"C", "D", "A", "A"}));
  store("E");  // evicts C, the oldest entry now
  EXPECT_EQ(c.IndexOf("C"), -1);
  EXPECT_NE(c.IndexOf("A"), -1);
  EXPECT_EQ(c.Evictions(), 3);
}

TEST(CacheList, FetchAppendsAtThePosition) {
  TCacheList c;
  TMemoryStream v = Value(3, 'v');
  c.Store(v, "key");
  TMemoryStream out;
  out.WriteBuffer("0123456", 7);
  out.SetPosition(2);
  c.Fetch(out, c.IndexOf("key"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Memory()), 7), "01vvv56");
  EXPECT_EQ(out.Position(), 5);
}

TEST(CacheList, HitRateRoundsHalvesToEven) {
  struct Case {
    int stores, hits, rate;
  };
  const Case cases[] = {{0, 0, 0}, {2, 1, 33}, {1, 1, 50}, {7, 1, 12}, {5, 3, 38}, {1, 3, 75}};
  for (const Case& k : cases) {
    TCacheList c;
    for (int s = 0; s < k.stores; ++s) {
      TMemoryStream v = Value(1, 'x');
      std::string key = std::to_string(s);
      c.Store(v, key.insert(0, 1, 'k'));
    }
    for (int h = 0; h < k.hits; ++h) Fetched(c, "k0");
    EXPECT_EQ(c.HitRate(), k.rate) << k.stores << " stores, " << k.hits << " hits";
    c.ResetStatistics();
    EXPECT_EQ(c.HitRate(), 0);
    EXPECT_EQ(c.Count(), k.stores);  // statistics only
  }
}

// A long random run of stores, fetches and removals against a plain model of
// the policy: values in a map, the age list as a vector of texts (stale and
// repeated entries included), eviction from its front. The larger run keeps
// hundreds of keys, so the cache's key table grows and shifts back on removal.
void RandomUseAgainstModel(int limit, int keys, int steps) {
  std::mt19937 rng(11);
  TCacheList c;
  c.SetLimit(limit);
  std::map<std::string, std::string> values;
  std::vector<std::string> ages;
  int64_t bytes = 0;
  int evictions = 0, hits = 0, lookups = 0;
  auto evictOldest = [&]() {
    if (values.empty()) return;
    while (!ages.empty()) {
      std::string k = ages.front();
      ages.erase(ages.begin());
      auto it = values.find(k);
      if (it != values.end()) {
        bytes -= int64_t(it->second.size());
        values.erase(it);
        ++evictions;
        return;
      }
    }
  };
  for (int step = 0; step < steps; ++step) {
    std::string key = "C:\\f" + std::to_string(rng() % unsigned(keys));
    if (rng() % 8 == 0) key[0] = 'c';  // another key, by exact comparison
    switch (rng() % 5) {
      case 0: {
        c.Remove(key);
        auto it = values.find(key);
        if (it != values.end()) {
          bytes -= int64_t(it->second.size());
          values.erase(it);
        }
        break;
      }
      case 1: {
        auto it = values.find(key);
        std::string got = Fetched(c, key);
        ASSERT_EQ(got, it == values.end() ? "<miss>" : it->second) << key << " at step " << step;
        if (it != values.end()) {
          auto age = std::find(ages.begin(), ages.end(), key);
          if (age != ages.end()) ages.erase(age);
          ages.push_back(key);
          ++hits;
          ++lookups;
        }
        break;
      }
      default: {
        std::string v(rng() % 90, char('a' + rng() % 26));
        TMemoryStream s;
        if (!v.empty()) s.WriteBuffer(v.data(), int64_t(v.size()));
        c.Store(s, key);
        while (int64_t(v.size()) + bytes > limit) evictOldest();
        if (!values.count(key)) {
          values[key] = v;
          ages.push_back(key);
          bytes += int64_t(v.size());
          ++lookups;
        }
      }
    }
    ASSERT_EQ(c.Count(), int(values.size())) << "step " << step;
    ASSERT_EQ(c.Bytes(), bytes);
    ASSERT_EQ(c.Ages().Count(), int(ages.size()));
    std::vector<std::string_view> kept = c.Ages().Keys();
    ASSERT_TRUE(std::equal(kept.begin(), kept.end(), ages.begin(), ages.end()))
        << "ages at step " << step;
    ASSERT_EQ(c.Evictions(), evictions);
    ASSERT_EQ(c.Hits(), hits);
    ASSERT_EQ(c.Lookups(), lookups);
  }
  for (const auto& [k, v] : values) EXPECT_EQ(c.CachedLength(k), int64_t(v.size())) << k;
}

TEST(CacheList, RandomUseMatchesThePolicy) {
  struct Run {
    int limit, keys, steps;
  };
  for (const Run& run : {Run{200, 60, 6000}, Run{20000, 3000, 20000}}) {
    SCOPED_TRACE("limit " + std::to_string(run.limit));
    ASSERT_NO_FATAL_FAILURE(RandomUseAgainstModel(run.limit, run.keys, run.steps));
  }
}

}  // namespace
