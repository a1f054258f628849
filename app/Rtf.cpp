/*
 * Turns rich text into plain text and plain text back into rich text. Reading is a single pass
 * over the bytes: a stack keeps one state per open group, control words either change that state
 * or produce characters, and output gathers in one string together with a possible half of a
 * surrogate pair. Writing puts out a fixed header, then escapes the text character by character.
 * Both directions share the code page 1252 table, and the coding argument decides whether bytes
 * from 0x80 up are kept single or go through UTF-8.
 */
#include "app/Rtf.h"

#include <cstring>
#include <vector>

namespace {

// Code page 1252's characters 0x80..0x9F (0: unassigned, read as the byte's
// own value).
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

uint32_t Cp1252ToUnicode(uint8_t B) {
  if (B >= 0x80 && B < 0xA0 && kCp1252High[B - 0x80]) return kCp1252High[B - 0x80];
  return B;
}

// The code page 1252 byte of a character, or -1.
int UnicodeToCp1252(uint32_t C) {
  if (C < 0x80 || (C >= 0xA0 && C < 0x100)) return int(C);
  // The table's zeros cannot match, since C below 0x80 has already returned. So 0x81 gives -1 here
  // although Cp1252ToUnicode maps byte 0x81 to 0x81.
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == C) return 0x80 + i;
  return -1;
}

