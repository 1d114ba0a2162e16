// Selecting archive members by name patterns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Tarn {
namespace Kelpx {

// A pattern over member names. '/' and '\' both separate components, and empty and "."
// components are dropped. Within a component '*' matches any run of characters and '?' any one
// character; a component that is exactly "**" matches any number of components, none included.
// Letters compare without regard to case (A-Z and a-z only, as the archives' own lookups).
//
// A pattern selects a member when it matches the member's whole name or one of the folders the
// name lies in, so "cars" selects cars\red.3do and "c*" does too. A pattern without a separator
// matches at any depth, as if it began with "**/": "*.3do" selects every 3do file, "cars" also
// old\cars\red.3do; one with a separator is taken from the top ("./*.3do" selects only names
// without a folder). A pattern with no component left (".", "/") selects every member.
class MemberPattern {
 public:
  explicit MemberPattern(const std::string& text);
  bool Selects(const std::string& memberName) const;

 private:
  std::vector<std::string> components;  // lower-cased
};

// The indices, in table order, of the names (the archive's bytes) that at least one pattern (the
// system's text, as the user typed it: see Util::Os::ArchiveName) selects; every index when there
// is no pattern. `unmatched` receives the patterns that select nothing, as given.
std::vector<std::uint32_t> SelectMembers(const std::vector<std::string>& names,
                                         const std::vector<std::string>& patterns,
                                         std::vector<std::string>& unmatched);

}  // namespace Kelpx
}  // namespace Tarn
