// TSettings: a store of sections and string values, after the registry
// wrapper the window keeps its settings in.
//
// Windows: HKEY_CURRENT_USER\<Key>\<Section>, value <Ident>, type REG_SZ.
// POSIX:   an INI file, by default <config>/<Key with '\' as '/'>.ini where
//          <config> is $XDG_CONFIG_HOME or ~/.config.
// Every value is a string. Integers are signed decimal; on reading a missing
// value or one that is not a number gives the default, and "0x" followed by
// hexadecimal digits is accepted. Booleans are written "0"/"1" and read as
// true for any non-zero number.
#pragma once

#include <map>
#include <string>

class TSettings {
 public:
  // Key: "Software\Maker\Product". IniPath (POSIX only) replaces the default
  // file, for tests.
  explicit TSettings(const std::string& Key, const std::string& IniPath = "");
  ~TSettings();
  TSettings(const TSettings&) = delete;
  TSettings& operator=(const TSettings&) = delete;

  std::string ReadString(const std::string& Section, const std::string& Ident,
                         const std::string& Default);
  int ReadInteger(const std::string& Section, const std::string& Ident, int Default);
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
  // Write failures throw Exception with the system's reason.
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
  bool ValueExists(const std::string& Section, const std::string& Ident);
  // Removes the whole key (tests).
  void EraseAll();

  // Integer parse as used on reading: decimal with an optional sign, or
  // "0x"/"0X" + hexadecimal digits (two's complement above 0x7FFFFFFF).
  static bool ParseInteger(const std::string& S, int& Value);

  const std::string& Location() const { return location_; }

  // Reads taken together (the start-up reads every setting at once): while
  // a TReadBatch lives, the store is looked at once, at the batch's first
  // read, and the reads after it see what was there then; a write in
  // between, and every read after the batch, look afresh. Batches nest.
  // POSIX: one check of the file instead of one per value. Windows: each
  // read asks the registry, batch or not.
  class TReadBatch {
   public:
    explicit TReadBatch(TSettings& S) : s_(S) { s_.BeginReads(); }
    ~TReadBatch() { s_.EndReads(); }
    TReadBatch(const TReadBatch&) = delete;
    TReadBatch& operator=(const TReadBatch&) = delete;

   private:
    TSettings& s_;
  };

 private:
  void BeginReads();
  void EndReads();

  struct Impl;
  Impl* impl_;
  std::string location_;
};
