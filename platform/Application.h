// Facts about the running program that the platform offers.
#pragma once

#include <windows.h>

#include <string>

namespace plat {

// The full path of the program file, as the system reports it (ANSI).
std::string ProgramFileName();

// The module handle of the program file, for its own resources.
HINSTANCE ProgramInstance() noexcept;

}  // namespace plat
