// The platform's picture decoder (IPicture) rendered into a bitmap.
#include "app/win32/Picture.h"

#include <ocidl.h>
#include <olectl.h>

#include <cstring>

// Copies the bytes into movable global memory, has OleLoadPicture read them through a stream and
// renders the IPicture over white into a screen-compatible bitmap. Width and Height are set only
// once the picture has loaded.
HBITMAP PlatformPicture(const std::vector<uint8_t>& Bytes, int& Width, int& Height) {
  if (Bytes.empty()) return nullptr;
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, Bytes.size());
  if (!mem) return nullptr;
  memcpy(GlobalLock(mem), Bytes.data(), Bytes.size());
  GlobalUnlock(mem);
  IStream* stream = nullptr;
  // TRUE makes the stream the memory's owner, so its Release frees both; only a failed creation
  // leaves the block to be freed here.
  if (FAILED(CreateStreamOnHGlobal(mem, TRUE, &stream))) {
    GlobalFree(mem);
    return nullptr;
  }
  IPicture* pic = nullptr;
  HRESULT hr = OleLoadPicture(stream, LONG(Bytes.size()), FALSE, IID_IPicture,
                              reinterpret_cast<void**>(&pic));
  stream->Release();
  if (FAILED(hr) || !pic) return nullptr;
  OLE_XSIZE_HIMETRIC hw = 0;
  OLE_YSIZE_HIMETRIC hh = 0;
  pic->get_Width(&hw);
  pic->get_Height(&hh);
  HDC screen = GetDC(nullptr);
  // HIMETRIC (0.01 mm) to pixels of the picture's own 96-DPI grid.
  Width = MulDiv(hw, 96, 2540);
  Height = MulDiv(hh, 96, 2540);
  HBITMAP bmp = nullptr;
  if (Width > 0 && Height > 0) {
    bmp = CreateCompatibleBitmap(screen, Width, Height);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all = {0, 0, Width, Height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // HIMETRIC heights run upward, so the source starts at hh with a negative height.
    pic->Render(dc, 0, 0, Width, Height, 0, hh, hw, -hh, nullptr);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  ReleaseDC(nullptr, screen);
  pic->Release();
  return bmp;
}
