// Member names that climb out of the current directory, name a root, a drive, a stream or a
// device, or reach the path limit: each run writes exactly the expected file or refuses the
// member, and nothing appears outside the folder it runs in. The whole table runs in process;
// a dozen rows also run as the real program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Util/Os.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/InProcessKelp.h"
#include "tests/support/RunKelp.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tree.h"

namespace Tarn {
namespace {

namespace fs = std::filesystem;
using ::Tarn::Test::KelpRun;
using ::Tarn::Test::N4Writer;
using ::Tarn::Test::NamesIn;
using ::Tarn::Test::RunKelp;
using ::Tarn::Test::RunKelpInProcess;
using ::Tarn::Test::TempDir;
using ::Tarn::Test::Tree;
using ::Tarn::Test::TreeOf;
using Util::Os::kSeparator;

// A name as messages show it: UTF-8 on POSIX, the archive's own bytes on Windows.
std::string InSystemForm(const std::string& posix, const std::string& windows) {
  return kSeparator == '/' ? posix : windows;
}

const std::string kRefused = "<refused>";
// Ends with the path-name assertion: a name the system cannot resolve.
const std::string kUnresolved = "<unresolved>";
// Cannot be opened: the name ends with a separator, so it names a folder, not a file.
const std::string kFolder = "<folder>";
// Cannot be opened: the name resolves to the current directory itself, a folder too.
const std::string kRoot = "<root>";
const std::string kData = "data";

struct Row {
  std::string name;
  // The file written (relative, with '/'), or kRefused, kUnresolved or kFolder.
  std::string onWindows;
  std::string onPosix;
  bool endToEnd;
  // The name as the refusal shows it, when that differs from the name.
  std::string shown = {};
};

class HostileNameTest : public ::testing::Test {
 protected:
  HostileNameTest()
      : sandbox(temp.Full("sandbox")),
        work(sandbox + kSeparator + "work"),
        unresolved(::Tarn::Test::AssertionText("Util/PathName.cpp",
                                               "result != 0 && result < sizeof(buf)")) {
    fs::create_directory(temp.Full("archives"));
    fs::create_directory(temp.Full("output"));
  }

  // "sub\" and a filler that make the member's full path `length` characters long.
  std::string NameOfFullLength(std::size_t length) const {
    const std::size_t fixed = work.size() + 1 + 4;
    return "sub\\" + std::string(length > fixed ? length - fixed : 0, 'n');
  }

