// The RTF reader and writer: what a rich-edit control writes reads back as
// its text; anything else is shown as text; nothing makes the reader fail.
#include <gtest/gtest.h>

#include "app/Rtf.h"

namespace {

// As a rich-edit control (version 2 and later) saves a memo.
const char kRichEdit[] =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1040{\\fonttbl{\\f0\\fnil\\fcharset0 MS Sans "
    "Serif;}{\\f1\\fswiss\\fcharset0 Arial;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
    "{\\*\\generator Msftedit 5.41.21.2510;}\\viewkind4\\uc1\\pard\\f0\\fs16 Caf\\'e9 "
    "\\b bold\\b0  and \\cf1 red\\cf0\\par\r\n"
    "second\\tab line \\{braces\\} \\\\ \\u8364?uro\\par\r\n"
    "}\r\n";

}  // namespace

TEST(Rtf, ReadsWhatARichEditWrites) {
  struct Case {
    std::string in;
    TTextCoding coding;
    std::string text;
  };
  const Case cases[] = {
      {kRichEdit, TTextCoding::Ansi, "Caf\xe9 bold and red\r\nsecond\tline {braces} \\ \x80uro"},
      {kRichEdit, TTextCoding::Utf8,
       "Caf\xc3\xa9 bold and red\r\nsecond\tline {braces} \\ \xe2\x82\xacuro"},
      // Plain text is shown as it stands.
      {"plain {text}\r\nline 2", TTextCoding::Ansi, "plain {text}\r\nline 2"},
      {"", TTextCoding::Ansi, ""},
      // \uN beyond the code page: the fallback in single-byte text.
      {"{\\rtf1 a\\u1046?b}", TTextCoding::Ansi, "a?b"},
      {"{\\rtf1 a\\u1046?b}", TTextCoding::Utf8,
       "a\xd0\x96"
       "b"},
      {"{\\rtf1\\uc2 \\u-3913\\'83\\'84x}", TTextCoding::Utf8, "\xef\x82\xb7x"},
      {"{\\rtf1 \\u-10179?\\u-8704?}", TTextCoding::Utf8, "\xf0\x9f\x98\x80"},
      // Special characters and line breaks.
      {"{\\rtf1 \\lquote q\\rquote\\line\\~end\\-}", TTextCoding::Ansi,
       "\x91q\x92\r\n\xa0"
       "end"},
      // Skipped destinations and ignorable groups.
      {"{\\rtf1{\\info{\\title T}}{\\*\\unknown x}{\\pict 0102}kept}", TTextCoding::Ansi, "kept"},
      // Broken input: unbalanced groups, a truncated escape, a lone backslash.
      {"{\\rtf1 open {group", TTextCoding::Ansi, "open group"},
      {"{\\rtf1 a}}}b", TTextCoding::Ansi, "a"},
      // Nothing after the document's closing brace belongs to it.
      {std::string("{\\rtf1 end\\par\r\n} \0", 18), TTextCoding::Ansi, "end"},
      {"{\\rtf1 x\\'4", TTextCoding::Ansi, "x\x04"},
      {"{\\rtf1 x\\", TTextCoding::Ansi, "x"},
      {"{\\rtf1 x\\'", TTextCoding::Ansi, "x"},
      {"{\\rtf1 \\par\\par}", TTextCoding::Ansi, "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RichToText(c.in, c.coding), c.text);
  }
}

TEST(Rtf, WritesWhatReadsBack) {
  const std::string texts[] = {
      "",
      "one line",
      "two\r\nlines",
      "\r\nleading and trailing\r\n",
      "tab\there",
      "{braces} and \\backslash",
      "caf\xc3\xa9 \xe2\x82\xac \xd0\x96 \xf0\x9f\x98\x80",
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    TRtfFont font;
    font.Name = "Courier New";
    font.Size = 10;
    font.Color = 0x0000FF;
    const std::string rich = TextToRich(t, TTextCoding::Utf8, font);
    EXPECT_TRUE(IsRichText(rich));
    EXPECT_NE(rich.find("Courier New;"), std::string::npos);
    EXPECT_NE(rich.find("\\fs20"), std::string::npos);
    EXPECT_NE(rich.find("\\red255\\green0\\blue0"), std::string::npos);
    EXPECT_EQ(RichToText(rich, TTextCoding::Utf8), t);
  }
  // Single-byte text keeps its bytes.
  const std::string ansi = "caf\xe9 \x80";
  EXPECT_EQ(RichToText(TextToRich(ansi, TTextCoding::Ansi), TTextCoding::Ansi), ansi);
  EXPECT_NE(TextToRich(ansi, TTextCoding::Ansi).find("caf\\'e9 \\'80"), std::string::npos);
}

TEST(Rtf, NeverFailsOnHostileInput) {
  std::string deep = "{\\rtf1 ";
  deep += std::string(100000, '{') + "x" + std::string(100000, '}');
  EXPECT_EQ(RichToText(deep, TTextCoding::Ansi), "x");
  std::string words = "{\\rtf1 \\" + std::string(5000, 'a') + "99999999999999999 y}";
  EXPECT_EQ(RichToText(words, TTextCoding::Ansi), "y");
  EXPECT_EQ(RichToText("{\\rtf1 \\u-99999999999?z}", TTextCoding::Utf8).back(), 'z');
}
