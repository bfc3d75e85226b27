// How an input lamp is drawn: a round lamp, lit green or dark, with its bit
// number in it. Called on the window's thread from WM_DRAWITEM.
#pragma once

#include <windows.h>

namespace vornapanel {

void DrawLamp(const DRAWITEMSTRUCT& item, int bit, bool lit, bool known);

}  // namespace vornapanel
