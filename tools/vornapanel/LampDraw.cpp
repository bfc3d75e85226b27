// Drawing an input lamp (see LampDraw.h).
#include "LampDraw.h"

#include <string>


namespace vornapanel {

namespace {

// GDI objects made for one drawing and deleted after it.
struct GdiObject {
  explicit GdiObject(HGDIOBJ o) : object(o) {}
  // Runs at the end of DrawLamp, after the old objects are selected back; GDI does not delete a
  // pen or brush that is still selected into a device context.
  ~GdiObject() {
    if (object != nullptr) DeleteObject(object);
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
  HGDIOBJ object;
};

}  // namespace

void DrawLamp(const DRAWITEMSTRUCT& item, int bit, bool lit, bool known) {
  const HDC dc = item.hDC;
  const RECT r = item.rcItem;
  // Clears the whole rectangle first, as the ellipse leaves the corners untouched; the system
  // colour brush belongs to Windows and is not deleted.
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));

  // Not known is tested first, so it gives grey whatever lit says.
  const COLORREF fill = !known ? RGB(200, 200, 200) : lit ? RGB(40, 200, 60) : RGB(70, 80, 70);
  const COLORREF rim = !known ? RGB(150, 150, 150) : lit ? RGB(20, 120, 30) : RGB(40, 45, 40);
  const GdiObject brush(CreateSolidBrush(fill));
  const GdiObject pen(CreatePen(PS_SOLID, 1, rim));
  const HGDIOBJ oldBrush = SelectObject(dc, brush.object);
  const HGDIOBJ oldPen = SelectObject(dc, pen.object);
  Ellipse(dc, r.left, r.top, r.right, r.bottom);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);

  const std::string text = std::to_string(bit);
  // The font is the control's own, so it is only borrowed; null means the system font, and the
  // context's current font is then kept.
  const auto font = reinterpret_cast<HGDIOBJ>(SendMessageA(item.hwndItem, WM_GETFONT, 0, 0));
  const HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, !known ? RGB(100, 100, 100) : lit ? RGB(0, 0, 0) : RGB(255, 255, 255));
  RECT textRect = r;
  // DT_VCENTER takes effect only together with DT_SINGLELINE.
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (oldFont != nullptr) SelectObject(dc, oldFont);
}

}  // namespace vornapanel
