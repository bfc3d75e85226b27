// SharedWindow: one memory window of the emulated card, a page-file section
// mapped twice: the host's view (what HwGetMemoryRangePointer hands out) and
// the card's view (what the firmware and the control API use). Both views
// show the same bytes; keeping them apart lets the host's view be treated on
// its own (e.g. protected, or shorter than the card's memory) without
// disturbing the card.
//
// The card's view spans the whole section and is never remapped. The host's
// view covers the first HostSize() bytes (whole pages mapped); its owner
// remaps it, with SetHostSize, only while no host holds its address. The
// bytes themselves are shared by the host, the firmware thread and test code
// without a lock, as a card's memory is: every access is one volatile byte
// access.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "platform/Handle.h"

namespace drvxsim {

class SharedWindow {
public:
  // Creates a zero-filled section of `size` bytes (rounded up to whole pages
  // by the system) and maps both views, the host's over its first
  // `hostSize` bytes (clamped to 1..size). Throws std::runtime_error on
  // failure.
  SharedWindow(std::size_t size, std::size_t hostSize);
  explicit SharedWindow(std::size_t size) : SharedWindow(size, size) {}
  ~SharedWindow();

  SharedWindow(const SharedWindow&) = delete;
  SharedWindow& operator=(const SharedWindow&) = delete;

  volatile std::uint8_t* HostView() const noexcept { return host_; }
  volatile std::uint8_t* CardView() const noexcept { return card_; }
  std::size_t Size() const noexcept { return size_; }
  std::size_t HostSize() const noexcept { return hostSize_; }
  // Maps the host's view anew over the first `hostSize` bytes (1..Size());
  // false, view unchanged, when out of range or the system refuses.
  bool SetHostSize(std::size_t hostSize);

private:
  std::size_t size_;
  std::size_t hostSize_;
  plat::UniqueHandle section_;
  volatile std::uint8_t* host_ = nullptr;
  volatile std::uint8_t* card_ = nullptr;
};

}  // namespace drvxsim
