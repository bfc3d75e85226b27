// SharedWindow: the section and its two views (see SharedWindow.h).
#include "SharedWindow.h"

#include <stdexcept>

namespace drvxsim {

namespace {

// Backs one card memory window with a section and two views of it. The constructor makes the
// section before either view, and SetHostSize later swaps only the host's view.
volatile std::uint8_t* MapView(HANDLE section, std::size_t size) {
  void* view = MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
  if (view == nullptr) throw std::runtime_error("simulator: cannot map a card window view");
  return static_cast<volatile std::uint8_t*>(view);
}

void UnmapView(volatile std::uint8_t* view) {
  if (view != nullptr) UnmapViewOfFile(const_cast<std::uint8_t*>(view));
}

}  // namespace

// A hostSize of 0 or above size means the whole window: with size 8192, both 0 and 10000 give
// 8192.
SharedWindow::SharedWindow(std::size_t size, std::size_t hostSize)
    : size_(size),
      hostSize_(hostSize == 0 || hostSize > size ? size : hostSize),
      section_(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size),
                                  nullptr)) {
  if (!section_) throw std::runtime_error("simulator: cannot create a card window section");
  host_ = MapView(section_.get(), hostSize_);
  try {
    card_ = MapView(section_.get(), size);
  } catch (...) {
    // The destructor does not run when the constructor throws, so the host's view would stay
    // mapped.
    UnmapView(host_);
    throw;
  }
}

bool SharedWindow::SetHostSize(std::size_t hostSize) {
  if (hostSize == 0 || hostSize > size_) return false;
  if (hostSize == hostSize_) return true;
  // Mapped before the old view goes, so a refusal leaves host_ usable; after success, addresses
  // taken earlier from HostView() are dead.
  void* view = MapViewOfFile(section_.get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, hostSize);
  if (view == nullptr) return false;
  UnmapView(host_);
  host_ = static_cast<volatile std::uint8_t*>(view);
  hostSize_ = hostSize;
  return true;
}

SharedWindow::~SharedWindow() {
  UnmapView(card_);
  UnmapView(host_);
}

}  // namespace drvxsim
