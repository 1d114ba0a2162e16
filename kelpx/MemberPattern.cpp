// Pattern matching over member names, component by component.
#include "kelpx/MemberPattern.h"

#include "Util/Os.h"

namespace Tarn {
namespace Kelpx {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::vector<std::string> Components(const std::string& text) {
  std::vector<std::string> components;
  std::string current;
  for (std::string::size_type i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '/' || text[i] == '\\') {
      if (!current.empty() && current != ".") {
        components.push_back(current);
      }
      current.clear();
    } else {
      current += Lower(text[i]);
    }
  }
  return components;
}

// The classic greedy match with one point of return: after a '*' fails further on, it takes one
// more character and tries again. Linear in practice, never worse than the product of lengths.
bool ComponentMatches(const std::string& pattern, const std::string& name) {
  std::string::size_type p = 0;
  std::string::size_type n = 0;
  std::string::size_type starAt = std::string::npos;
  std::string::size_type resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (starAt != std::string::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

}  // namespace

MemberPattern::MemberPattern(const std::string& text) : components(Components(text)) {
  // As .gitignore takes such a pattern, and unzip its wildcards: a bare name is looked for
  // wherever it lies.
  if (!components.empty() && text.find_first_of("/\\") == std::string::npos) {
    components.insert(components.begin(), "**");
  }
}

bool MemberPattern::Selects(const std::string& memberName) const {
  if (components.empty()) {
    return true;
  }
  const std::vector<std::string> name = Components(memberName);
  // reached[j]: the pattern's components so far match the name's first j components. One row
  // per pattern component keeps "**" from trying every split again and again.
  std::vector<char> reached(name.size() + 1, 0);
  reached[0] = 1;
  for (const std::string& component : components) {
    std::vector<char> next(name.size() + 1, 0);
    for (std::size_t j = 0; j <= name.size(); ++j) {
      if (component == "**") {
        next[j] = reached[j] || (j > 0 && next[j - 1]);
      } else {
        next[j] = j > 0 && reached[j - 1] && ComponentMatches(component, name[j - 1]);
      }
    }
    reached.swap(next);
  }
  // The whole name, or any folder of it.
  for (std::size_t j = 1; j <= name.size(); ++j) {
    if (reached[j]) {
      return true;
    }
  }
  return false;
}

std::vector<std::uint32_t> SelectMembers(const std::vector<std::string>& names,
                                         const std::vector<std::string>& patterns,
                                         std::vector<std::string>& unmatched) {
  // Matched in the archive's code page, so that '?' is one character on every platform; a
  // pattern with a character the code page lacks can name no member.
  std::vector<MemberPattern> compiled;
  std::vector<char> spelled;
  compiled.reserve(patterns.size());
  for (const std::string& pattern : patterns) {
    std::string archiveForm;
    spelled.push_back(Util::Os::ArchiveName(pattern, archiveForm) ? 1 : 0);
    compiled.emplace_back(spelled.back() != 0 ? archiveForm : std::string());
  }
  std::vector<char> used(patterns.size(), 0);
  std::vector<std::uint32_t> selected;
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    bool chosen = patterns.empty();
    for (std::size_t p = 0; p < compiled.size(); ++p) {
      if (spelled[p] != 0 && compiled[p].Selects(names[i])) {
        used[p] = 1;
        chosen = true;
      }
    }
    if (chosen) {
      selected.push_back(i);
    }
  }
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    if (!used[p]) {
      unmatched.push_back(patterns[p]);
    }
  }
  return selected;
}

}  // namespace Kelpx
}  // namespace Tarn
