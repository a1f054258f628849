// The RTF reader and writer against the rich-edit control itself: the
// samples in tests/app/data were streamed out by a RichEdit 2.0 control
// under Wine (data/make_richedit.cpp), each beside the control's own text;
// on Windows the control also reads what the writer writes, live.
#ifdef _WIN32
#include <windows.h>
#include <richedit.h>
#endif

#include <gtest/gtest.h>

#include "app/Rtf.h"
#include "rtl/Paths.h"
#include "tests/common/TestUtil.h"

namespace {

std::string Data(const std::string& Name) {
  return vortest::SourceDir() + "tests" + rtl::PathDelim + "app" + rtl::PathDelim + "data" +
         rtl::PathDelim + Name;
}

// Each name stands for a pair, richedit_<name>.rtf and richedit_<name>.txt; a new sample needs
// both.
const char* const kSamples[] = {"plain", "lines", "ansi", "symbols", "formatted", "unicode"};

}  // namespace

TEST(RichEdit, SamplesReadAsTheControlShowsThem) {
  for (const char* name : kSamples) {
    SCOPED_TRACE(name);
    const std::string rtf = vortest::ReadText(Data(std::string("richedit_") + name + ".rtf"));
    const std::string text = vortest::ReadText(Data(std::string("richedit_") + name + ".txt"));
    // Empty input reads back as empty text, so an empty pair would otherwise get through the text
    // comparison.
    ASSERT_FALSE(rtf.empty());
    EXPECT_TRUE(IsRichText(rtf));
    EXPECT_EQ(RichToText(rtf, TTextCoding::Ansi), text);
  }
  EXPECT_EQ(RichToText(vortest::ReadText(Data("richedit_unicode.rtf")), TTextCoding::Utf8),
            "Cyrillic \xd0\x96\xd0\xb8\xd0\xb2\xd0\xbe and Greek O");
}

#ifdef _WIN32
namespace {

// The reading position that Feed moves on between calls. It only points to the bytes, so the
// string must outlive the streaming.
struct TIn {
  const std::string* Bytes;
  size_t At;
};

// The control calls this repeatedly, asking for at most Cb bytes. Once the bytes are used up, n is
// 0 and the zero count in Done ends the stream; the returned 0 means no error.
DWORD CALLBACK Feed(DWORD_PTR Cookie, LPBYTE Buf, LONG Cb, LONG* Done) {
  TIn& in = *reinterpret_cast<TIn*>(Cookie);
  size_t n = std::min(size_t(Cb), in.Bytes->size() - in.At);
  memcpy(Buf, in.Bytes->data() + in.At, n);
  in.At += n;
  *Done = LONG(n);
  return 0;
}

}  // namespace

TEST(RichEdit, TheControlReadsWhatTheWriterWrites) {
  // Loading the library registers the RichEdit20A window class, so it has to come before the
  // window is created.
  ASSERT_NE(LoadLibraryA("riched20.dll"), nullptr);
  HWND e = CreateWindowExA(0, "RichEdit20A", "", WS_POPUP | ES_MULTILINE, 0, 0, 300, 200, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!e) GTEST_SKIP() << "no rich-edit control (no display)";
  const std::string texts[] = {"one line", "two\r\nlines\r\n\r\nand more",
                               "Caf\xe9 \x80 \x93q\x94\tx", "{braces} \\ back"};
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    TRtfFont font;
    font.Color = 0x0000FF;
    const std::string rtf = TextToRich(t, TTextCoding::Ansi, font);
    TIn in{&rtf, 0};
    EDITSTREAM es = {DWORD_PTR(&in), 0, Feed};
    // SendMessageA returns only when the streaming is over, so the pointers to the locals stay
    // valid. SF_RTF alone replaces the whole content, which lets one window serve all the texts.
    SendMessageA(e, EM_STREAMIN, SF_RTF, LPARAM(&es));
    char got[4096] = {};
    GETTEXTEX gt = {};
    gt.cb = sizeof got;
    // The control keeps a paragraph end as a single carriage return; this flag returns it as the
    // CR LF pair used in the texts.
    gt.flags = GT_USECRLF;
    gt.codepage = CP_ACP;
    SendMessageA(e, EM_GETTEXTEX, WPARAM(&gt), LPARAM(got));
    EXPECT_EQ(std::string(got), t);
  }
  DestroyWindow(e);
}
#endif
