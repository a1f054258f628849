// The pictures of the window's buttons and of its logo, drawn with GDI at
// the size asked for, so that they stay sharp at any DPI.
#pragma once

#include <windows.h>
#include <commctrl.h>

enum class TGlyph {
  Description,
  FileInfo,
  ArchiveList,
  SearchResult,
  About,
  Copy,
  Paste,
  Font,
  Search,
  Print,
  Clean,
  AutoLoad,
  Lock,
  Help,
};

// An image list of Size x Size images holding Glyphs in order.
HIMAGELIST MakeGlyphList(const TGlyph* Glyphs, int Count, int Size);
// Draws the logo into R of Dc.
void DrawLogo(HDC Dc, const RECT& R);
