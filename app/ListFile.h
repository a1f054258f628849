// Folder list files ("descript.ion", "files.bbs"): one-line descriptions of
// the entries of a folder.
//
// A line describes an entry in one of two forms:
//   NAME SP DESCRIPTION
//   "NAME WITH SPACES" C DESCRIPTION      (C: any one character, normally SP)
// Lines end with CR LF, LF or CR. Empty lines and lines that begin with a
// space describe nothing. A quoted name without its closing quote is empty
// and the description starts at the line's third character; a line without
// a space is an empty name whose description is the whole line. The
// description is the rest of the line, not trimmed, at most 9999
// characters. Names match with letter case, the first matching line wins.
#pragma once

#include <string>
#include <string_view>

constexpr size_t kMaxListDescription = 9999;

// The description of Name in the list file's Content, or empty.
std::string ListFileDescription(std::string_view Content, std::string_view Name);