void AppendUtf8(std::string& S, uint32_t C) {
  // Surrogates and values above 0x10FFFF have no UTF-8 form; replacing them here lets callers pass
  // unchecked values. A valid 0x20AC becomes E2 82 AC.
  if (C > 0x10FFFF || (C >= 0xD800 && C < 0xE000)) C = 0xFFFD;
  if (C < 0x80) {
    S += char(C);
  } else if (C < 0x800) {
    S += char(0xC0 | (C >> 6));
    S += char(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    S += char(0xE0 | (C >> 12));
    S += char(0x80 | ((C >> 6) & 0x3F));
    S += char(0x80 | (C & 0x3F));
  } else {
    S += char(0xF0 | (C >> 18));
    S += char(0x80 | ((C >> 12) & 0x3F));
    S += char(0x80 | ((C >> 6) & 0x3F));
    S += char(0x80 | (C & 0x3F));
  }
}

// One UTF-8 character at S[I] (I advanced past it); an invalid sequence
// gives its first byte as a code page 1252 character.
uint32_t NextUtf8(std::string_view S, size_t& I) {
  const uint8_t b = uint8_t(S[I]);
  // n is the number of continuation bytes. ASCII, stray continuation bytes, C0, C1 and F5 upwards
  // get 0 and take the single-byte path below.
  const int n = b >= 0xF0 && b < 0xF5   ? 3
                : b >= 0xE0 && b < 0xF0 ? 2
                : b >= 0xC2 && b < 0xE0 ? 1
                                        : 0;
  uint32_t c = b & (0x3F >> n);
  // The last continuation byte must lie inside S, so the loop below never reads past the end of a
  // truncated sequence.
  bool ok = n > 0 && I + size_t(n) < S.size();
  for (int k = 1; ok && k <= n; ++k) {
    const uint8_t t = uint8_t(S[I + size_t(k)]);
    ok = (t & 0xC0) == 0x80;
    c = (c << 6) | (t & 0x3F);
  }
  // Smallest value allowed for each length, which rejects overlong forms: E0 80 80 decodes to 0,
  // below 0x800. Only its first byte is then consumed, so the caller still advances and the
  // following bytes are examined afresh.
  const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  if (!ok || c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
    ++I;
    return Cp1252ToUnicode(b);
  }
  I += size_t(n) + 1;
  return c;
}

// Groups whose content is not text. A group whose first control word is
// one of these is skipped whole, as is every "{\*\..." group.
const char* const kSkipped[] = {
    "fonttbl",   "colortbl",  "stylesheet", "info",      "pict",         "object",
    "header",    "footer",    "headerl",    "headerr",   "headerf",      "footerl",
    "footerr",   "footerf",   "footnote",   "fldinst",   "listtable",    "listoverridetable",
    "rsidtbl",   "themedata", "xmlnstbl",   "datastore", "latentstyles", "colorschememapping",
    "generator", "filetbl",   "revtbl",     "bkmkstart", "bkmkend",      "nonshppict",
};

bool IsSkipped(std::string_view Word) {
  for (const char* w : kSkipped)
    if (Word == w) return true;
  return false;
}

// Symbols that control words stand for, as code page 1252 bytes.
struct TSymbol {
  const char* Word;
  uint8_t Byte;
};
const TSymbol kSymbols[] = {
    {"lquote", 0x91}, {"rquote", 0x92}, {"ldblquote", 0x93}, {"rdblquote", 0x94},
    {"bullet", 0x95}, {"endash", 0x96}, {"emdash", 0x97},    {"tab", '\t'},
    {"cell", '\t'},   {"emspace", ' '}, {"enspace", ' '},    {"qmspace", ' '},
};
const char* const kBreaks[] = {"par", "line", "row", "sect", "page"};

// Reads one document. The input is held as a view, so its bytes must outlive the reader; output
// and surrogate state are never reset, so one object serves one Run.
class TReader {
 public:
  TReader(std::string_view In, TTextCoding Coding) : in_(In), coding_(Coding) {}

  std::string Run() {
    // The outermost group's opening brace.
    size_t i = 0;
    std::vector<TState> stack;
    TState st;
    while (i < in_.size()) {
      const char c = in_[i];
      if (c == '{') {
        ++i;
        // The inner group starts with a copy of Skip, Uc and FallbackLeft; the closing brace
        // restores the saved values, so a skipped group stops being skipped exactly at its own
        // end.
        stack.push_back(st);
        st.GroupStart = true;
        continue;
      }
      if (c == '}') {
        ++i;
        if (!stack.empty()) {
          st = stack.back();
          stack.pop_back();
        }
        // What follows the document's closing brace is not part of it
        // (writers add line ends, blanks or a NUL).
        if (stack.empty()) break;
        continue;
      }
      // Raw line ends only lay out the source: they neither count as fallback characters nor end
      // the group's start.
      if (c == '\r' || c == '\n') {
        ++i;
        continue;
      }
      if (c == '\\') {
        i = ControlAt(i, st);
        st.GroupStart = false;
        continue;
      }
      st.GroupStart = false;
      ++i;
      if (st.Skip) continue;
      if (st.FallbackLeft > 0) {
        --st.FallbackLeft;
        continue;
      }
      Byte(uint8_t(c));
    }
    // This must come before the trim. It can append U+FFFD while endsInBreak_ is still true, which
    // is why the last two bytes are compared as well; the flag in turn keeps a CR LF written as
    // \'0d\'0a from being dropped.
    FlushPendingSurrogate();
    // The document's final paragraph mark is implicit.
    if (endsInBreak_ && out_.size() >= 2 && out_.compare(out_.size() - 2, 2, "\r\n") == 0)
      out_.resize(out_.size() - 2);
    return out_;
  }

 private:
  struct TState {
    bool Skip = false;
    bool GroupStart = false;
    int Uc = 1;            // fallback characters after \uN
    int FallbackLeft = 0;  // fallback characters still to pass over
  };

  // Parses the control sequence at in_[I] (a backslash); returns the index
  // after it.
  size_t ControlAt(size_t I, TState& St) {
    ++I;
    if (I >= in_.size()) return I;
    const char c = in_[I];
    if (!IsAlpha(c)) {
      ++I;
      if (c == '\'') {
        int v = 0, n = 0;
        while (n < 2 && I < in_.size() && HexValue(in_[I]) >= 0) {
          v = v * 16 + HexValue(in_[I]);
          ++I;
          ++n;
        }
        // The digits are consumed before this test, so they cannot turn up as text. A single digit
        // is accepted (\'4 followed by a non-digit gives byte 4); none at all produces nothing.
        if (n == 0 || St.Skip) return I;
        if (St.FallbackLeft > 0) {
          --St.FallbackLeft;
          return I;
        }
        Byte(uint8_t(v));
        return I;
      }
      if (c == '*' && St.GroupStart) {
        St.Skip = true;
        return I;
      }
      if (St.Skip) return I;
      // An escaped backslash or brace is one fallback character, just like a plain one.
      if (St.FallbackLeft > 0 && (c == '\\' || c == '{' || c == '}')) {
        --St.FallbackLeft;
        return I;
      }
      switch (c) {
        case '\\':
        case '{':
        case '}': Byte(uint8_t(c)); break;
        case '~': Byte(0xA0); break;
        case '_': Byte('-'); break;
        case '\r':
        case '\n': Break(); break;  // "\" before a line end is \par
        default: break;             // \- (optional hyphen), \| and others
      }
      return I;
    }
    size_t start = I;
    while (I < in_.size() && IsAlpha(in_[I]) && I - start < 32) ++I;
    std::string_view word = in_.substr(start, I - start);
    while (I < in_.size() && IsAlpha(in_[I])) ++I;  // an absurdly long word
    bool hasParam = false;
    bool negative = false;
    int64_t param = 0;
    // A minus sign belongs to the parameter only when a digit follows; in "\par-x" it stays in the
    // text.
    if (I < in_.size() && in_[I] == '-' && I + 1 < in_.size() && IsDigit(in_[I + 1])) {
      negative = true;
      ++I;
    }
    while (I < in_.size() && IsDigit(in_[I])) {
      if (param < 100000000) param = param * 10 + (in_[I] - '0');
      hasParam = true;
      ++I;
    }
    if (negative) param = -param;
    if (I < in_.size() && in_[I] == ' ') ++I;  // the delimiting space

    // Kept before clearing, because only the first control word of a group may mark it as skipped.
    const bool groupStart = St.GroupStart;
    St.GroupStart = false;
    if (St.Skip) return I;
    if (groupStart && IsSkipped(word)) {
      St.Skip = true;
      return I;
    }
    if (word == "uc") {
      St.Uc = hasParam && param >= 0 && param < 16 ? int(param) : 1;
      return I;
    }
    if (word == "u" && hasParam) {
      St.FallbackLeft = 0;
      int32_t v = int32_t(param);
      // Values above 32767 are written as negative 16-bit numbers: -10179 + 65536 = 55357, which
      // is 0xD83D.
      if (v < 0) v += 65536;
      Unicode(uint32_t(v), St);
      return I;
    }
    if (St.FallbackLeft > 0) {
      // A control word inside the fallback stands for one character.
      --St.FallbackLeft;
      return I;
    }
    for (const char* b : kBreaks)
      if (word == b) {
        Break();
        return I;
      }
    for (const TSymbol& s : kSymbols)
      if (word == s.Word) {
        Byte(s.Byte);
        return I;
      }
    return I;
  }

  // Sets how much fallback is passed over. The caller has already cleared FallbackLeft, so leaving
  // it at 0 in the single-byte branch lets the fallback through as ordinary text.
  void Unicode(uint32_t C, TState& St) {
    if (coding_ == TTextCoding::Utf8) {
      St.FallbackLeft = St.Uc;
      if (C >= 0xD800 && C < 0xDC00) {
        FlushPendingSurrogate();
        highSurrogate_ = C;
        return;
      }
      if (C >= 0xDC00 && C < 0xE000 && highSurrogate_) {
        // Joins the halves: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The stored
        // half is cleared before Emit, which would otherwise put U+FFFD in front of the character.
        uint32_t full = 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (C - 0xDC00);
        highSurrogate_ = 0;
        Emit(full);
        return;
      }
      Emit(C);
      return;
    }
    // Single-byte text: the character's byte in the code page when it has
    // one, else the writer's fallback (or "?" when it gave none).
    int b = UnicodeToCp1252(C);
    if (b >= 0) {
      St.FallbackLeft = St.Uc;
      Byte(uint8_t(b));
    } else if (St.Uc == 0) {
      Byte('?');
    }
  }

  // A high half whose low half did not follow directly becomes one U+FFFD. Emit, Byte and Break
  // call this first, so the replacement keeps its place in the text.
  void FlushPendingSurrogate() {
    if (highSurrogate_) {
      highSurrogate_ = 0;
      AppendUtf8(out_, 0xFFFD);
    }
  }

  void Emit(uint32_t C) {
    FlushPendingSurrogate();
    AppendUtf8(out_, C);
    endsInBreak_ = false;
  }

  // In UTF-8 mode B is a code page 1252 byte and is converted from 0x80 up; in Ansi mode it is
  // stored unchanged.
  void Byte(uint8_t B) {
    if (coding_ == TTextCoding::Utf8 && B >= 0x80) {
      Emit(Cp1252ToUnicode(B));
      return;
    }
    FlushPendingSurrogate();
    out_ += char(B);
    endsInBreak_ = false;
  }

  void Break() {
    FlushPendingSurrogate();
    out_ += "\r\n";
    endsInBreak_ = true;
  }

  static bool IsAlpha(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }
  static bool IsDigit(char C) { return C >= '0' && C <= '9'; }
  static int HexValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
  }

  std::string_view in_;
  TTextCoding coding_;
  std::string out_;
  bool endsInBreak_ = false;
  // 0 when no half is waiting; set only in UTF-8 mode.
  uint32_t highSurrogate_ = 0;
};

