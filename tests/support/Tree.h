// Written directories as comparable values, so a test checks a whole tree in one expectation.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/Files.h"

namespace Tarn {
namespace Test {

// Relative path (with '/') -> contents, or "<dir>" for a directory.
using Tree = std::map<std::string, std::string>;

inline Tree TreeOf(const std::string& directory) {
  namespace fs = std::filesystem;
  Tree tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory)) {
    const std::string name = fs::relative(entry.path(), directory).generic_string();
    if (entry.is_directory()) {
      tree[name] = "<dir>";
    } else {
      // By the path itself: its narrow form need not name the file on Windows.
      std::ifstream in(entry.path(), std::ios::binary);
      tree[name] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return tree;
}

// The names directly in `directory`, sorted: what a run may have left beside its own folder.
inline std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace Test
}  // namespace Tarn
