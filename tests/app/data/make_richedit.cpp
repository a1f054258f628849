// Makes the rich-edit samples of tests/app/data (richedit_*.rtf with the
// control's own text of each in richedit_*.txt): a RichEdit 2.0 control
// under Wine is given a text with the window's default font and some
// formatting, and streams it out as rich text; the text is what the
// control reports for it (CR LF between lines).
//
//   i686-w64-mingw32-g++ -O2 -static -o make_richedit.exe make_richedit.cpp -lgdi32
//   wine make_richedit.exe OUTDIR
//
// Not part of the build: the samples are kept as they came out.
#include <windows.h>
#include <richedit.h>

#include <cstdio>
#include <string>

namespace {

std::string outDir;

DWORD CALLBACK Collect(DWORD_PTR Cookie, LPBYTE Buf, LONG Cb, LONG* Done) {
  reinterpret_cast<std::string*>(Cookie)->append(reinterpret_cast<char*>(Buf), size_t(Cb));
  *Done = Cb;
  return 0;
}

void Save(const std::string& Name, const std::string& Bytes) {
  FILE* f = std::fopen((outDir + "\\" + Name).c_str(), "wb");
  std::fwrite(Bytes.data(), 1, Bytes.size(), f);
  std::fclose(f);
}

void SetFont(HWND E, const char* Face, int Points, DWORD Effects, COLORREF Color, bool All) {
  CHARFORMAT2A cf = {};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_COLOR;
  cf.dwEffects = Effects;
  cf.yHeight = Points * 20;
  cf.crTextColor = Color;
  lstrcpynA(cf.szFaceName, Face, LF_FACESIZE);
  SendMessageA(E, EM_SETCHARFORMAT, All ? SCF_ALL : SCF_SELECTION, LPARAM(&cf));
}

void Sample(HWND E, const char* Name, const wchar_t* Text, int BoldFrom, int BoldTo) {
  SetWindowTextW(E, Text);
  SetFont(E, "MS Sans Serif", 8, CFE_AUTOCOLOR, 0, true);
  if (BoldTo > BoldFrom) {
    SendMessageA(E, EM_SETSEL, BoldFrom, BoldTo);
    SetFont(E, "Arial", 12, CFE_BOLD, RGB(255, 0, 0), false);
  }
  std::string rtf;
  EDITSTREAM es = {DWORD_PTR(&rtf), 0, Collect};
  SendMessageA(E, EM_STREAMOUT, SF_RTF, LPARAM(&es));
  Save(std::string("richedit_") + Name + ".rtf", rtf);
  GETTEXTEX gt = {};
  char text[4096] = {};
  gt.cb = sizeof text;
  gt.flags = GT_USECRLF;
  gt.codepage = CP_ACP;
  SendMessageA(E, EM_GETTEXTEX, WPARAM(&gt), LPARAM(text));
  Save(std::string("richedit_") + Name + ".txt", text);
}

}  // namespace

int main(int argc, char** argv) {
  outDir = argc > 1 ? argv[1] : ".";
  LoadLibraryA("riched20.dll");
  HWND e = CreateWindowExW(0, L"RichEdit20W", L"", WS_POPUP | ES_MULTILINE, 0, 0, 300, 200, nullptr,
                           nullptr, GetModuleHandle(nullptr), nullptr);
  if (!e) return 1;
  Sample(e, "plain", L"A description of one line", 0, 0);
  Sample(e, "lines", L"First line\r\nSecond line\r\n\r\nAfter an empty line", 0, 0);
  Sample(e, "ansi", L"Caf\u00e9 na\u00efve \u20ac 100 \u2013 \u201cquoted\u201d\tand a tab", 0, 0);
  Sample(e, "symbols", L"Braces {like these} and a back\\slash", 0, 0);
  Sample(e, "formatted", L"Plain, then bold red Arial, then plain again", 12, 26);
  Sample(e, "unicode", L"Cyrillic \u0416\u0438\u0432\u043e and Greek \u03a9", 0, 0);
  DestroyWindow(e);
  return 0;
}
