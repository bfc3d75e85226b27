// Small helpers shared by the test programs.
#pragma once

#include <string>

#include "platform/Application.h"

namespace test_support {

// The folder of the running test program, ending in a backslash.
inline std::string ProgramDir() {
  const std::string file = plat::ProgramFileName();
  return file.substr(0, file.find_last_of('\\') + 1);
}

}  // namespace test_support
