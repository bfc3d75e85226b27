// Fills the screen's cursor table with the application cursors. Main thread,
// at start-up; no state of its own. Cursors loaded from resources are shared
// by the system and never destroyed, so the table may keep the bare handles.
#include "utils/Cursors.h"

#include "platform/Application.h"
#include "platform/Screen.h"

namespace {

struct CursorResource {
  int id;
  const char* name;
};

// In id order.
constexpr CursorResource kCursors[] = {
    {crArrowWait, "ArrowWait"},
    {crZoomCross, "ZoomCross"},
    {crHandMove, "HandMove"},
    {crClickRot, "ClickRot"},
};

}  // namespace

void RegisterCursors(HINSTANCE module) {
  for (const CursorResource& cursor : kCursors) {
    plat::Screen().Cursors.Set(cursor.id, LoadCursorA(module, cursor.name));
  }
}

void RegisterCursors() { RegisterCursors(plat::ProgramInstance()); }
