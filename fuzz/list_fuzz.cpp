// The listing over arbitrary bytes: detection and the listing as they come,
// then the walk of one family forced on the same bytes. Input: a selector
// byte (modulo the number of listed types: the type, from ListedTypes();
// the quotient modulo 16: the archive start, 1..16), then the file. VOR_LIST_FUZZ_TYPE=atZIP (any
// type name) forces one family for every input. The file is also written as the next ARJ volume and
// a possible next cabinet, so set walks run too. Every walk must end, stay in bounds and leave no
// run or file open.
#include <cstdlib>
#include <cstring>

#include "archive/Arkvue.h"
#include "fuzz/FuzzScratch.h"

namespace {

class TFuzzArkvue : public TArkvue {
 public:
  void Force(TArcType Type, int64_t Start) {
    arcType_ = Type;
    arcStart_ = Start;
  }
};

int ForcedFromEnv() {
  const char* name = std::getenv("VOR_LIST_FUZZ_TYPE");
  if (!name) return -1;
  for (int t = 0; t < kArcTypeCount; ++t)
    if (std::strcmp(ArcTypeName(TArcType(t)), name) == 0) return t;
  std::abort();
}

void Run(TFuzzArkvue& A, size_t Size) {
  size_t rows = 0;
  A.OnRead = [&](TObject*, int32_t, int32_t) { ++rows; };
  A.Activate();
  // Every entry takes bytes of its own (a set adds one more file).
  if (rows > 2 * Size + 2) std::abort();
  if (SharedArchive().IsOpen() || TArchiveRun::Active()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One folder for the whole run: the files are overwritten per input.
  static TFuzzScratch scratch("FZL");
  static const bool begun = (scratch.Begin(), true);
  static struct TCleanup {
    ~TCleanup() { scratch.End(); }
  } cleanup;
  static const int forced = ForcedFromEnv();
  (void)begun;
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  ++data, --size;
  scratch.Write("a.tar", data, size);
  scratch.Write("a.A01", data, size);
  TFuzzArkvue a;
  a.SetArchiveFile(scratch.Path("a.tar"));
  Run(a, size);
  const std::vector<TArcType>& types = ListedTypes();
  TArcType type = forced >= 0 ? TArcType(forced) : types[selector % types.size()];
  a.Force(type, 1 + (selector / types.size()) % 16);
  Run(a, size);
  return 0;
}
