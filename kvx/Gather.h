// Writing a section from runs of another file in a given order: the save
// that lays scattered values out in key order.
#pragma once

#include <cstdint>
#include <string>

#include "kvx/Cipher.h"
#include "kvx/KVXFile.h"
#include "rtl/Streams.h"

namespace kvx {

// Bytes of output gathered per bucket of the scattered path.
constexpr int64_t kGatherBucket = 524288;

// Writes the runs of Source (Source.Runs, each within Source.Length) back to
// back at Out's position, through Cipher when there is one; Out ends after
// them. Runs that mostly continue one another are read as they come, one
// read per stretch. Scattered ones would cost a read each, so they take two
// sweeps instead: the first reads Source in file order and sorts each run
// into the bucket of output it belongs to (about BucketBytes of output, in
// a work file in the temporary folder); the second reads each bucket back
// and writes its runs in order. Memory: 12 bytes per run and about three
// buffers of BucketBytes, whatever the section's size.
// Throws EKVXFileError: message 10 with InName for a run outside the source
// or a failed read, 15 when no work file can be made, the OS's reason (11
// by default) with OutName for a failed write. The work file is removed in
// every case.
void GatherRuns(const TSectionSource& Source, const std::string& InName, TFileStream& Out,
                const std::string& OutName, TSectionCipher* Cipher,
                int64_t BucketBytes = kGatherBucket);

}  // namespace kvx
