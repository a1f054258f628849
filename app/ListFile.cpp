/*
 * Finds one entry's description in the text of a folder list file. ListFileDescription cuts the
 * content into lines and hands them to Describes, which separates name from description, until one
 * matches.
 */
#include "app/ListFile.h"

namespace {

// The description of Line when it describes Name; false otherwise.
bool Describes(std::string_view Line, std::string_view Name, std::string& Text) {
  if (Line.empty() || Line[0] == ' ') return false;
  std::string_view entry;
  size_t start;  // 0-based index of the description
  if (Line[0] == '"') {
    size_t close = Line.find('"', 1);
    if (close == std::string_view::npos) {
      start = 2;
    } else {
      entry = Line.substr(1, close - 1);
      // Steps over the closing quote and the character after it: in "a b" x the quote is at 4 and
      // the text at 6.
      start = close + 2;
    }
  } else {
    size_t space = Line.find(' ');
    if (space == std::string_view::npos) {
      start = 0;
    } else {
      entry = Line.substr(0, space);
      start = space + 1;
    }
  }
  if (entry != Name) return false;
  // A line may end right at its name, and substr throws for a start past the end.
  Text = start < Line.size() ? std::string(Line.substr(start, kMaxListDescription)) : "";
  return true;
}

}  // namespace

std::string ListFileDescription(std::string_view Content, std::string_view Name) {
  std::string text;
  size_t at = 0;
  while (at < Content.size()) {
    size_t end = Content.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = Content.size();
    if (Describes(Content.substr(at, end - at), Name, text)) return text;
    at = end;
    if (at >= Content.size()) break;
    const bool cr = Content[at++] == '\r';
    if (cr && at < Content.size() && Content[at] == '\n') ++at;
  }
  return "";
}
