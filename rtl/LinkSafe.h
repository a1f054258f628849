// Link-aware file-system services for writing under a folder that holds
// outside data (extraction): what a name is without following a link at
// it, folder chains created one level at a time without entering a link,
// and the platform's path length limit.
//
// "Link" means a symbolic link on POSIX, and any reparse point on Windows
// (symbolic links and junctions alike).
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

namespace rtl {

// What Path names, without following a link at its last component.
enum class TEntryKind { Missing, File, Folder, Link, Other };
TEntryKind EntryKindNoFollow(const std::string& Path);

// Removes the link Path itself, never what it points to. False (with the
// system's reason) when it cannot be removed.
bool RemoveLink(const std::string& Path);

// Makes NewName a second name (a hard link) of the file Existing. False
// (with the system's reason) where the platform or the volume cannot.
bool MakeHardLink(const std::string& Existing, const std::string& NewName);

// The longest full path (in bytes, without a terminator) that the
// platform's file calls accept: PATH_MAX - 1 on POSIX, MAX_PATH - 1 on
// Windows (the ANSI calls).
size_t MaxPathLength();

// How a folder chain below a trusted root turned out.
enum class TChainResult {
  Ok,         // every folder of the chain exists (and is no link)
  TooLong,    // longer than MaxPathLength(): nothing was looked at
  Link,       // a component below Root is a link or junction
  NotFolder,  // a component below Root is a file (or something else)
  Failed,     // a folder could not be created (or, not creating, is missing)
};

// Walks Folder's components below Root, one level at a time: Root itself
// is trusted (created with ForceFolders when Create is set; it may be a
// link), every component after it must be a real folder. Create makes the
// missing ones, outermost first. REQUIRES: Folder starts with Root, which
// ends with a delimiter; both in the platform's form. Time and memory are
// linear in Folder's length (no recursion, one buffer).
// Known (optional): folders the caller already knows to be real (Root as
// given, the others without a trailing delimiter), each with whether this
// caller made it; they are not looked at again, and every folder the walk
// finds real (false) or makes (true) is added.
using TKnownFolders = std::unordered_map<std::string, bool>;
TChainResult FolderChainBelow(const std::string& Root, const std::string& Folder, bool Create,
                              TKnownFolders* Known = nullptr);

}  // namespace rtl
