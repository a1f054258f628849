/*
 * Paints small pictures with GDI and packs them into an image list. Each picture is laid out on a
 * grid of 16 units and scaled to pixels by G as it is drawn, so one set of coordinates serves
 * every size. MakeGlyphList clears a bitmap to the mask colour, lets Draw compose the picture from
 * the helper shapes, and adds the result with that colour made transparent. DrawLogo stands apart
 * and paints straight into the caller's DC.
 */
#include "app/win32/Icons.h"

namespace {

// The colour that the image list treats as transparent.
const COLORREF kMaskColor = RGB(255, 0, 255);

// Holds a pen and a brush selected into the DC for as long as it lives, then puts the old ones
// back. A fill of kMaskColor means no fill at all, so what lies beneath stays visible.
struct TPen {
  HDC dc;
  HGDIOBJ oldPen, oldBrush;
  TPen(HDC Dc, COLORREF Line, COLORREF Fill, int Width) : dc(Dc) {
    oldPen = SelectObject(dc, CreatePen(PS_SOLID, Width, Line));
    oldBrush = SelectObject(dc, Fill == kMaskColor ? GetStockObject(NULL_BRUSH)
                                                   : static_cast<HGDIOBJ>(CreateSolidBrush(Fill)));
  }
  ~TPen() {
    // Selecting the old pen hands back ours, which may be deleted only once it is out of the DC.
    DeleteObject(SelectObject(dc, oldPen));
    HGDIOBJ b = SelectObject(dc, oldBrush);
    // The hollow brush is a stock object, not one made here, so it is left alone.
    if (b != GetStockObject(NULL_BRUSH)) DeleteObject(b);
  }
};

// Scales a coordinate of the 16-unit design grid to the image size.
int G(int V, int Size) { return MulDiv(V, Size, 16); }

// Rectangle leaves out the right and bottom edges, so a box reaching unit 16 still shows its whole
// outline. The outline stays one pixel wide at any size.
void Box(HDC dc, int S, int l, int t, int r, int b, COLORREF line, COLORREF fill) {
  TPen p(dc, line, fill, 1);
  Rectangle(dc, G(l, S), G(t, S), G(r, S), G(b, S));
}

void Disc(HDC dc, int S, int l, int t, int r, int b, COLORREF line, COLORREF fill) {
  TPen p(dc, line, fill, 1);
  Ellipse(dc, G(l, S), G(t, S), G(r, S), G(b, S));
}

void Line(HDC dc, int S, int x0, int y0, int x1, int y1, COLORREF c, int w = 1) {
  // A thin line scaled down could round to a width of 0, so 1 is the least.
  TPen p(dc, c, kMaskColor, G(w, S) > 0 ? G(w, S) : 1);
  MoveToEx(dc, G(x0, S), G(y0, S), nullptr);
  LineTo(dc, G(x1, S), G(y1, S));
}

void Letter(HDC dc, int S, const char* text, int l, int t, int r, int b, COLORREF c, int height,
            bool serif = false) {
  // The negative height sets the size of the characters themselves, in scaled grid units.
  HFONT f = CreateFontA(-G(height, S), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                        ANTIALIASED_QUALITY, 0, serif ? "Times New Roman" : "Tahoma");
  HGDIOBJ old = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, c);
  RECT rc = {G(l, S), G(t, S), G(r, S), G(b, S)};
  DrawTextA(dc, text, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  DeleteObject(SelectObject(dc, old));
}

void Page(HDC dc, int S, int l, int t, int r, int b) {
  Box(dc, S, l, t, r, b, RGB(64, 64, 64), RGB(255, 255, 255));
  // The text lines stay clear of the border: a page from 1 to 15 gets them at 4, 6, 8, 10 and 12.
  for (int y = t + 3; y < b - 2; y += 2) Line(dc, S, l + 2, y, r - 2, y, RGB(40, 70, 160));
}

void Magnifier(HDC dc, int S, int l, int t, int d) {
  // The handle comes first so that the lens covers its inner end.
  Line(dc, S, l + d - 2, t + d - 2, l + d + 4, t + d + 4, RGB(90, 60, 20), 2);
  Disc(dc, S, l, t, l + d, t + d, RGB(30, 30, 30), RGB(190, 225, 255));
}

// Shapes are painted in order and later ones cover earlier ones, so the order of the calls within
// a case matters.
void Draw(HDC dc, int S, TGlyph g) {
  const COLORREF blue = RGB(30, 80, 190), dark = RGB(40, 40, 40), white = RGB(255, 255, 255);
  switch (g) {
    case TGlyph::Description: Page(dc, S, 2, 1, 14, 15); break;
    case TGlyph::FileInfo:
      Disc(dc, S, 1, 1, 15, 15, RGB(20, 60, 150), blue);
      Letter(dc, S, "i", 1, 1, 15, 15, white, 12, true);
      break;
    case TGlyph::ArchiveList:
      Box(dc, S, 1, 3, 15, 14, RGB(100, 60, 20), RGB(200, 150, 80));
      Box(dc, S, 1, 3, 15, 6, RGB(100, 60, 20), RGB(160, 110, 50));
      Box(dc, S, 6, 6, 10, 9, dark, RGB(230, 210, 120));
      break;
    case TGlyph::SearchResult:
      Page(dc, S, 1, 1, 11, 15);
      // The lens spans 7 to 13 across, and its handle runs on to 17, where the edge of the bitmap
      // clips it.
      Magnifier(dc, S, 7, 6, 6);
      break;
    case TGlyph::About:
      Disc(dc, S, 1, 1, 15, 15, RGB(150, 110, 0), RGB(250, 210, 40));
      Letter(dc, S, "?", 1, 1, 15, 15, dark, 12);
      break;
    case TGlyph::Copy:
      Page(dc, S, 1, 1, 10, 11);
      Page(dc, S, 6, 5, 15, 15);
      break;
    case TGlyph::Paste:
      Box(dc, S, 2, 2, 13, 15, RGB(100, 60, 20), RGB(190, 140, 70));
      Box(dc, S, 5, 1, 10, 4, dark, RGB(160, 160, 160));
      Page(dc, S, 7, 6, 15, 15);
      break;
    case TGlyph::Font: Letter(dc, S, "A", 0, 0, 16, 16, RGB(160, 20, 20), 15, true); break;
    case TGlyph::Search: Magnifier(dc, S, 1, 1, 10); break;
    case TGlyph::Print:
      Box(dc, S, 4, 1, 12, 7, dark, white);
      Box(dc, S, 1, 6, 15, 12, dark, RGB(170, 170, 170));
      Box(dc, S, 4, 10, 12, 15, dark, white);
      Line(dc, S, 12, 8, 14, 8, RGB(0, 160, 0));
      break;
    case TGlyph::Clean:
      Box(dc, S, 3, 4, 13, 15, dark, RGB(200, 200, 210));
      Box(dc, S, 2, 2, 14, 4, dark, RGB(150, 150, 160));
      Line(dc, S, 6, 6, 6, 13, dark);
      Line(dc, S, 10, 6, 10, 13, dark);
      break;
    case TGlyph::AutoLoad:
      Box(dc, S, 1, 2, 15, 14, dark, RGB(150, 200, 255));
      Disc(dc, S, 9, 4, 13, 8, RGB(220, 160, 0), RGB(255, 220, 0));
      {
        // The inner block ends the pen's life right after the polygon, which restores the DC's own
        // objects.
        TPen p(dc, RGB(0, 110, 0), RGB(40, 160, 40), 1);
        POINT hill[] = {{G(2, S), G(13, S)}, {G(6, S), G(7, S)}, {G(10, S), G(13, S)}};
        Polygon(dc, hill, 3);
      }
      break;
    case TGlyph::Lock:
      // Two unfilled rings make the shackle and leave its inside transparent. The body, drawn
      // after them from unit 7 down, hides their lower part.
      Disc(dc, S, 4, 1, 12, 10, dark, kMaskColor);
      Disc(dc, S, 5, 2, 11, 9, dark, kMaskColor);
      Box(dc, S, 2, 7, 14, 15, RGB(120, 90, 0), RGB(230, 180, 30));
      Box(dc, S, 7, 9, 9, 13, dark, dark);
      break;
    case TGlyph::Help:
      Disc(dc, S, 1, 1, 15, 15, RGB(20, 60, 150), blue);
      Letter(dc, S, "?", 1, 1, 15, 15, white, 12);
      break;
  }
}

}  // namespace