void AppendInt(std::string& S, long long V) { S += std::to_string(V); }

}  // namespace

TTextCoding PlatformTextCoding() {
#ifdef _WIN32
  return TTextCoding::Ansi;
#else
  return TTextCoding::Utf8;
#endif
}

bool IsRichText(std::string_view Bytes) { return Bytes.substr(0, 5) == "{\\rtf"; }

std::string RichToText(std::string_view Bytes, TTextCoding Coding) {
  // Plain text is returned byte for byte, whatever Coding says.
  if (!IsRichText(Bytes)) return std::string(Bytes);
  return TReader(Bytes, Coding).Run();
}

std::string TextToRich(std::string_view Text, TTextCoding Coding, const TRtfFont& Font) {
  std::string s = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 ";
  for (char c : Font.Name)
    if (c != ';' && c != '{' && c != '}' && c != '\\') s += c;
  s += ";}}\r\n";
  const bool colour = Font.Color >= 0;
  if (colour) {
    // The lone semicolon is the empty entry 0, so the colour written here has index 1, which \cf1
    // selects. Red is the low byte: 0x000000FF gives \red255\green0\blue0.
    s += "{\\colortbl ;\\red";
    AppendInt(s, Font.Color & 0xFF);
    s += "\\green";
    AppendInt(s, (Font.Color >> 8) & 0xFF);
    s += "\\blue";
    AppendInt(s, (Font.Color >> 16) & 0xFF);
    s += ";}\r\n";
  }
  s += "\\viewkind4\\uc1\\pard";
  if (colour) s += "\\cf1";
  s += "\\f0\\fs";
  // \fs counts half-points: 8 points gives 16, which also stands in for sizes outside 1 to 999.
  AppendInt(s, Font.Size > 0 && Font.Size < 1000 ? Font.Size * 2 : 16);
  // Ends the \fs number; without it, text starting with a digit would be read as part of the size.
  s += ' ';
  auto hexByte = [&](int b) {
    static const char kHex[] = "0123456789abcdef";
    s += "\\'";
    s += kHex[(b >> 4) & 0xF];
    s += kHex[b & 0xF];
  };
  for (size_t i = 0; i < Text.size();) {
    const char c = Text[i];
    if (c == '\r' || c == '\n') {
      // CR LF counts as one paragraph end, a lone CR or LF as one each.
      i += (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ? 2 : 1;
      s += "\\par\r\n";
      continue;
    }
    if (c == '\\' || c == '{' || c == '}') {
      s += '\\';
      s += c;
      ++i;
      continue;
    }
    if (c == '\t') {
      s += "\\tab ";
      ++i;
      continue;
    }
    if (uint8_t(c) < 0x80) {
      s += c;
      ++i;
      continue;
    }
    if (Coding == TTextCoding::Ansi) {
      hexByte(uint8_t(c));
      ++i;
      continue;
    }
    uint32_t cp = NextUtf8(Text, i);
    int b = UnicodeToCp1252(cp);
    if (b >= 0) {
      hexByte(b);
      continue;
    }
    // Beyond the code page: \uN with "?" as the one fallback character,
    // a pair of surrogates above the basic plane.
    auto unit = [&](uint32_t u) {
      s += "\\u";
      AppendInt(s, u >= 0x8000 ? int(u) - 65536 : int(u));
      s += '?';
    };
    if (cp >= 0x10000) {
      // For 0x1F600 the remainder is 0xF600: its upper bits 0x3D give 0xD83D, its low ten bits
      // 0x200 give 0xDE00.
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  // The reader drops this one mark, so text that itself ends in CR LF is written with two and
  // keeps its own.
  s += "\\par\r\n}\r\n";
  return s;
}
