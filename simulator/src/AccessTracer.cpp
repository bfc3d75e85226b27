// AccessTracer: the exception handler that traps and records the host's
// accesses to traced windows (see AccessTracer.h for how and which locks).
#include "AccessTracer.h"

#include "Clock.h"

namespace drvxsim {

namespace {

constexpr std::uintptr_t kPageSize = 4096;
constexpr DWORD kTrapFlag = 0x100;  // EFLAGS.TF: trap after the next instruction
constexpr ULONG_PTR kFaultRead = 0;
constexpr ULONG_PTR kFaultWrite = 1;

std::uintptr_t WholePages(std::size_t bytes) { return (bytes + kPageSize - 1) & ~(kPageSize - 1); }

bool PageIsOpen(std::uintptr_t address) {
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info) == 0) return false;
  return info.State == MEM_COMMIT && info.Protect == PAGE_READWRITE;
}

}  // namespace

AccessTracer& AccessTracer::Instance() {
  static AccessTracer tracer;
  return tracer;
}

AccessTracer::AccessTracer() {
  views_.reserve(16);
  handler_ = AddVectoredExceptionHandler(1, &AccessTracer::Handler);
}

// Runs at DLL unload (the Machine, and with it every card, is gone by then)
// and at process exit. The lock is not taken: at exit a thread that ended
// may have held it.
AccessTracer::~AccessTracer() {
  if (handler_ != nullptr) RemoveVectoredExceptionHandler(handler_);
}

void AccessTracer::Protect(const View& view, DWORD protection) {
  DWORD previous = 0;
  VirtualProtect(reinterpret_cast<void*>(view.host), view.length, protection, &previous);
}

AccessTracer::View* AccessTracer::Find_locked(std::uintptr_t address) {
  for (View& view : views_) {
    if (address >= view.host && address - view.host < view.length) return &view;
  }
  return nullptr;
}

AccessTracer::View* AccessTracer::FindView_locked(const SharedWindow& window) {
  return Find_locked(reinterpret_cast<std::uintptr_t>(window.HostView()));
}

void AccessTracer::Watch(const SharedWindow& window, WindowKind kind, AccessRecord& record) {
  const plat::CriticalSectionGuard hold(lock_);
  View* view = FindView_locked(window);
  if (view == nullptr) {
    View added;
    added.host = reinterpret_cast<std::uintptr_t>(window.HostView());
    added.length = WholePages(window.HostSize());
    added.card = window.CardView();
    views_.push_back(added);
    view = &views_.back();
  }
  view->kind = kind;
  view->record = &record;
  if (!view->traced) {
    view->traced = true;
    Protect(*view, PAGE_NOACCESS);
  }
}

void AccessTracer::Unwatch(const SharedWindow& window) {
  const plat::CriticalSectionGuard hold(lock_);
  View* view = FindView_locked(window);
  if (view == nullptr || !view->traced) return;
  view->traced = false;
  Protect(*view, PAGE_READWRITE);
}

void AccessTracer::Forget(const SharedWindow& window) {
  const plat::CriticalSectionGuard hold(lock_);
  View* view = FindView_locked(window);
  if (view == nullptr) return;
  if (view->traced) Protect(*view, PAGE_READWRITE);
  views_.erase(views_.begin() + (view - views_.data()));
}

LONG CALLBACK AccessTracer::Handler(EXCEPTION_POINTERS* info) {
  switch (info->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION: return Instance().OnAccessViolation(info);
    case EXCEPTION_SINGLE_STEP: return Instance().OnSingleStep(info);
    default: return EXCEPTION_CONTINUE_SEARCH;
  }
}

LONG AccessTracer::OnAccessViolation(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD& fault = *info->ExceptionRecord;
  if (fault.NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
  const ULONG_PTR how = fault.ExceptionInformation[0];
  if (how != kFaultRead && how != kFaultWrite) return EXCEPTION_CONTINUE_SEARCH;  // execution: never ours
  const auto address = static_cast<std::uintptr_t>(fault.ExceptionInformation[1]);
  const DWORD me = GetCurrentThreadId();

  lock_.Acquire();
  const bool nested = stepThread_.load() == me;  // the same instruction met a second page
  const auto giveUp = [&](LONG verdict) {
    lock_.Release();
    return verdict;
  };
  View* view = Find_locked(address);
  if (view == nullptr) return giveUp(EXCEPTION_CONTINUE_SEARCH);
  if (!view->traced) {
    // Tracing stopped while this thread waited for the lock: the page is
    // open again, so the access can simply run.
    return giveUp(PageIsOpen(address) ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH);
  }
  if (!nested) step_.count = 0;
  if (step_.count == Step::kMaxPages) return giveUp(EXCEPTION_CONTINUE_SEARCH);

  const std::uint32_t offset = static_cast<std::uint32_t>(address - view->host);
  AccessEntry& entry = step_.entries[step_.count];
  entry.window = view->kind;
  entry.offset = offset;
  const DecodedAccess decoded =
      DecodeAccess(static_cast<const std::uint8_t*>(fault.ExceptionAddress), *info->ContextRecord);
  entry.size = decoded.size;
  entry.write = how == kFaultWrite;
  entry.value = entry.write && decoded.storesKnown && decoded.size == 1 ? decoded.stored : view->card[offset];
  step_.decoded[step_.count] = decoded;
  entry.threadId = me;
  entry.timeMicros = NowMicros();
  step_.records[step_.count] = view->record;
  step_.cardBytes[step_.count] = view->card + offset;
  step_.pages[step_.count] = address & ~(kPageSize - 1);
  DWORD previous = 0;
  VirtualProtect(reinterpret_cast<void*>(step_.pages[step_.count]), kPageSize, PAGE_READWRITE, &previous);
  ++step_.count;

  info->ContextRecord->EFlags |= kTrapFlag;
  if (nested) {
    lock_.Release();  // one hold is enough; it ends at the trap
  } else {
    stepThread_.store(me);
  }
  return EXCEPTION_CONTINUE_EXECUTION;  // with lock_ held until the trap
}

LONG AccessTracer::OnSingleStep(EXCEPTION_POINTERS* info) {
  if (stepThread_.load() != GetCurrentThreadId()) return EXCEPTION_CONTINUE_SEARCH;
  // This thread holds lock_ since its fault.
  for (int i = 0; i < step_.count; ++i) {
    AccessEntry entry = step_.entries[i];
    const DecodedAccess& decoded = step_.decoded[i];
    if (entry.write && !(decoded.storesKnown && decoded.size == 1)) entry.value = *step_.cardBytes[i];
    std::uint8_t loaded = 0;
    if (!entry.write && decoded.size == 1 && LoadedByte(decoded, *info->ContextRecord, loaded)) entry.value = loaded;
    step_.records[i]->Add(entry);
    DWORD previous = 0;
    VirtualProtect(reinterpret_cast<void*>(step_.pages[i]), kPageSize, PAGE_NOACCESS, &previous);
  }
  step_.count = 0;
  info->ContextRecord->EFlags &= ~kTrapFlag;
  stepThread_.store(0);
  lock_.Release();
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace drvxsim
