// Fuzzes kelpx update and remove: the input holds an edit script and an archive. Whatever the
// archive, an edit either is refused with a message, leaving the archive's bytes as they were, or
// the archive reads back with kelpx extract as the edit says: every other file as before, each
// edited one with its new bytes, each removed one gone.
//
// Input: script lines, each ended by a line break, then a zero byte, then the archive's bytes.
// "f NAME BYTES" puts a file under the edit folder (NAME: letters, digits, '.', '_', and one '/'
// for a folder; BYTES to the end of the line); "r PATTERN" removes what the pattern selects.
// update --add runs when the script puts a file, then remove with every pattern.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "kelpx/Kelpx.h"
#include "kelpx/MemberPattern.h"
#include "tests/support/Files.h"

using namespace Tarn;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxLines = 8;

using Files = std::map<std::string, std::string>;  // relative path with '/' -> bytes

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return text;
}

Files FilesOf(const fs::path& root) {
  Files files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) {
      files[fs::relative(entry.path(), root).generic_string()] =
          Test::ReadFile(entry.path().string());
    }
  }
  return files;
}

int Run(const std::vector<std::string>& arguments, std::string& err) {
  std::vector<const char*> argv = {"kelpx"};
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  argv.push_back(nullptr);
  std::ostringstream out;
  std::ostringstream messages;
  const int status = Kelpx::Run(static_cast<int>(argv.size() - 1), argv.data(), out, messages);
  err = messages.str();
  return status;
}

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

bool PlainName(const std::string& name) {
  if (name.empty() || name.size() > 12 || name.front() == '/' || name.back() == '/' ||
      name.front() == '.' || std::count(name.begin(), name.end(), '/') > 1) {
    return false;
  }
  return name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789._/") == std::string::npos &&
         name.find("./") == std::string::npos && name.find("/.") == std::string::npos;
}

// Runs one edit; returns whether it was made, checking that a refusal said why and left the
// archive alone.
bool Edit(const std::vector<std::string>& arguments, const std::string& archive) {
  const std::string before = Test::ReadFile(archive);
  std::string err;
  const int status = Run(arguments, err);
  if (status < 0 || status > 3) {
    Finding("status " + std::to_string(status) + " outside 0..3\n" + err);
  }
  if (status == 0) {
    return true;
  }
  if (err.empty()) {
    Finding("refused without a message");
  }
  if (Test::ReadFile(archive) != before) {
    Finding("a refused edit changed the archive: " + err);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path work = Fuzz::WorkFolder();
  for (const char* folder : {"edit", "before", "after"}) {
    fs::remove_all(work / folder);
    fs::create_directory(work / folder);
  }
  std::size_t split = 0;
  while (split < size && data[split] != 0) {
    ++split;
  }
  const std::size_t archiveStart = split < size ? split + 1 : size;
  const std::string archive =
      Fuzz::WriteInput("game.dat", data + archiveStart, size - archiveStart);
  fs::remove(work / "game.dat.bak");

  // Whether the archive reads back at all: only then can the edit's result be compared.
  std::string err;
  const bool readable =
      Run({"extract", "-q", "-j", "1", "-C", (work / "before").string(), archive}, err) == 0;
  Files expected = readable ? FilesOf(work / "before") : Files();

  Files put;
  std::vector<std::string> patterns;
  std::string line;
  std::size_t lines = 0;
  for (std::size_t i = 0; i < split && lines < kMaxLines; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c != '\n') {
      line += c;
      continue;
    }
    ++lines;
    if (line.compare(0, 2, "f ") == 0) {
      const std::string::size_type space = line.find(' ', 2);
      const std::string name =
          line.substr(2, space == std::string::npos ? std::string::npos : space - 2);
      if (PlainName(name) && put.count(name) == 0) {
        put[name] = space == std::string::npos ? std::string() : line.substr(space + 1);
      }
    } else if (line.compare(0, 2, "r ") == 0 && line.size() > 2) {
      patterns.push_back(line.substr(2));
    }
    line.clear();
  }
  // A file whose name is a folder of the archive's or of another file's, or lies in a folder
  // that is a file there, cannot stand beside it: the script leaves such files out.
  const auto clashes = [](const std::string& first, const std::string& second) {
    const std::string a = Lower(first) + "/";
    const std::string b = Lower(second) + "/";
    return a != b && (a.compare(0, b.size(), b) == 0 || b.compare(0, a.size(), a) == 0);
  };
  for (auto file = put.begin(); file != put.end();) {
    bool clash = false;
    for (const auto& old : expected) {
      clash = clash || clashes(old.first, file->first);
    }
    for (const auto& other : put) {
      clash = clash || clashes(other.first, file->first);
    }
    file = clash ? put.erase(file) : std::next(file);
  }

  if (!put.empty()) {
    for (const auto& file : put) {
      const fs::path path = work / "edit" / file.first;
      fs::create_directories(path.parent_path());
      Test::WriteFile(path.parent_path().string(), path.filename().string(), file.second);
    }
    if (Edit({"update", "-q", "--add", "-j", "2", archive, (work / "edit").string()}, archive)) {
      for (const auto& file : put) {
        bool replaced = false;
        for (auto& old : expected) {
          if (Lower(old.first) == Lower(file.first)) {
            old.second = file.second;
            replaced = true;
          }
        }
        if (!replaced) {
          expected[file.first] = file.second;
        }
      }
    } else {
      put.clear();
    }
  }
  if (!patterns.empty()) {
    std::vector<std::string> arguments = {"remove", "-q", archive};
    arguments.insert(arguments.end(), patterns.begin(), patterns.end());
    if (Edit(arguments, archive)) {
      std::vector<Kelpx::MemberPattern> compiled(patterns.begin(), patterns.end());
      for (auto file = expected.begin(); file != expected.end();) {
        bool selected = false;
        for (const Kelpx::MemberPattern& pattern : compiled) {
          selected = selected || pattern.Selects(file->first);
        }
        file = selected ? expected.erase(file) : std::next(file);
      }
    }
  }
  if (readable) {
    if (Run({"extract", "-q", "-j", "1", "-C", (work / "after").string(), archive}, err) != 0) {
      Finding("an edited archive does not read back: " + err);
    }
    if (FilesOf(work / "after") != expected) {
      Finding("the edited archive does not hold what the edit says");
    }
  }
  return 0;
}
