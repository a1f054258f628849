/*
 * Picks the extractor for an archive type from one constant table of types and maker functions.
 * Both public functions use the same search, so HasExtractor is true exactly when NewExtractor
 * finds a row for the type.
 */
#include "extract/Extractors.h"

#include "extract/UnARC.h"
#include "extract/UnARJ.h"
#include "extract/UnBase.h"
#include "extract/UnCAB.h"
#include "extract/UnGZIP.h"
#include "extract/UnLHA.h"
#include "extract/UnTar.h"
#include "extract/UnZIP.h"
#include "extract/UnZoo.h"

namespace {

using TMakeExtractor = std::unique_ptr<TUnBase> (*)();
// Gives each extractor class a plain function of the same signature, so that its address fits in a
// table row.
template <class T>
std::unique_ptr<TUnBase> Make() {
  return std::make_unique<T>();
}

struct TExtractorRow {
  TArcType Type;
  TMakeExtractor Create;
};

// Self-extracting programs go to the extractor of the archive inside them.
const TExtractorRow kExtractors[] = {
    {atZIP, Make<TUnZIP>},       {atZipExe, Make<TUnZIP>}, {atZip250, Make<TUnZIP>},
    {atZip250Exe, Make<TUnZIP>}, {atGZip, Make<TUnGZIP>},  {atTAR, Make<TUnTAR>},
    {atCAB, Make<TUnCAB>},       {atARJ, Make<TUnARJ>},    {atArjExe, Make<TUnARJ>},
    {atLHA, Make<TUnLHA>},       {atLhaExe, Make<TUnLHA>}, {atLZH, Make<TUnLHA>},
    {atLzhExe, Make<TUnLHA>},    {atZOO, Make<TUnZOO>},    {atARC, Make<TUnARC>},
    {atArcExe, Make<TUnARC>},
};

// The result points into the constant table, so it stays valid and is not freed.
const TExtractorRow* Find(TArcType Type) {
  for (const TExtractorRow& row : kExtractors)
    if (row.Type == Type) return &row;
  return nullptr;
}

}  // namespace

std::unique_ptr<TUnBase> NewExtractor(TArcType Type) {
  const TExtractorRow* row = Find(Type);
  return row ? row->Create() : nullptr;
}

bool HasExtractor(TArcType Type) { return Find(Type) != nullptr; }
