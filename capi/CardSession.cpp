// The session's owner thread, its callbacks and its settings.
#include "capi/CardSession.h"

#include <future>
#include <utility>

namespace capi {

namespace {

// The session whose callback the calling thread is running, if any.
thread_local const CardSession* tlsCallbackOf = nullptr;

class CallbackScope {
public:
  explicit CallbackScope(const CardSession* session) noexcept : previous_(tlsCallbackOf) { tlsCallbackOf = session; }
  ~CallbackScope() { tlsCallbackOf = previous_; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;

private:
  const CardSession* previous_;
};

}  // namespace

CardSession::CardSession(std::uint16_t number) {
  std::promise<void> opened;
  std::future<void> result = opened.get_future();
  owner_ = std::thread([this, number, promise = std::move(opened)]() mutable {
    std::unique_ptr<TIFACE_PCIT> card;
    std::exception_ptr failure;
    try {
      card = std::make_unique<TIFACE_PCIT>();
      card->OnTrace = [this](TIFACE_GER*, std::int32_t direction, const std::string& text) {
        InvokeTrace(direction, text);
      };
      card->OnWake = [this] { InvokeWake(); };
      card->Open(0, number);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      card.reset();  // frees what the failed open claimed, on the thread that claimed it
      promise.set_exception(failure);
      return;
    }
    card_ = std::move(card);
    promise.set_value();
    {
      std::unique_lock<std::mutex> lock(ownerLock_);
      ownerWake_.wait(lock, [this] { return stop_; });
    }
    card_.reset();
  });
  try {
    result.get();
  } catch (...) {
    owner_.join();
    throw;
  }
}

CardSession::~CardSession() {
  {
    const std::lock_guard<std::mutex> lock(ownerLock_);
    stop_ = true;
  }
  ownerWake_.notify_one();
  owner_.join();
}

void CardSession::BeginClose() noexcept {
  closing_ = true;
  card_->Abort();
}

void CardSession::SetTrace(vpci_trace_callback callback, void* user) {
  const std::lock_guard<std::mutex> lock(callbackLock_);
  trace_ = callback;
  traceUser_ = user;
}

void CardSession::SetWake(void* handle, vpci_wake_callback callback, void* user) {
  const std::lock_guard<std::mutex> lock(callbackLock_);
  wakeHandle_ = handle;
  wake_ = callback;
  wakeUser_ = user;
}

void CardSession::ApplyWakeHandle_locked() {
  const std::lock_guard<std::mutex> lock(callbackLock_);
  card_->FWakeHandle = wakeHandle_;
}

bool CardSession::InCallbackOf(const CardSession* session) noexcept { return tlsCallbackOf == session; }

void CardSession::InvokeTrace(std::int32_t direction, const std::string& text) noexcept {
  vpci_trace_callback callback;
  void* user;
  {
    const std::lock_guard<std::mutex> lock(callbackLock_);
    callback = trace_;
    user = traceUser_;
  }
  if (callback == nullptr) return;
  const CallbackScope scope(this);
  try {
    callback(direction, text.c_str(), static_cast<std::uint32_t>(text.size()), user);
  } catch (...) {
    // A callback must not throw; one that does is cut off here, so that the
    // traced operation completes and nothing unwinds into the caller.
  }
}

void CardSession::InvokeWake() noexcept {
  vpci_wake_callback callback;
  void* user;
  {
    const std::lock_guard<std::mutex> lock(callbackLock_);
    callback = wake_;
    user = wakeUser_;
  }
  if (callback == nullptr) return;
  const CallbackScope scope(this);
  try {
    callback(user);
  } catch (...) {
    // As for the trace callback.
  }
}

}  // namespace capi
