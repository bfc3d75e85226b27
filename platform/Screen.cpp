// The cursor table of the process's screen object.
#include "platform/Screen.h"

namespace plat {

void CursorTable::Set(int id, HCURSOR cursor) {
  cursors_.erase(id);
  if (cursor != nullptr) cursors_[id] = cursor;
}

HCURSOR CursorTable::Get(int id) const {
  const auto it = cursors_.find(id);
  return it == cursors_.end() ? nullptr : it->second;
}

TScreen& Screen() {
  static TScreen screen;
  return screen;
}

}  // namespace plat
