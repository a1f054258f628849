// GUI scenarios of the picture preview: drawn beside the memo, shown in the
// whole window and back, a large JPEG decoded at the preview's scale.
#include "tests/gui/Scenarios.h"

#include <windows.h>

#include <string>

#include "tests/gui/GuiHarness.h"

namespace vorgui {

// A picture is previewed beside the memo; a double click shows it in the
// whole window and another brings the window back.
void Preview() {
  const struct {
    const char* File;
    COLORREF Colour;
  } rows[] = {{"bmp_24.bmp", RGB(255, 0, 0)}, {"jfif_40x24.jpg", RGB(0, 0, 255)}};
  for (const auto& row : rows) {
    const std::string target = env.Source + "\\tests\\app\\data\\" + row.File;
    TVor v(target);
    if (!v.hwnd) return;
    HWND image = FindWindowExA(v.hwnd, nullptr, "TVorImage", nullptr);
    for (int i = 0; i < 40 && !(image && IsWindowVisible(image)); ++i) Sleep(50);
    RECT r = {};
    GetWindowRect(image, &r);
    Check(image && IsWindowVisible(image) && r.right - r.left > 20,
          std::string(row.File) + ": the preview is shown (" + std::to_string(r.right - r.left) +
              " pixels wide)");
    COLORREF seen = 0;
    Check(
        PreviewShows(image, (r.right - r.left) / 2, (r.bottom - r.top) / 2, row.Colour, 5000, seen),
        std::string(row.File) + ": the picture is drawn in its middle (" + Rgb(seen) + ")");
    v.Shot(row.File);
    PostMessageA(image, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    v.Settle();
    Check(IsZoomed(v.hwnd) != 0, "a double click shows it in the whole window");
    PostMessageA(image, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
    v.Settle();
    Check(IsZoomed(v.hwnd) == 0, "another brings the window back");
    v.CloseByEsc();
  }
}

// A 12-megapixel JPEG (4000 x 3000, orange left half, navy right half, made
// by the build) is decoded at the scale of the preview and shown soon; a
// double click decodes it whole, another shows that fitted.
void PreviewBig() {
  const std::string target = env.Work + "\\big_4000x3000.jpg";
  const COLORREF orange = RGB(255, 165, 0), navy = RGB(0, 0, 128);
  const DWORD started = GetTickCount();
  TVor v(target);
  if (!v.hwnd) return;
  HWND image = FindWindowExA(v.hwnd, nullptr, "TVorImage", nullptr);
  RECT r = {};
  GetClientRect(image, &r);
  COLORREF left = 0, right = 0;
  const bool shown = PreviewShows(image, r.right / 4, r.bottom / 2, orange, 20000, left) &&
                     PreviewShows(image, r.right * 3 / 4, r.bottom / 2, navy, 1000, right);
  const DWORD ms = GetTickCount() - started;
  Check(shown, "the picture is fitted into the preview (" + Rgb(left) + " | " + Rgb(right) + ", " +
                   std::to_string(r.right) + "x" + std::to_string(r.bottom) + ")");
  Check(ms < 15000, "within " + std::to_string(ms) + " ms of the start");
  v.Shot("fitted");
  // The whole picture is decoded for the actual size (the screen of a
  // maximised window cannot be read back under Xvfb: no pixels checked).
  const DWORD before = GetTickCount();
  PostMessageA(image, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
  v.Settle();
  for (int i = 0; i < 100 && !IsZoomed(v.hwnd); ++i) Sleep(50);
  Check(IsZoomed(v.hwnd) != 0, "a double click shows it at actual size (" +
                                   std::to_string(GetTickCount() - before) + " ms)");
  PostMessageA(image, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
  v.Settle();
  for (int i = 0; i < 100 && IsZoomed(v.hwnd); ++i) Sleep(50);
  GetClientRect(image, &r);
  const bool again = PreviewShows(image, r.right / 4, r.bottom / 2, orange, 5000, left) &&
                     PreviewShows(image, r.right * 3 / 4, r.bottom / 2, navy, 1000, right);
  Check(!IsZoomed(v.hwnd) && again, "another brings the window back, the picture fitted again (" +
                                        Rgb(left) + " | " + Rgb(right) + ")");
  v.Shot("restored");
  v.CloseByEsc();
}

}  // namespace vorgui
