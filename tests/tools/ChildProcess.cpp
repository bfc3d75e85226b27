// Test helper: a console child process on pipes (see ChildProcess.h).
#include "ChildProcess.h"

#include <chrono>
#include <stdexcept>

namespace {

// With no separator in the path, find_last_of gives npos, and npos + 1 is 0, so the folder is
// empty and the bare file name comes back.
std::string BesideThisProgram(const std::string& file) {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, n);
  return dir.substr(0, dir.find_last_of("\\/") + 1) + file;
}

std::string Quote(const std::string& arg) { return "\"" + arg + "\""; }

// A pipe whose one end (the child's) is inheritable.
void MakePipe(plat::UniqueHandle& readEnd, plat::UniqueHandle& writeEnd, bool childReads) {
  // Both ends start out inheritable; the parent's end loses that below.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r = nullptr, w = nullptr;
  if (!CreatePipe(&r, &w, &sa, 0)) throw std::runtime_error("CreatePipe failed");
  readEnd.reset(r);
  writeEnd.reset(w);
  // If the child inherited the write end of its own stdin, closing ours would not end its input,
  // and a program reading to end of file would hang.
  SetHandleInformation(childReads ? w : r, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args) {
  // The child's ends live only in this constructor. Once they are closed here, the child's exit
  // breaks the output pipes and ends the Collect loops.
  plat::UniqueHandle childIn, childOut, childErr;
  MakePipe(childIn, input_, true);
  MakePipe(outRead_, childOut, false);
  MakePipe(errRead_, childErr, false);

  const std::string path = BesideThisProgram(program);
  std::string commandLine = Quote(path);
  for (const std::string& arg : args) commandLine += " " + Quote(arg);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = childIn.get();
  si.hStdOutput = childOut.get();
  si.hStdError = childErr.get();
  PROCESS_INFORMATION pi{};
  // CreateProcessA takes a non-const command line, hence a writable copy with its own terminating
  // 0.
  std::vector<char> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back('\0');
  if (!CreateProcessA(path.c_str(), buffer.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    throw std::runtime_error("cannot start " + path);
  }
  CloseHandle(pi.hThread);
  process_.reset(pi.hProcess);
  // The readers start only after the child exists, so a throw above leaves no running thread
  // behind.
  outReader_ = std::thread([this] { Collect(outRead_.get(), out_); });
  errReader_ = std::thread([this] { Collect(errRead_.get(), err_); });
}

// After an earlier Wait the process handle is empty, so this returns at once.
ChildProcess::~ChildProcess() { Wait(30000); }

// ReadFile blocks without the lock held; the lock covers just the append, so Out, Err and
// WaitForOutput can run while the child is silent.
void ChildProcess::Collect(HANDLE pipe, std::string& into) {
  char chunk[512];
  DWORD got = 0;
  while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) {
    const std::lock_guard<std::mutex> lock(mutex_);
    into.append(chunk, got);
    changed_.notify_all();
  }
}

void ChildProcess::Write(const std::string& text) {
  DWORD written = 0;
  if (input_) WriteFile(input_.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void ChildProcess::CloseInput() { input_.reset(); }

// Searches all output since the start, so text split over two reads is found and text that came
// before the call counts too.
bool ChildProcess::WaitForOutput(const std::string& part, DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return out_.find(part) != std::string::npos; });
}

int ChildProcess::Wait(DWORD timeoutMs) {
  // A second call gets -1, since the first one gave up the handle; keep the first result.
  if (!process_) return -1;
  // End of input lets a child that reads until end of file finish by itself.
  CloseInput();
  int code = -1;
  if (WaitForSingleObject(process_.get(), timeoutMs) == WAIT_OBJECT_0) {
    DWORD exitCode = 0;
    GetExitCodeProcess(process_.get(), &exitCode);
    code = static_cast<int>(exitCode);
  } else {
    // The 99 is not reported: code stays -1 on this path.
    TerminateProcess(process_.get(), 99);
    // TerminateProcess returns before the process is gone, so its end is awaited too.
    WaitForSingleObject(process_.get(), 5000);
  }
  // The pipes end when the child (and anything that inherited them) is gone.
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
  process_.reset();
  return code;
}

std::string ChildProcess::Out() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return out_;
}

std::string ChildProcess::Err() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return err_;
}

RunResult RunToEnd(const std::string& program, const std::vector<std::string>& args, const std::string& input,
                   DWORD timeoutMs) {
  ChildProcess child(program, args);
  child.Write(input);
  RunResult result;
  result.exitCode = child.Wait(timeoutMs);
  // Wait has joined the readers, so both texts are complete here.
  result.out = child.Out();
  result.err = child.Err();
  return result;
}

// "a\r\n\r\nb" gives "a", "" and "b": empty lines inside the text are kept, and every carriage
// return is dropped, wherever it stands.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}
