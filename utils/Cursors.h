// Registration of the four application cursors in the screen's cursor table.
// Runs once at start-up on the main thread, before any window selects a
// cursor; the table itself is the platform's and is not locked.
#pragma once

#include <windows.h>

// Ids under which windows select the application cursors.
constexpr int crArrowWait = 101;  // "ArrowWait": arrow with a small hourglass
constexpr int crZoomCross = 102;  // "ZoomCross": full-size thin cross hair
constexpr int crHandMove = 103;   // "HandMove": open hand, fingers up
constexpr int crClickRot = 104;   // "ClickRot": cross hair and an inverting three-armed figure

// Loads each cursor by its resource name from the program's own module and
// stores it under its id, replacing a cursor already there. A cursor that
// cannot be loaded leaves its id empty; nothing is reported.
void RegisterCursors();

// The same from the resources of `module` (a program or a resource DLL).
void RegisterCursors(HINSTANCE module);
