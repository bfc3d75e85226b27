// The screen's cursor table: application cursors registered under integer ids
// so that any window can select them. Process state, like the platform's
// screen object; filled at start-up and read on the main (GUI) thread.
#pragma once

#include <windows.h>

#include <map>

namespace plat {

class CursorTable {
public:
  // Stores `cursor` under `id`, first removing whatever was there; a null
  // cursor leaves the id without one.
  void Set(int id, HCURSOR cursor);
  // The cursor under `id`, or null.
  HCURSOR Get(int id) const;

private:
  std::map<int, HCURSOR> cursors_;
};

// The process's screen object.
struct TScreen {
  CursorTable Cursors;
};
TScreen& Screen();

}  // namespace plat
