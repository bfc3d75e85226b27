// WorkerThread: thread start with a DLL reference, join (see WorkerThread.h).
#include "WorkerThread.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

namespace drvxsim {

namespace {

struct StartBlock {
  std::function<void()> body;
  HMODULE module;
};

DWORD WINAPI ThreadEntry(void* parameter) {
  std::unique_ptr<StartBlock> start(static_cast<StartBlock*>(parameter));
  const HMODULE module = start->module;
  // A simulator thread never takes the host down; its work ends, and says
  // why (the firmware reports its own failures to the log as well).
  try {
    start->body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "DRVX40 simulator: a simulator thread stopped: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "DRVX40 simulator: a simulator thread stopped: an unknown failure\n");
  }
  start.reset();
  FreeLibraryAndExitThread(module, 0);
}

// A counted reference on the module that holds this code.
HMODULE ReferenceOwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&ThreadEntry), &module);
  return module;
}

}  // namespace

WorkerThread::WorkerThread(std::function<void()> body) {
  auto start = std::make_unique<StartBlock>(StartBlock{std::move(body), ReferenceOwnModule()});
  if (start->module == nullptr) throw std::runtime_error("simulator: cannot reference its own module");
  HANDLE h = CreateThread(nullptr, 0, &ThreadEntry, start.get(), 0, &id_);
  if (h == nullptr) {
    FreeLibrary(start->module);
    throw std::runtime_error("simulator: cannot start a thread");
  }
  start.release();  // the thread owns it now
  handle_.reset(h);
}

void WorkerThread::Join() noexcept {
  if (!handle_) return;
  if (GetCurrentThreadId() != id_) WaitForSingleObject(handle_.get(), INFINITE);
  handle_.reset();
  id_ = 0;
}

}  // namespace drvxsim
