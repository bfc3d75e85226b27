// Serialised console output (see Console.h).
#include "Console.h"

#include <cstdio>

namespace vornaterm {

void Console::Out(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Console::Err(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void Console::Prompt(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace vornaterm
