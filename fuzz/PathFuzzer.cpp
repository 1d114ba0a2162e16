// Fuzzes path splitting and the game directory a path designates.
#include "Util/PathName.h"
#include "fuzz/FuzzSupport.h"
#include "papy/PapyDirectory.h"

using namespace Tarn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 600) {
    return 0;
  }
  // The names are resolved against the work folder, so nothing outside it is ever looked at.
  static const bool entered = (std::filesystem::current_path(Fuzz::WorkFolder()), true);
  (void)entered;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) {
    return 0;
  }
  try {
    Util::PathName name(text);
    if (name.EndsWithSeparator() != name.Extension().empty() && name.EndsWithSeparator()) {
      std::abort();
    }
  } catch (const Util::XAssertion& failure) {
    Fuzz::CheckAssertion(failure);
  }
  try {
    Papy::PapyDirectory directory(text);
    if (!directory.IsRoot()) {
      directory.Parent();
    }
  } catch (const Util::XAssertion&) {
    // Every assertion of a game directory is its way of refusing a path.
  }
  return 0;
}
