// The lock-guarded holders through which caller threads and a card's reader
// thread share state: a counter of read calls in progress, a flag, the last
// answer line and a first-in first-out queue of received lines.
//
// Threads: any thread may call any operation. Each holder's FLock guards that
// holder alone and is held for the length of one operation only (released on
// every path, exceptions included), never across a wait and never together
// with another holder's lock, so there is no lock order. TSyncRefCounter's
// Count and TSyncFlag's GetValue read without the lock as one atomic load;
// their writes happen under the lock as atomic stores.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/CriticalSection.h"
#include "platform/StringList.h"

class TSyncRefCounter {
public:
  TSyncRefCounter() = default;
  TSyncRefCounter(const TSyncRefCounter&) = delete;
  TSyncRefCounter& operator=(const TSyncRefCounter&) = delete;

  void Increment();
  void Decrement();  // no lower bound: 0 becomes -1
  std::int32_t Count() const noexcept { return FCount.load(); }

private:
  std::atomic<std::int32_t> FCount{0};  // written under FLock, read without it
  plat::TCriticalSection FLock;
};

class TSyncFlag {
public:
  TSyncFlag() = default;
  TSyncFlag(const TSyncFlag&) = delete;
  TSyncFlag& operator=(const TSyncFlag&) = delete;

  bool GetValue() const noexcept { return FValue.load(); }
  void SetValue(bool Value);

private:
  std::atomic<bool> FValue{false};  // written under FLock, read without it
  plat::TCriticalSection FLock;
};

class TSyncString {
public:
  TSyncString() = default;
  TSyncString(const TSyncString&) = delete;
  TSyncString& operator=(const TSyncString&) = delete;

  void GetValue(std::string& S) const;  // a whole copy, taken under FLock
  void SetValue(const std::string& S);

private:
  std::string FValue;  // guarded by FLock
  mutable plat::TCriticalSection FLock;
};

class TSyncStringQueue {
public:
  TSyncStringQueue() = default;
  TSyncStringQueue(const TSyncStringQueue&) = delete;
  TSyncStringQueue& operator=(const TSyncStringQueue&) = delete;

  void Push(const std::string& S);
  // Takes the oldest string into S; on an empty queue S becomes empty.
  void Pop(std::string& S);
  // As Pop; More tells whether strings are left after this take, judged under
  // the same hold of the lock.
  void Pop(std::string& S, bool& More);
  void Clear();

private:
  plat::TCriticalSection FLock;
  plat::TStringList FList;  // guarded by FLock; unsorted, in the order pushed
};
