// Path helpers in the platform's form: '\' on Windows, '/' on POSIX.
// The system's own names use '\'; archive entry names are turned into the
// platform's form by ArchiveNameToPath.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

#ifdef _WIN32
constexpr char PathDelim = '\\';
constexpr bool kWindows = true;
#else
constexpr char PathDelim = '/';
constexpr bool kWindows = false;
#endif

// True for the platform's delimiters ('\' and '/' on Windows, '/' on POSIX).
bool IsPathDelimiter(char C);

// Everything up to and including the last delimiter (and, on Windows, ':').
std::string ExtractFilePath(std::string_view Path);
// Everything after it.
std::string ExtractFileName(std::string_view Path);
// The extension with its dot (".txt"), or empty.
std::string ExtractFileExt(std::string_view Path);
std::string ChangeFileExt(std::string_view Path, std::string_view Ext);
std::string IncludeTrailingPathDelimiter(std::string_view Path);
std::string ExcludeTrailingPathDelimiter(std::string_view Path);
// An absolute path; relative paths are taken from the current folder.
std::string ExpandFileName(std::string_view Path);
bool IsAbsolutePath(std::string_view Path);

// An archive entry's stored name in the platform's form: on Windows '/'
// becomes '\'; on POSIX both '/' and '\' become '/'.
std::string ArchiveNameToPath(std::string_view Name);

}  // namespace rtl