  std::vector<Row> Rows() const {
    std::vector<Row> rows = {
        {"..\\x", kRefused, kRefused, true},
        {"../x", kRefused, kRefused, false},
        {"sub/..\\..\\x", kRefused, kRefused, true},
        {"sub\\..\\x", "x", "x", true},
        {"\\x", kRefused, kRefused, true},
        {"/x", kRefused, kRefused, false},
        {"\\\\srv\\share\\x", kRefused, kRefused, true},
        {"\\\\?\\C:\\x", kRefused, kRefused, false},
        {"\\\\.\\x", kRefused, kRefused, false},
        {"\\\\\\", kRefused, kRefused, false},
        {"/", kRefused, kRefused, false},
        {"", kUnresolved, kUnresolved, false},
        {"sub\\", kFolder, kFolder, false},
        {"sub\\x\\", kFolder, kFolder, true},
        {"a\\\\", kFolder, kFolder, false},
        {"..\\", kRefused, kRefused, false},
        {"sub\\..\\..\\", kRefused, kRefused, false},
        {"sub\\..\\", kRoot, kRoot, true},
        {".\\", kRoot, kRoot, false},
        {"a\\b\\..\\..\\", kRoot, kRoot, false},
        {"nul\\", kRefused, kRefused, false},
        // Windows drops a trailing dot or space of the last component, and a single trailing dot
        // of any other, as it resolves a name; POSIX keeps every character.
        {"a.", "a", "a.", true},
        {"a ", "a", "a ", false},
        {"sub.\\x", "sub/x", "sub./x", true},
        {"C:\\x", kRefused, kRefused, false},
        {"C:x", kRefused, kRefused, true},
        {"D:x", kRefused, kRefused, false},
        {"C:..\\x", kRefused, kRefused, false},
        {"a:b", kRefused, kRefused, false},
        {"x.txt:stream", kRefused, kRefused, true},
        {"NUL", kRefused, kRefused, false},
        {"sub\\nul.txt", kRefused, kRefused, false},
        {"COM1", kRefused, kRefused, false},
        {"con .txt", kRefused, kRefused, true},
        {"LPT9.", kRefused, kRefused, false},
        {"CONIN$", kRefused, kRefused, false},
        // Windows takes the superscript digits of its ANSI code page as device numbers too; the
        // refusal shows them as the system spells them.
        {"COM\xB9", kRefused, kRefused, false, InSystemForm("COM\xC2\xB9", "COM\xB9")},
        {"sub\\lpt\xB3.txt", kRefused, kRefused, true,
         InSystemForm("sub\\lpt\xC2\xB3.txt", "sub\\lpt\xB3.txt")},
        {"COM\xB2.bin", kRefused, kRefused, false, InSystemForm("COM\xC2\xB2.bin", "COM\xB2.bin")},
        // The bytes the games' code page leaves undefined have no character to name a file by.
        {"caf\x81.txt", kRefused, kRefused, true, "caf\\x81.txt"},
        {"\x8d", kRefused, kRefused, false, "\\x8d"},
        {"sub\\\x8f\\x", kRefused, kRefused, false, "sub\\\\x8f\\x"},
        {"\x90.txt", kRefused, kRefused, false, "\\x90.txt"},
        {"R\xe9sum\xe9\x9d", kRefused, kRefused, false,
         InSystemForm("R\xc3\xa9sum\xc3\xa9\\x9d", "R\xe9sum\xe9\\x9d")},
        // Windows folds a component of three or more dots into "..", one level up once opened.
        {"...\\...\\escaped.txt", kRefused, kRefused, true},
        {"sub\\. .\\x", kRefused, kRefused, false},
        {"...", kRefused, kRefused, false},
        {"..x", "..x", "..x", false},
        // Control characters could steer the terminal through the refusal itself.
        {"a\x1b[2Jb", kRefused, kRefused, true, "a\\x1b[2Jb"},
        {"bell\x07\\x", kRefused, kRefused, false, "bell\\x07\\x"},
        {"line\nbreak", kRefused, kRefused, false, "line\\x0abreak"},
        {"del\x7f", kRefused, kRefused, false, "del\\x7f"},
        {"..\\up.txt", kRefused, kRefused, false},
        {"sub/../../up.txt", kRefused, kRefused, false},
        {"\\rooted.txt", kRefused, kRefused, false},
        {temp.Full("absolute.txt"), kRefused, kRefused, true},
        {"C:..\\up.txt", kRefused, kRefused, false},
        {"D:x.txt", kRefused, kRefused, false},
        {"sub\\a:b", kRefused, kRefused, false},
        {"sub\\CON", kRefused, kRefused, false},
        {"Aux.txt", kRefused, kRefused, false},
        {"sub\\lpt1 .txt", kRefused, kRefused, false},
        {"com9.", kRefused, kRefused, false},
        {"conout$", kRefused, kRefused, false},
        // A file of a temporary file's name would be removed as a leftover by a later run.
        {"~kelp1-1.tmp", kRefused, kRefused, true},
        {"sub\\~KELP12-3.TMP", kRefused, kRefused, false},
        {"sub\\~9-9", kRefused, kRefused, false},
        {"~kelp1.tmp", "~kelp1.tmp", "~kelp1.tmp", false},
    };
    const std::string longest = NameOfFullLength(Util::Os::kMaxPath - 1);
    rows.push_back({longest, "sub/" + longest.substr(4), "sub/" + longest.substr(4), true});
    rows.push_back({NameOfFullLength(Util::Os::kMaxPath), kUnresolved, kUnresolved, true});
    return rows;
  }

