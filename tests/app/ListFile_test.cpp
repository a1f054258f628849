// The folder list file parser and its lookup from the form.
#include <gtest/gtest.h>

#include "app/ListFile.h"

// Runs ListFileDescription on whole file contents and compares the text found for a name. The
// first matching line wins, CR, LF or both end a line, and one separator after the name is
// dropped: "readme.txt  two spaces" keeps one leading space. Texts are cut at 9999 characters.
TEST(ListFile, Lines) {
  struct Case {
    std::string content, name, text;
  };
  const Case cases[] = {
      {"readme.txt Read me first\r\n", "readme.txt", "Read me first"},
      {"\"My Long Name.txt\" Holiday photos\n", "My Long Name.txt", "Holiday photos"},
      {"\"My Long Name.txt\"_Holiday\n", "My Long Name.txt", "Holiday"},
      {"readme.txt  two spaces\n", "readme.txt", " two spaces"},
      {"README.TXT upper\n", "readme.txt", ""},  // letter case counts
      {"a.txt one\rb.txt two\rc.txt three", "b.txt", "two"},
      {"a.txt one\n\n b.txt indented\nb.txt real\n", "b.txt", "real"},
      {"x.txt first\nx.txt second\n", "x.txt", "first"},
      {"x.txt", "x.txt", ""},  // no space: an empty name
      {"nospace\r\nx y\r\n", "", "nospace"},
      {"\"unclosed name\r\n", "", "nclosed name"},
      {"\"q\"", "q", ""},
      {"x.txt \r\n", "x.txt", ""},
      {"", "x.txt", ""},
      {"x.txt " + std::string(12000, 'd'), "x.txt", std::string(9999, 'd')},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters because the last row's content is over 12000 long.
    SCOPED_TRACE(c.content.substr(0, 40));
    EXPECT_EQ(ListFileDescription(c.content, c.name), c.text);
  }
}
