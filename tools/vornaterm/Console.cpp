// Serialised console output and the prompt (see Console.h). Only carriage
// return and blanks move about the prompt's row, so it works on any console
// and in a terminal.
#include "Console.h"

#include <cstdio>

namespace vornaterm {

namespace {

void Put(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void Console::LowerPrompt_locked() { Put(stdout, "\r" + std::string(prompt_.size() + typed_.size(), ' ') + "\r"); }

void Console::RaisePrompt_locked() { Put(stdout, prompt_ + typed_); }

void Console::Out(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (promptUp_) LowerPrompt_locked();
  Put(stdout, text + "\n");
  if (promptUp_) RaisePrompt_locked();
}

void Console::Err(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (promptUp_) LowerPrompt_locked();
  std::fflush(stdout);
  Put(stderr, text + "\n");
  if (promptUp_) RaisePrompt_locked();
}

void Console::Write(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Put(stdout, text);
}

void Console::ShowPrompt(const std::string& prompt) {
  const std::lock_guard<std::mutex> lock(mutex_);
  prompt_ = prompt;
  typed_.clear();
  promptUp_ = true;
  Put(stdout, prompt_);
}

void Console::ShowTyped(const std::string& typed) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!promptUp_) return;
  // Blanks cover what a shorter text leaves of the longer one.
  const std::size_t longer = typed_.size() > typed.size() ? typed_.size() - typed.size() : 0;
  typed_ = typed;
  Put(stdout, "\r" + prompt_ + typed_ + std::string(longer, ' ') + "\r" + prompt_ + typed_);
}

void Console::Answered() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!promptUp_) return;
  promptUp_ = false;
  Put(stdout, "\n");
}

}  // namespace vornaterm
