// The extractor of each archive type: one explicit table, used by every
// front end (vorcli, the window's in-archive lookup, the fuzz targets).
#pragma once

#include <memory>

#include "archive/AwkMain.h"

class TUnBase;

// A new extractor for archives of Type (no owner: the caller holds it);
// nullptr when no extractor handles Type (atNA, atUnknown, atFileError,
// families that are only listed).
std::unique_ptr<TUnBase> NewExtractor(TArcType Type);

// True when NewExtractor(Type) gives an extractor.
bool HasExtractor(TArcType Type);
