// The session's owner thread, its listener, its callbacks and its settings.
#include "capi/CardSession.h"

#include <future>
#include <utility>

#include "capi/CallbackStack.h"

namespace capi {

namespace {

// Set on a session's listener thread: the card's traces of the lines it
// reads are not a caller's.
thread_local bool tlsListener = false;

}  // namespace

CardSession::CardSession(std::uint16_t number, const Settings& settings)
    : timeout_(settings.timeoutMs), trace_(settings.trace), traceUser_(settings.traceUser) {
  std::promise<void> opened;
  std::future<void> result = opened.get_future();
  owner_ = std::thread([this, number, settings, promise = std::move(opened)]() mutable {
    std::unique_ptr<SessionCard> card;
    std::exception_ptr failure;
    try {
      card = std::make_unique<SessionCard>();
      card->FServiceRequest = settings.service;
      card->FPollInterval = static_cast<std::int32_t>(settings.pollIntervalMs);
      card->OnTrace = [this](TIFACE_GER*, std::int32_t direction, const std::string& text) {
        if (!tlsListener) InvokeTrace(direction, text);
      };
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
  try {
    listener_ = std::thread([this] { Listen(); });
  } catch (...) {
    StopOwner();  // no thread of the session outlives its failed construction
    throw;
  }
}

CardSession::~CardSession() {
  card_->Shutdown();  // the listener's read ends, and so does the listener
  listener_.join();
  StopOwner();
}

void CardSession::StopOwner() noexcept {
  {
    const std::lock_guard<std::mutex> lock(ownerLock_);
    stop_ = true;
  }
  ownerWake_.notify_one();
  owner_.join();
}

void CardSession::Listen() noexcept {
  tlsListener = true;
  for (;;) {
    std::string line;
    try {
      card_->ReadLine(line, TIFACE_GER::kWaitForever);
    } catch (const EAbort&) {
      return;  // the card was shut down: the session is closing
    } catch (...) {
      continue;  // nothing else ends a read that waits for ever; should it, the next turn reads again
    }
    try {
      inbox_.Put(line);
    } catch (...) {
      // Out of memory: the line is lost, the listener goes on.
    }
  }
}

void CardSession::BeginClose() noexcept {
  closing_ = true;
  inbox_.Close();
  card_->Shutdown();
}

void CardSession::CheckNotClosing() const {
  if (closing_) throw EAbort("Operation aborted: the handle was closed");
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

Inbox::WakeWatch CardSession::WakeWatchNow() {
  const std::lock_guard<std::mutex> lock(callbackLock_);
  return Inbox::WakeWatch{wakeHandle_, [this] { InvokeWake(); }};
}

void CardSession::InvokeTrace(std::int32_t direction, const std::string& text) noexcept {
  vpci_trace_callback callback;
  void* user;
  {
    const std::lock_guard<std::mutex> lock(callbackLock_);
    callback = trace_;
    user = traceUser_;
  }
  if (callback == nullptr) return;
  const CallbackFrame frame(this);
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
  const CallbackFrame frame(this);
  try {
    callback(user);
  } catch (...) {
    // As for the trace callback.
  }
}

}  // namespace capi
