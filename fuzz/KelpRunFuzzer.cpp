// Fuzzes a whole run: the input is an archive; kelp recognises it and extracts it into a folder
// that holds links to things outside it. Besides crashes, a finding is anything written outside
// that folder (a new entry beside it, a changed byte of the files the links reach, or an entry
// in the folder a link leads to), and a run that ends other than with status 0, no message and
// the completion line, or status 1 and one message of the kinds bad input brings.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "Kelp/Run.h"
#include "fuzz/FuzzSupport.h"
#include "papy/FileFactoryRegistry.h"

using namespace Tarn;
namespace fs = std::filesystem;

namespace {

const char kVictimBytes[] = "outside bytes";

std::string ReadWhole(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "written outside the output folder: %s\n", what.c_str());
  std::abort();
}

// The output folder with a link to a file, a dangling link, a link to a folder and a hard link,
// each to something outside it, under names the dictionary offers.
void Lay(const fs::path& work, const fs::path& out) {
  fs::remove_all(out);
  for (const char* victim : {"victim.txt", "hard.bin"}) {
    std::ofstream(work / victim, std::ios::binary) << kVictimBytes;
  }
  fs::remove_all(work / "victims");
  fs::create_directory(work / "victims");
  fs::create_directory(out);
  std::error_code ignored;
  fs::create_symlink(work / "victim.txt", out / "link.txt", ignored);
  fs::create_symlink(work / "missing.txt", out / "dangling.txt", ignored);
  fs::create_directory_symlink(work / "victims", out / "cars", ignored);
  fs::create_hard_link(work / "hard.bin", out / "hard.bin", ignored);
}

void CheckOutside(const fs::path& work) {
  for (const char* victim : {"victim.txt", "hard.bin"}) {
    if (ReadWhole(work / victim) != kVictimBytes) {
      Finding((work / victim).string());
    }
  }
  if (!fs::is_empty(work / "victims")) {
    Finding((work / "victims").string());
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(work)) {
    const std::string name = entry.path().filename().string();
    if (name != "out" && name != "game.dat" && name != "victim.txt" && name != "hard.bin" &&
        name != "victims") {
      Finding(entry.path().string());
    }
  }
}

// What a run printed, kept off the terminal: a million runs' banners are noise.
std::ostringstream& Out() {
  static std::ostringstream out;
  return out;
}

std::ostringstream& Err() {
  static std::ostringstream err;
  return err;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// Every text a run over some archive may end with, whatever its bytes. A standard library
// exception's text, or an assertion of any other check, is a fault of the tool's own.
bool IsExpectedFailure(const std::string& text) {
  if (text == ".DAT file not found") {
    return true;
  }
  for (const char* start :
       {"A possible error was found in file ", "Couldn't open ", "Couldn't read from ",
        "Couldn't seek in ", "Refusing to write subfile "}) {
    if (StartsWith(text, start)) {
      return text.back() == '\n';
    }
  }
  const std::string::size_type expression = text.find('\n') + 1;
  return StartsWith(text, "Assertion failure at ") &&
         (text.substr(expression) == "result != 0 && result < sizeof(buf)\n" ||
          text.substr(expression) ==
              "result == CMP_NO_ERROR && dp.InBytesRemaining == 0 && dp.OutBytesRemaining == 0\n");
}

void CheckOutcome(int status, const std::string& out, const std::string& err) {
  const std::string completed = "Kelp completed successfully\n";
  const bool completedLine =
      out.size() >= completed.size() && out.substr(out.size() - completed.size()) == completed;
  if (status == 0 && err.empty() && completedLine) {
    return;
  }
  if (status == 1 && !completedLine && IsExpectedFailure(err)) {
    return;
  }
  std::fprintf(stderr, "unexpected outcome: status %d, standard error \"%s\"\n", status,
               err.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::cout.rdbuf(Out().rdbuf());
  std::cerr.rdbuf(Err().rdbuf());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool initialised = (LLVMFuzzerInitialize(nullptr, nullptr), true);
  (void)initialised;
  const fs::path work = Fuzz::WorkFolder();
  const fs::path out = work / "out";
  Lay(work, out);
  std::string archive = Fuzz::WriteInput("game.dat", data, size);
  fs::current_path(out);
  char program[] = "kelp";
  char* argv[] = {program, archive.data(), nullptr};
  Out().str("");
  Err().str("");
  const int status = Kelp::Main(2, argv);
  std::cout.flush();
  CheckOutcome(status, Out().str(), Err().str());
  // The cache would otherwise hand the next run the archive of this one.
  Papy::FileFactoryRegistry::Instance().Purge();
  fs::current_path(work);
  CheckOutside(work);
  return 0;
}
