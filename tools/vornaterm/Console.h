// Console: whole lines to standard output and standard error, one at a time.
// The main thread (replies, prompts, built-ins), the line pump and trace
// handlers (on either thread) all write here; mutex_ keeps their lines from
// interleaving.
#pragma once

#include <mutex>
#include <string>

namespace vornaterm {

class Console {
public:
  void Out(const std::string& text);     // text and a line end to stdout, flushed
  void Err(const std::string& text);     // text and a line end to stderr
  void Prompt(const std::string& text);  // text without a line end to stdout, flushed

private:
  std::mutex mutex_;
};

}  // namespace vornaterm
