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
    : number_(number), timeout_(settings.timeoutMs), trace_(settings.trace), traceUser_(settings.traceUser) {
  std::promise<void> opened;
  std::future<void> result = opened.get_future();
  owner_ = std::thread([this, number, settings, promise = std::move(opened)]() mutable {
    std::unique_ptr<SessionCard> card;
    std::exception_ptr failure;
    try {
      card = std::make_unique<SessionCard>(settings.greetingMs);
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
  card_->FTimeout = 500;  // the listener's turns: each read ends after this long, and it reads again
  listener_ = std::thread([this] { Listen(); });
}

CardSession::~CardSession() {
  StopListening();
  {
    const std::lock_guard<std::mutex> lock(ownerLock_);
    stop_ = true;
  }
  ownerWake_.notify_one();
  owner_.join();
}

void CardSession::Listen() noexcept {
  tlsListener = true;
  while (!stopListening_) {
    std::string line;
    try {
      card_->ReadLine(line);
      inbox_.Put(line);
    } catch (...) {
      // A read that ran out or was aborted (to stop the listener), or a
      // failing cell access: the next turn decides.
    }
  }
  listenerDone_.SetEvent();
}

void CardSession::StopListening() noexcept {
  stopListening_ = true;
  // An abort releases a read that waits now only, and the listener may be
  // between two reads: repeat it until the listener has seen the stop.
  do {
    card_->Abort();
  } while (listenerDone_.WaitFor(10) == WAIT_TIMEOUT);
  listener_.join();
}

void CardSession::BeginClose() noexcept {
  closing_ = true;
  inbox_.Close();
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
