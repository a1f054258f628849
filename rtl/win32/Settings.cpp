// TSettings on Win32: HKEY_CURRENT_USER\<Key>\<Section>, REG_SZ values.
#include "rtl/win32/Win.h"

#include <shlwapi.h>

#include <cstring>
#include <vector>

#include "rtl/Classes.h"
#include "rtl/FileSys.h"
#include "rtl/Settings.h"

struct TSettings::Impl {
  std::string key;

  std::string SubKey(const std::string& Section) const {
    return Section.empty() ? key : key + "\\" + Section;
  }

  // The value as text; false when it is missing or not readable as text.
  bool Query(const std::string& Section, const std::string& Ident, std::string* Out) const {
    // The key is opened and closed for each lookup, so no handle is held between calls and changes
    // made by other programs are seen.
    HKEY h;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, SubKey(Section).c_str(), 0, KEY_QUERY_VALUE, &h) !=
        ERROR_SUCCESS)
      return false;
    DWORD type = 0, size = 0;
    // Without a buffer this call gives only the type and size. A null Out stops there, so
    // ValueExists is true for a value of any type, even one that ReadString cannot turn into text.
    LONG rc = ::RegQueryValueExA(h, Ident.c_str(), nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size + 1);
    if (rc == ERROR_SUCCESS && Out)
      rc = ::RegQueryValueExA(h, Ident.c_str(), nullptr, &type, data.data(), &size);
    ::RegCloseKey(h);
    if (rc != ERROR_SUCCESS) return false;
    if (!Out) return true;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      // The stored size may or may not count a closing NUL, so the text is taken by size and its
      // trailing NULs are cut: "on" stored as 3 bytes gives 2 characters.
      std::string s(reinterpret_cast<const char*>(data.data()), size);
      while (!s.empty() && s.back() == '\0') s.pop_back();
      *Out = s;
      return true;
    }
    // Read as signed, so 0xFFFFFFFF becomes "-1".
    if (type == REG_DWORD && size == 4) {
      DWORD v;
      std::memcpy(&v, data.data(), 4);
      *Out = std::to_string(static_cast<int32_t>(v));
      return true;
    }
    return false;
  }
};

TSettings::TSettings(const std::string& Key, const std::string& IniPath) : impl_(new Impl) {
  (void)IniPath;
  impl_->key = Key;
  location_ = "HKEY_CURRENT_USER\\" + Key;
  // The key exists from the start, as with the registry wrapper; a failure
  // here shows again, with its reason, at the first write.
  HKEY h;
  if (::RegCreateKeyExA(HKEY_CURRENT_USER, Key.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &h,
                        nullptr) == ERROR_SUCCESS)
    ::RegCloseKey(h);
}

TSettings::~TSettings() { delete impl_; }

void TSettings::BeginReads() {}
void TSettings::EndReads() {}

std::string TSettings::ReadString(const std::string& Section, const std::string& Ident,
                                  const std::string& Default) {
  std::string v;
  return impl_->Query(Section, Ident, &v) ? v : Default;
}

void TSettings::WriteString(const std::string& Section, const std::string& Ident,
                            const std::string& Value) {
  HKEY h;
  // Opens the section's key or creates it, so the first write to a new section needs no
  // preparation.
  LONG rc = ::RegCreateKeyExA(HKEY_CURRENT_USER, impl_->SubKey(Section).c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &h, nullptr);
  if (rc == ERROR_SUCCESS) {
    rc = ::RegSetValueExA(h, Ident.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                          DWORD(Value.size() + 1));
    ::RegCloseKey(h);
  }
  // Registry calls return their error instead of setting the last error, so the message is made
  // from rc.
  if (rc != ERROR_SUCCESS)
    throw Exception("Failed to set data for '" + Ident + "'. " + rtl::SysErrorMessage(int(rc)));
}

bool TSettings::ValueExists(const std::string& Section, const std::string& Ident) {
  return impl_->Query(Section, Ident, nullptr);
}

// Removes the key with its values and sections. Later reads give their defaults until WriteString
// creates the key again.
void TSettings::EraseAll() { ::SHDeleteKeyA(HKEY_CURRENT_USER, impl_->key.c_str()); }