// Image i of the list shows Glyphs[i]. The caller owns the list and must destroy it.
HIMAGELIST MakeGlyphList(const TGlyph* Glyphs, int Count, int Size) {
  HIMAGELIST list = ImageList_Create(Size, Size, ILC_COLOR24 | ILC_MASK, Count, 0);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  for (int i = 0; i < Count; ++i) {
    // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and would yield
    // another one.
    HBITMAP bmp = CreateCompatibleBitmap(screen, Size, Size);
    HGDIOBJ old = SelectObject(dc, bmp);
    HBRUSH mask = CreateSolidBrush(kMaskColor);
    RECT all = {0, 0, Size, Size};
    // Whatever the picture leaves unpainted keeps this colour and so becomes transparent.
    FillRect(dc, &all, mask);
    DeleteObject(mask);
    Draw(dc, Size, Glyphs[i]);
    // The bitmap must be out of the DC before the image list can use it.
    SelectObject(dc, old);
    ImageList_AddMasked(list, bmp, kMaskColor);
    // The list has copied the image, so the bitmap is no longer needed.
    DeleteObject(bmp);
  }
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return list;
}

void DrawLogo(HDC Dc, const RECT& R) {
  HBRUSH b = CreateSolidBrush(RGB(30, 80, 190));
  RECT box = {R.left + 2, R.top + 3, R.right - 2, R.bottom - 3};
  FillRect(Dc, &box, b);
  DeleteObject(b);
  // The letters take six tenths of the box: for an R 48 pixels high the box is 42, and the height
  // comes to 25.
  const int h = (box.bottom - box.top) * 6 / 10;
  HFONT f = CreateFontA(-h, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY,
                        0, "Times New Roman");
  HGDIOBJ old = SelectObject(Dc, f);
  SetBkMode(Dc, TRANSPARENT);
  SetTextColor(Dc, RGB(255, 255, 255));
  DrawTextA(Dc, "V?", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  DeleteObject(SelectObject(Dc, old));
}
