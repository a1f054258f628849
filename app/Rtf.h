// A small reader and writer of rich text: the subset a rich-edit control
// writes and reads for a description (groups, control words, \'hh, \uN,
// \par, font and colour tables).
//
// Reading never fails: what is not rich text (it does not begin with
// "{\rtf") is plain text as it stands, and broken rich text gives the text
// that could be recovered (unbalanced groups, truncated escapes and unknown
// control words are passed over), as the memo control shows it.
//
// Text coding. Descriptions are single-byte text of the Windows code page
// (TTextCoding::Ansi, what the Windows builds use). Where the platform's
// text is UTF-8 (POSIX), TTextCoding::Utf8 turns \'hh (code page 1252) and
// \uN into UTF-8 on reading and writes non-ASCII characters as \'hh or \uN.
//
// Plain text uses CR LF between paragraphs. The final paragraph mark of a
// document is implicit (a rich-edit control keeps one after the last
// character): the writer always ends with \par, the reader drops the
// document's last paragraph mark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class TTextCoding { Ansi, Utf8 };

// The platform's own: Ansi on Windows, Utf8 elsewhere.
TTextCoding PlatformTextCoding();

// True when Bytes begin with "{\rtf" (what the memo loads as rich text).
bool IsRichText(std::string_view Bytes);

// The text Bytes show: rich text read as such, anything else as it stands.
std::string RichToText(std::string_view Bytes, TTextCoding Coding);

// The default text attributes a written document carries.
struct TRtfFont {
  std::string Name = "MS Sans Serif";
  int Size = 8;        // points
  int32_t Color = -1;  // 0x00BBGGRR; negative: the system's text colour (no table)
};

// Text as a rich-text document of the shape a rich-edit control writes.
std::string TextToRich(std::string_view Text, TTextCoding Coding, const TRtfFont& Font = {});
