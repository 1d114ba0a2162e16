// Which subfile names may be written as files at all, and how a name is shown in a message.
#pragma once

#include <string>
#include <vector>

namespace Tarn {
namespace Extract {

// A name that can name a file below the output folder on every platform: not empty, not
// beginning or ending with a separator, no ':' (a drive or a stream on Windows), no control
// character nor a byte the games' code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D), no
// component that Windows would open as a device, and no component made only of dots and spaces
// other than "." and ".." (Windows drops such characters as it resolves a name, so the file
// opened would not be the one checked).
bool IsPlainFileName(const std::string& name);

// The components of a name or path between its separators, empty ones included.
std::vector<std::string> Components(const std::string& name);

// A subfile name as a message shows it: in the system's form (see Util::Os::SystemName), with
// every control character (below 0x20, and 0x7F) and undefined byte written as \xHH, so that an
// archive cannot steer the user's terminal through a message.
std::string Printable(const std::string& name);

// A path the system gave, with its control characters written as \xHH.
std::string PrintablePath(const std::string& path);

}  // namespace Extract
}  // namespace Tarn
