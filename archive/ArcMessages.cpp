/*
 * Turns a numeric message id into its text by binary search over a constant table. Both public
 * functions go through the same private lookup, so an id has a text exactly when the existence
 * test accepts it. The table is built at compile time and nothing writes to it, so calls depend on
 * no earlier call or set-up.
 */
#include "archive/ArcMessages.h"

#include <algorithm>
#include <iterator>

namespace {

struct Row {
  int id;
  const char* text;
};

// Sorted by id; the spellings are the system's own.
constexpr Row kMessages[] = {
    {msgBadFileHeader, "Bad file header"},
    {msgBadBlock, "Bad block"},
    {msgBadHuffmanCode, "Bad Huffman code"},
    {msgInvalidCode, "Invalid code incountered"},
    {msgBitCount, "Incorrect number of bits"},
    {msgWriteError, "Error writing to file"},
    {msgCloseError, "Error closing file"},
    {msgIncompleteCodeSet, "Incomplete code set"},
    {msgCrcFailed, "File fails CRC check"},
    {msgBadDecodeTree, "File contains invalid decode tree"},
    {msgFileNotFound, "File not found"},
    {msgOpenError, "Error opening file"},
    {msgReadError, "Error reading file or unexpected end of file"},
    {msgHeaderCrc, "Header CRC error"},
    {msgHeaderId, "Header ID error"},
    {msgWrongType, "Invalid or unsupported archive type for this operation"},
    {msgInvalidFileName, "Invalid file name"},
    {msgBadLengths, "Bad lengths"},
    {msgLocalHeader, "Inconsistant local header"},
    {msgMaxVolumes, "Maximum volumes 999"},
    {msgOutOfMemory, "Out of memory"},
    {msgMultiPartGzip, "Multi-Part GZIP files not supported"},
    {msgEventNotAssigned, "Required event not assigned"},
    {msgPasswordProtected, "Password protected"},
    {msgSeekError, "Seek error"},
    {msgAmbiguousTree, "Ambiguous Shannon-Fano decode tree encountered"},
    {msgStackOverflow, "Stack overflow"},
    {msgUnsupportedMethod, "Unsupported compression method"},
    {msgUnknownFileType, "Unknown file type"},
    {msgVersionError, "Version error"},
    {msgNextVolume, "Next volume in set"},
    {msgCabinetNotInSet, "Cabinet does not belong with this set"},
    {msgInvalidPassword, "Invalid password"},
    {msgPasswordFailed, "Password failed"},
    {msgSkippedFile, "Skipped File"},
    {msgNothingToDo, "Nothing to do"},
    {msgOverlappingData, "Entry data overlap an earlier entry (possible zip bomb)"},
};

// The binary search works only while the rows ascend by id, so a new row must go in at its sorted
// place or some ids may no longer be found. lower_bound stops at the first id not below the wanted
// one: 25112 lands on 25113, and the equality test turns that into null. An id above the last row
// gives the end position, which must be ruled out before it is read.
const Row* Find(int Id) {
  auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), Id,
                             [](const Row& r, int id) { return r.id < id; });
  return it != std::end(kMessages) && it->id == Id ? it : nullptr;
}

}  // namespace

// An empty result can only mean an unknown id, since no row has an empty text.
std::string ArcMessage(int Id) {
  const Row* r = Find(Id);
  return r ? r->text : std::string();
}

bool ArcMessageExists(int Id) { return Find(Id) != nullptr; }
