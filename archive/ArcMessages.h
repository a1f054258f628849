// The archive components' message table: every text an archive component
// reports, looked up by its numeric id (25108 to 26999, and 27100 of our
// own). The ids travel in
// OnError's ECode and name the text of an E_RAISE.
#pragma once

#include <string>

// Message ids, named after their texts. The numbers are part of the
// interface (hosts compare ECode against them).
enum TArcMessageId : int {
  msgBadFileHeader = 25108,      // "Bad file header"
  msgBadBlock = 25109,           // "Bad block"
  msgBadHuffmanCode = 25110,     // "Bad Huffman code"
  msgInvalidCode = 25111,        // "Invalid code incountered"
  msgBitCount = 25113,           // "Incorrect number of bits"
  msgWriteError = 25114,         // "Error writing to file"
  msgCloseError = 25115,         // "Error closing file"
  msgIncompleteCodeSet = 25116,  // "Incomplete code set"
  msgCrcFailed = 25117,          // "File fails CRC check"
  msgBadDecodeTree = 25118,      // "File contains invalid decode tree"
  msgFileNotFound = 25132,       // "File not found"
  msgOpenError = 25134,          // "Error opening file"
  msgReadError = 25135,          // "Error reading file or unexpected end of file"
  msgHeaderCrc = 25136,          // "Header CRC error"
  msgHeaderId = 25137,           // "Header ID error"
  msgWrongType = 25139,          // "Invalid or unsupported archive type for this operation"
  msgInvalidFileName = 25140,    // "Invalid file name"
  msgBadLengths = 25141,         // "Bad lengths"
  msgLocalHeader = 25145,        // "Inconsistant local header"
  msgMaxVolumes = 25150,         // "Maximum volumes 999"
  msgOutOfMemory = 25153,        // "Out of memory"
  msgMultiPartGzip = 25162,      // "Multi-Part GZIP files not supported"
  msgEventNotAssigned = 25170,   // "Required event not assigned"
  msgPasswordProtected = 25190,  // "Password protected"
  msgSeekError = 25191,          // "Seek error"
  msgAmbiguousTree = 25192,      // "Ambiguous Shannon-Fano decode tree encountered"
  msgStackOverflow = 25196,      // "Stack overflow"
  msgUnsupportedMethod = 25200,  // "Unsupported compression method"
  msgUnknownFileType = 25202,    // "Unknown file type"
  msgVersionError = 25302,       // "Version error"
  msgNextVolume = 25903,         // "Next volume in set"
  msgCabinetNotInSet = 25904,    // "Cabinet does not belong with this set"
  msgInvalidPassword = 26517,    // "Invalid password"
  msgPasswordFailed = 26522,     // "Password failed"
  msgSkippedFile = 26900,        // "Skipped File"
  msgNothingToDo = 26999,        // "Nothing to do"
  // Ours, past the system's range.
  msgOverlappingData = 27100,  // "Entry data overlap an earlier entry (possible zip bomb)"
};

// The text of message Id, byte for byte; empty for an id outside the table
// (as a missing string resource loads empty).
std::string ArcMessage(int Id);
// True when Id is one of the table's ids.
bool ArcMessageExists(int Id);
