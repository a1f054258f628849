// The File Info page: facts about the target as lines of text, one memo
// line each, every label padded to 19 characters:
//
//   File:              the target's path
//   Size:              bytes, decimal (64-bit: files of 2 GiB and more too)
//   Attributes:        ARCHIVE COMPRESSED DIRECTORY HIDDEN READONLY SYSTEM
//                      TEMPORARY, each word followed by a space, in this order
//   Creation Date:     DecodificaData of the directory entry's times:
//   Last Update Date:  creation, last write and last access
//   Last Access Date:
//   the picture summary of getPicInfo, for a GIF, JFIF or BMP file
//   (an empty line, always)
//   Company Name:, Product Name:, File Description:, Product Version:,
//   Internal Name:, Original Filename:, File Version:, Copyright:,
//   Trademarks:, Comments: from the version resource, each only when not
//   empty.
//
// Facts the system cannot give leave their line out rather than show a
// stale or made-up value: a date that cannot be converted or formatted,
// version strings of a file that cannot be read.
#pragma once

#include <string>
#include <vector>

#include "rtl/DateTime.h"

// The page's lines for TargetPath, looked up exactly as a directory entry
// (a "*" or "?" in its name matches only an entry of that very name); no
// lines when it is not found.
std::vector<std::string> FileInfoLines(const std::string& TargetPath);

// A file time (UTC, 100-ns ticks since 1601) as the page shows it: the
// user's short date, a space and the long time, the time left out at exactly
// midnight. Text is empty, and the result true, for a time the file system
// does not record (zero, a local year of 1601 or before, an impossible
// month or day). False when the time cannot be converted or formatted: the
// caller leaves the line out.
bool DecodificaData(TFileTime Time, std::string& Text);
