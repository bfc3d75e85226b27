// The holders' locked operations. Each takes its holder's FLock through a
// scoped guard, so the lock is left on every path, also when the string list
// throws for lack of memory.
#include "iface/SyncHolders.h"

void TSyncRefCounter::Increment() {
  const plat::CriticalSectionGuard guard(FLock);
  FCount.store(FCount.load() + 1);
}

void TSyncRefCounter::Decrement() {
  const plat::CriticalSectionGuard guard(FLock);
  FCount.store(FCount.load() - 1);
}

void TSyncFlag::SetValue(bool Value) {
  const plat::CriticalSectionGuard guard(FLock);
  FValue.store(Value);
}

void TSyncString::GetValue(std::string& S) const {
  const plat::CriticalSectionGuard guard(FLock);
  S = FValue;
}

void TSyncString::SetValue(const std::string& S) {
  const plat::CriticalSectionGuard guard(FLock);
  FValue = S;
}

void TSyncStringQueue::Push(const std::string& S) {
  const plat::CriticalSectionGuard guard(FLock);
  FList.Add(S);
}

void TSyncStringQueue::Pop(std::string& S) {
  bool more = false;
  Pop(S, more);
}

void TSyncStringQueue::Pop(std::string& S, bool& More) {
  const plat::CriticalSectionGuard guard(FLock);
  if (FList.Count() == 0) {
    S.clear();
    More = false;
    return;
  }
  S = FList.TakeFirst();
  More = FList.Count() > 0;
}

void TSyncStringQueue::Clear() {
  const plat::CriticalSectionGuard guard(FLock);
  FList.Clear();
}
