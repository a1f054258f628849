// The version resource of a Windows executable (resource type 16, id 1),
// read from the file's bytes through TExeResources: the strings of the
// first translation the resource lists and the two version numbers of its
// fixed part. The bytes are untrusted: every length is checked against the
// block that holds it, and every walk advances.
//
// A version resource is a tree of blocks. 32-bit images (PE) store:
//   Offset Size Meaning
//   0      2    length of the block in bytes, children included
//   2      2    value length: UTF-16 units for a text value, bytes otherwise
//   4      2    value type: 1 text, 0 binary
//   6      var  key: UTF-16 characters up to a NUL
//   then padding to a multiple of 4 (from the resource's start), the value,
//   padding to a multiple of 4, and the child blocks up to the block's end.
// 16-bit images (NE) drop the type word and store the key (and text values)
// as single-byte characters: length (2), value length in bytes (2), key.
//
// The tree: "VS_VERSION_INFO" whose value is the fixed part; its children
// "StringFileInfo" with one table per translation, keyed by 8 hexadecimal
// digits (language, then code page), whose children are the named strings;
// and "VarFileInfo" with "Translation", an array of 32-bit values, each a
// language (low 16 bits) and code page (high 16 bits). Keys compare
// without regard to ASCII case.
//
// Fixed part (52 bytes): +0 signature 0xFEEF04BD (4), +4 structure version
// (4), +8 file version most / +12 least significant 32 bits, +16 product
// version most / +20 least significant 32 bits, then flags, OS, type and
// date that nothing here needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/ExeResources.h"

class TVersionInfoResource {
 public:
  // The strings by index, in this order.
  enum {
    viCompanyName,
    viFileDescription,
    viFileVersion,
    viInternalName,
    viLegalCopyright,
    viLegalTrademarks,
    viOriginalFilename,
    viProductName,
    viProductVersion,
    viComments,
    viBuildFlags,
    kStringCount
  };
  // The key of each string in the string table ("CompanyName", ...).
  static const char* const kKeys[kStringCount];

  // Reads the version resource of the file Path names. Every value is
  // emptied first, so a file that cannot be opened, is no executable or has
  // no version resource leaves them all empty.
  void SetFileName(const std::string& Path);
  const std::string& FileName() const { return fileName_; }
  // The same from an executable already open (its position is moved).
  void Read(TBufferedReader& File);
  // The same from the bytes of a version resource; Wide for the 32-bit
  // form. Returns HasVersionInfo().
  bool Parse(const uint8_t* Data, size_t Size, bool Wide);

  // True when a version resource with a readable root block was found.
  bool HasVersionInfo() const { return found_; }
  // String Index of the first translation's table, as the platform's text;
  // empty when the resource has no such string (or Index is out of range).
  const std::string& GetVersionString(int Index) const;
  // "%d.%d.%d.%d" of the fixed part; empty without a fixed part.
  const std::string& FileVersion() const { return fileVersion_; }
  const std::string& ProductVersion() const { return productVersion_; }

 private:
  void Clear();

  std::string fileName_;
  bool found_ = false;
  std::string strings_[kStringCount];
  std::string fileVersion_, productVersion_;
};
