// DeviceFile: reads a device file (JSON, comments allowed) and checks all of
// it before anything is used: the format and its version, every key, the
// regular expressions, the names templates and changes refer to, the lengths
// of the lines against the answer mailbox. The result is a complete model or
// none at all, with one line that names the file, the place (line and column,
// or the rule) and what is wrong.
//
// Stateless; any thread.
#pragma once

#include <memory>
#include <string>

#include "DeviceModel.h"

namespace drvxsim {

// The format name and the major version this simulator reads.
constexpr const char* kDeviceFormat = "vorna-device";
constexpr int kDeviceFormatMajor = 1;
// The longest line a device may send with the "overlong" fault, carriage
// return included: cells 65 onwards, short of the interrupt cell at 220.
constexpr int kOverlongLineMax = 120;

// Parses `text`; `source` names it in messages. Null and `error` on failure.
std::shared_ptr<const DeviceModel> ParseDevice(const std::string& text, const std::string& source, std::string& error);
// Reads the file at `path` and parses it.
std::shared_ptr<const DeviceModel> LoadDeviceFile(const std::string& path, std::string& error);
// The card's own firmware, built into the DLL.
std::shared_ptr<const DeviceModel> BuiltinDevice(std::string& error);

}  // namespace drvxsim