  // The text a run that writes nothing of `row.name` ends with.
  std::string Failure(const Row& row, const std::string& outcome) const {
    if (outcome == kUnresolved) {
      return unresolved;
    }
    if (outcome == kRoot) {
      return "Couldn't open " + work + kSeparator + "\n";
    }
    if (outcome == kFolder) {
      std::string folder = row.name.substr(0, row.name.find_last_not_of("\\") + 1);
      for (char& c : folder) {
        c = c == '\\' ? kSeparator : c;
      }
      return "Couldn't open " + work + kSeparator + folder + kSeparator + "\n";
    }
    return "Refusing to write subfile " + (row.shown.empty() ? row.name : row.shown) +
           ": not a file name inside the current directory\n";
  }

  // Runs the member `row.name` from a fresh sandbox/work and checks the outcome of this platform.
  template <typename Runner>
  void Check(const Row& row, const std::string& archiveName, Runner run) {
    SCOPED_TRACE("name \"" + row.name + "\"");
    std::error_code ignored;
    fs::remove_all(sandbox, ignored);
    fs::create_directories(work);
    // The member before the name under test must stay whatever becomes of it.
    const std::string archive = ::Tarn::Test::WriteFile(
        temp.Full("archives"), archiveName,
        N4Writer().AddStored("ok.txt", "ok").AddStored(row.name, kData).Bytes());
    const fs::path rootX = fs::path(work).root_path() / "x";
    const bool rootXBefore = fs::exists(rootX);

    const KelpRun result = run(archive);

    const std::string& outcome = Util::Os::kNamesIgnoreCase ? row.onWindows : row.onPosix;
    const std::string banner = "Kelp ";
    const std::string into = ::Tarn::Test::BannerAfterVersion(work);
    EXPECT_EQ(result.out.compare(0, banner.size(), banner), 0) << result.out;
    Tree expected = {{"work", "<dir>"}, {"work/ok.txt", "ok"}};
    if (outcome == kRefused || outcome == kUnresolved || outcome == kFolder || outcome == kRoot) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, Failure(row, outcome));
      EXPECT_GE(result.out.size(), into.size());
      EXPECT_EQ(result.out.substr(result.out.size() - into.size()), into);
    } else {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, "");
      const std::string completed = into + "Kelp completed successfully\n";
      EXPECT_GE(result.out.size(), completed.size());
      EXPECT_EQ(result.out.substr(result.out.size() - completed.size()), completed);
      const std::string::size_type slash = outcome.find('/');
      if (slash != std::string::npos) {
        expected["work/" + outcome.substr(0, slash)] = "<dir>";
      }
      expected["work/" + outcome] = kData;
    }
    EXPECT_EQ(TreeOf(sandbox), expected);
    if (!rootXBefore) {
      EXPECT_FALSE(fs::exists(rootX));
    }
    EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>({"archives", "output", "sandbox"}));
  }

  TempDir temp;
  const std::string sandbox;
  const std::string work;
  const std::string unresolved;
};

TEST_F(HostileNameTest, EveryNameIsWrittenInsideOrRefused) {
  const std::vector<Row> rows = Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Check(rows[i], "n" + std::to_string(i) + ".dat",
          [this](const std::string& archive) { return RunKelpInProcess(work, {archive}); });
  }
}

TEST_F(HostileNameTest, TheRealProgramAgrees) {
  const std::vector<Row> rows = Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].endToEnd) {
      Check(rows[i], "e" + std::to_string(i) + ".dat", [this](const std::string& archive) {
        return RunKelp(work, {archive}, temp.Full("output"));
      });
    }
  }
}

}  // namespace
}  // namespace Tarn
