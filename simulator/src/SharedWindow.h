// SharedWindow: one memory window of the emulated card, a page-file section
// mapped twice: the host's view (what HwGetMemoryRangePointer hands out) and
// the card's view (what the firmware and the control API use). Both views
// show the same bytes; keeping them apart lets the host's view be treated on
// its own (e.g. protected) without disturbing the card.
//
// Created once per card and never remapped, so both addresses stay valid for
// the life of the object. The bytes themselves are shared by the host, the
// firmware thread and test code without a lock, as a card's memory is: every
// access is one volatile byte access.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "platform/Handle.h"

namespace drvxsim {

class SharedWindow {
public:
  // Creates a zero-filled section of `size` bytes (rounded up to whole pages
  // by the system) and maps both views. Throws std::runtime_error on failure.
  explicit SharedWindow(std::size_t size);
  ~SharedWindow();

  SharedWindow(const SharedWindow&) = delete;
  SharedWindow& operator=(const SharedWindow&) = delete;

  volatile std::uint8_t* HostView() const noexcept { return host_; }
  volatile std::uint8_t* CardView() const noexcept { return card_; }
  std::size_t Size() const noexcept { return size_; }

private:
  std::size_t size_;
  plat::UniqueHandle section_;
  volatile std::uint8_t* host_ = nullptr;
  volatile std::uint8_t* card_ = nullptr;
};

}  // namespace drvxsim
