// The database's exception family and its numbered message table.
//
// Every failure of the database component and of its helpers (key lists,
// compression, cipher) is an EKVXError descendant carrying only its message.
// Messages come from one table by number; "%s" in a text is replaced by the
// single argument the raiser names (a file name, a key, a failure code).
//
// Class tree:
//   Exception
//    `- EKVXError
//        |- EKVXListError      key lists (duplicates, bounds, memory)
//        |- EKVXFileError      database and working files
//        |- EKVXIndexError     index and value failures ("index error n")
//        |    |- EKVXOutOfBounds, EKVXNoData, EKVXReadOnly, EKVXNoFile
//        |- EKVXInvalidPW      wrong or missing password
//        |- EKVXNoCompress     no memory for the compression work areas
//        `- EKVXBadKey         admin key not present
#pragma once

#include <string>
#include <string_view>

#include "rtl/Classes.h"

class EKVXError : public Exception {
 public:
  using Exception::Exception;
};
class EKVXListError : public EKVXError {
 public:
  using EKVXError::EKVXError;
};
class EKVXFileError : public EKVXError {
 public:
  using EKVXError::EKVXError;
};
class EKVXIndexError : public EKVXError {
 public:
  using EKVXError::EKVXError;
};
class EKVXInvalidPW : public EKVXError {
 public:
  using EKVXError::EKVXError;
};
class EKVXNoCompress : public EKVXError {
 public:
  using EKVXError::EKVXError;
};
class EKVXBadKey : public EKVXError {
 public:
  using EKVXError::EKVXError;
};
class EKVXOutOfBounds : public EKVXIndexError {
 public:
  using EKVXIndexError::EKVXIndexError;
};
class EKVXNoData : public EKVXIndexError {
 public:
  using EKVXIndexError::EKVXIndexError;
};
class EKVXReadOnly : public EKVXIndexError {
 public:
  using EKVXIndexError::EKVXIndexError;
};
class EKVXNoFile : public EKVXIndexError {
 public:
  using EKVXIndexError::EKVXIndexError;
};

namespace kvx {

// Message numbers; the argument each one takes is noted beside it.
enum TKVXMsg : int {
  msgFileNotFound = 1,       // file name
  msgNotValidKVX = 2,        // database file name
  msgDriveNotReady = 3,      // -
  msgReadOnly = 4,           // database file name
  msgNoHandles = 5,          // -
  msgFileInUse = 6,          // database file name
  msgDriveFull = 7,          // -
  msgUnidentified = 8,       // failure code in decimal
  msgIndexMemory = 9,        // database file name
  msgCannotCopy = 10,        // file name
  msgCannotExtend = 11,      // database file name
  msgDuplicateKey = 12,      // -
  msgSortedInsert = 13,      // -
  msgOutOfBounds = 14,       // -
  msgNoTempFile = 15,        // -
  msgNoFileAssigned = 16,    // -
  msgNoMemoryCompress = 17,  // -
  msgKeyMissing = 18,        // the key
  msgInvalidPassword = 19,   // -
  msgFileEmpty = 20,         // database file name
  msgDamagedValue = 21,      // - (a compressed value that cannot be expanded)
  msgLockBusy = 22,          // the lock file's name
  msgLockFailed = 23,        // the lock file's name and the OS's reason
};

// The text of message No, "" for a number outside the table.
inline const char* KVXMessageText(int No) {
  static const char* const kTexts[] = {
      "",
      "Could not find the file %s",
      "The file %s is not a valid KVX file",
      "The drive you are trying to access is not ready",
      "%s is marked as read-only",
      "No more file handles are available",
      "The file %s seems to be in use by another program",
      "The drive is full",
      "Unidentified problem -  %s",
      "Not enough memory to extend the index to %s",
      "Unable to copy %s",
      "Unable to extend the file %s",
      "Duplicate keys are not allowed",
      "Cannot insert into a sorted list",
      "The list index is out of bounds",
      "Could not create a necessary temporary file",
      "Illegal operation - no file assigned",
      "Insufficient memory to compress or expand",
      "The key '%s' does not exist",
      "The password you have provided is invalid",
      "File %s is empty",
      "The compressed value is damaged",
      "Another program is writing the database: its lock %s stayed taken",
      "Could not take the database's lock %s",
  };
  constexpr int kCount = int(sizeof(kTexts) / sizeof(kTexts[0]));
  return (No > 0 && No < kCount) ? kTexts[No] : "";
}

// Message No with its first "%s" replaced by Arg (texts without "%s" are
// returned as they stand).
inline std::string KVXMessage(int No, std::string_view Arg = {}) {
  std::string s = KVXMessageText(No);
  size_t at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, Arg);
  return s;
}

// Raises E with message No and its argument:
//   kvx::Raise<EKVXListError>(kvx::msgDuplicateKey);
template <class E>
[[noreturn]] void Raise(int No, std::string_view Arg = {}) {
  throw E(KVXMessage(No, Arg));
}

}  // namespace kvx
