// How an input lamp is drawn: a round lamp, lit green or dark (grey while
// not known), with its bit number in it in the control's font. Called on the window's thread from WM_DRAWITEM.
#pragma once

#include <windows.h>

namespace vornapanel {

void DrawLamp(const DRAWITEMSTRUCT& item, int bit, bool lit, bool known);

}  // namespace vornapanel
