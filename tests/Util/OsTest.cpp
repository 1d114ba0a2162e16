// The operating-system layer's contracts, checked against the real file system of each build.
#include "Util/Os.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "tests/support/ScratchDirectory.h"

namespace Tarn {
namespace Util {
namespace {

const bool kWindows = Os::kSeparator == '\\';

// Writes a path given with '/' as the platform spells it.
std::string Native(std::string text) {
  for (char& c : text) {
    if (c == '/') {
      c = Os::kSeparator;
    }
  }
  return text;
}

struct Resolved {
  std::uint32_t result;
  std::string text;
  bool hasLast;      // whether a last component was reported
  std::string last;  // the text from there to the end
};

Resolved Resolve(const std::string& name, std::uint32_t bufferSize = Os::kMaxPath) {
  char buffer[Os::kMaxPath + 1] = {};
  char* filePart = buffer + 1;  // a value a successful call must overwrite
  const std::uint32_t result = Os::FullPathName(name.c_str(), bufferSize, buffer, &filePart);
  if (result == 0 || result >= bufferSize) {
    return {result, "", false, ""};
  }
  if (filePart != nullptr) {
    // The last component starts right after a separator.
    EXPECT_TRUE(filePart > buffer && filePart <= buffer + result) << name;
    EXPECT_EQ(Os::kSeparator, filePart[-1]) << name;
  }
  return {result, buffer, filePart != nullptr, filePart == nullptr ? "" : filePart};
}

class OsTest : public ::Tarn::Test::ScratchDirectory {
 protected:
  void SetUp() override {
    ::Tarn::Test::ScratchDirectory::SetUp();
    cwd = Resolve(".").text;
    ASSERT_FALSE(cwd.empty());
    // "C:\" on Windows, "/" on POSIX.
    root = kWindows ? cwd.substr(0, 3) : std::string("/");
  }

  static std::uint64_t FileSize(const std::string& name) {
    return std::filesystem::file_size(name);
  }

  std::string cwd;
  std::string root;
};

TEST_F(OsTest, FullPathNameResolvesWithoutTheDisk) {
  enum Base { kCwd, kParent, kRoot };
  struct Case {
    const char* input;
    Base base;
    const char* rest;  // appended to the base, '/' standing for the separator
    const char* last;  // the last component reported, or null
  };
  const Case cases[] = {
      {"data\\car.bin", kCwd, "/data/car.bin", "car.bin"},
      {"data/car.bin", kCwd, "/data/car.bin", "car.bin"},
      {"a/./b/../c", kCwd, "/a/c", "c"},
      {"a//b\\\\c", kCwd, "/a/b/c", "c"},
      {"missing/x.dat", kCwd, "/missing/x.dat", "x.dat"},
      {"data\\", kCwd, "/data/", nullptr},
      {"data//", kCwd, "/data/", nullptr},
      {"a/..\\", kCwd, "/", nullptr},
      // Only a component of exactly one or two dots is folded.
      {"..x/.y", kCwd, "/..x/.y", ".y"},
      {"a/b/../../..", kParent, "", ""},
      {".", kCwd, "", ""},
      {"..", kParent, "", ""},
      // Rooted names start with a backslash: Wine takes "/x" for a Unix path on drive Z:.
      {"\\", kRoot, "", nullptr},
      {"\\..\\..", kRoot, "", nullptr},
      {"\\x.dat", kRoot, "x.dat", "x.dat"},
      {"\\a/../b\\c", kRoot, "b/c", "c"},
  };
  const std::filesystem::path current(cwd);
  const std::string parent = current.parent_path().string();
  for (const Case& row : cases) {
    SCOPED_TRACE(row.input);
    const std::string base = row.base == kCwd ? cwd : row.base == kParent ? parent : root;
    const std::string expected = base + Native(row.rest);
    const Resolved got = Resolve(row.input);
    EXPECT_EQ(expected, got.text);
    EXPECT_EQ(expected.size(), got.result);
    EXPECT_EQ(row.last != nullptr, got.hasLast);
    if (row.last != nullptr) {
      // "" stands for the base's own last component.
      const std::string last = *row.last != '\0'  ? std::string(row.last)
                               : row.base == kCwd ? current.filename().string()
                                                  : current.parent_path().filename().string();
      EXPECT_EQ(last, got.last);
    }
  }
}

TEST_F(OsTest, FullPathNameKeepsTheLimitAndReportsTheSizeNeeded) {
  ASSERT_LT(cwd.size() + 2, 259u);
  const std::string fits(259 - cwd.size() - 1, 'a');
  const Resolved longest = Resolve(fits);
  EXPECT_EQ(259u, longest.result);
  EXPECT_EQ(cwd + Os::kSeparator + fits, longest.text);

  // 260 characters do not fit with their zero. KERNEL32's ANSI form fails outright; POSIX
  // reports the size needed, which every caller's 260-byte buffer refuses just the same.
  EXPECT_EQ(kWindows ? 0u : 261u, Resolve(fits + "b").result);

  const std::string name = "data";
  const std::uint32_t needed = static_cast<std::uint32_t>(cwd.size() + 1 + name.size() + 1);
  EXPECT_EQ(needed, Resolve(name, 4).result);
  EXPECT_EQ(needed, Resolve(name, needed - 1).result);
  EXPECT_EQ(needed - 1, Resolve(name, needed).result);

  EXPECT_EQ(0u, Resolve("").result);
}

TEST_F(OsTest, IsEntryOfRootOnlyDirectlyInTheRoot) {
  char buffer[Os::kMaxPath];
  char* filePart = nullptr;
  ASSERT_NE(0u, Os::FullPathName("\\x.dat", sizeof(buffer), buffer, &filePart));
  EXPECT_TRUE(Os::IsEntryOfRoot(buffer, filePart));
  ASSERT_NE(0u, Os::FullPathName("\\dir\\x.dat", sizeof(buffer), buffer, &filePart));
  EXPECT_FALSE(Os::IsEntryOfRoot(buffer, filePart));
  ASSERT_NE(0u, Os::FullPathName("x.dat", sizeof(buffer), buffer, &filePart));
  EXPECT_FALSE(Os::IsEntryOfRoot(buffer, filePart));
}

TEST_F(OsTest, AttributesTellFilesDirectoriesAndMissingNames) {
  WriteFile("file.txt", "x");
  std::filesystem::create_directory("dir");
  const std::uint32_t file = Os::Attributes("file.txt");
  EXPECT_NE(Os::kInvalidValue, file);
  EXPECT_EQ(0u, file & Os::kAttributeDirectory);
  EXPECT_NE(0u, Os::Attributes("dir") & Os::kAttributeDirectory);
  EXPECT_NE(0u, Os::Attributes("dir\\") & Os::kAttributeDirectory);
  EXPECT_NE(Os::kInvalidValue, Os::Attributes(Full("file.txt").c_str()));
  EXPECT_EQ(Os::kInvalidValue, Os::Attributes("missing"));
  EXPECT_EQ(Os::kInvalidValue, Os::Attributes("dir/missing"));
  // A trailing separator asks for a directory.
  EXPECT_EQ(Os::kInvalidValue, Os::Attributes("file.txt\\"));
  // Found whatever its case, on every build.
  EXPECT_NE(Os::kInvalidValue, Os::Attributes("FILE.TXT"));
}

constexpr std::uint32_t kUpdate = Os::kGenericRead | Os::kGenericWrite;

struct OpenArgs {
  std::uint32_t access;
  std::uint32_t share;
  std::uint32_t disposition;
};

Os::FileHandle Open(const char* name, const OpenArgs& how) {
  return Os::Open(name, how.access, how.share, how.disposition);
}

const OpenArgs kRead = {Os::kGenericRead, Os::kShareRead, Os::kOpenExisting};
const OpenArgs kOpenUpdate = {kUpdate, Os::kShareNone, Os::kOpenExisting};
const OpenArgs kCreateReplace = {kUpdate, Os::kShareNone, Os::kCreateAlways};

TEST_F(OsTest, ShareModesRefuseASecondOpenerAndEmptyNothing) {
  struct Case {
    const char* what;
    OpenArgs first;
    OpenArgs second;
    bool secondOpens;
  };
  const Case cases[] = {
      {"read, then read", kRead, kRead, true},
      {"update, then read", kOpenUpdate, kRead, false},
      {"update, then update", kOpenUpdate, kOpenUpdate, false},
      {"update, then create-always", kOpenUpdate, kCreateReplace, false},
      {"read, then update", kRead, kOpenUpdate, false},
      {"read, then create-always", kRead, kCreateReplace, false},
  };
  WriteFile("shared.bin", "0123456789");
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    const Os::FileHandle first = Open("shared.bin", row.first);
    ASSERT_NE(Os::InvalidFile(), first);
    const Os::FileHandle second = Open("shared.bin", row.second);
    EXPECT_EQ(row.secondOpens, second != Os::InvalidFile());
    if (second != Os::InvalidFile()) {
      Os::Close(second);
    }
    // A refused create-always must leave the bytes of the file open elsewhere.
    EXPECT_EQ(10u, Os::Size(first));
    Os::Close(first);
    EXPECT_EQ(10u, FileSize("shared.bin"));

    // Once both are closed, nothing holds the file.
    const Os::FileHandle again = Open("shared.bin", kOpenUpdate);
    EXPECT_NE(Os::InvalidFile(), again);
    if (again != Os::InvalidFile()) {
      Os::Close(again);
    }
  }
}

TEST_F(OsTest, DispositionsDecideWhatMayExist) {
  WriteFile("old.bin", "0123456789");
  std::filesystem::create_directory("dir");
  EXPECT_EQ(Os::InvalidFile(), Open("missing.bin", kRead));
  EXPECT_EQ(Os::InvalidFile(), Open("missing.bin", kOpenUpdate));
  EXPECT_FALSE(std::filesystem::exists("missing.bin"));
  EXPECT_EQ(Os::InvalidFile(), Open("old.bin", {kUpdate, Os::kShareNone, Os::kCreateNew}));
  EXPECT_EQ(10u, FileSize("old.bin"));
  EXPECT_EQ(Os::InvalidFile(), Open("nodir/new.bin", kCreateReplace));
  // Without backup semantics CreateFileA opens no directory.
  EXPECT_EQ(Os::InvalidFile(), Open("dir", kRead));

  Os::FileHandle file = Open("new.bin", {kUpdate, Os::kShareNone, Os::kCreateNew});
  ASSERT_NE(Os::InvalidFile(), file);
  EXPECT_EQ(0u, Os::Size(file));
  Os::Close(file);

  file = Open("old.bin", kCreateReplace);
  ASSERT_NE(Os::InvalidFile(), file);
  EXPECT_EQ(0u, Os::Size(file));
  Os::Close(file);
  EXPECT_EQ(0u, FileSize("old.bin"));
}

TEST_F(OsTest, ReadWriteSeekAndEnd) {
  const Os::FileHandle file = Open("data.bin", kCreateReplace);
  ASSERT_NE(Os::InvalidFile(), file);
  std::uint32_t done = 0;
  EXPECT_TRUE(Os::Write(file, "0123456789", 10, &done));
  EXPECT_EQ(10u, done);
  EXPECT_EQ(10u, Os::Size(file));
  EXPECT_EQ(10u, Os::Seek(file, 0, Os::kFileCurrent));

  EXPECT_EQ(4u, Os::Seek(file, 4, Os::kFileBegin));
  char buffer[16] = {};
  EXPECT_TRUE(Os::Read(file, buffer, sizeof(buffer), &done));
  EXPECT_EQ(6u, done);
  EXPECT_EQ("456789", std::string(buffer, done));
  EXPECT_TRUE(Os::Read(file, buffer, sizeof(buffer), &done));
  EXPECT_EQ(0u, done);

  // Without a high part the distance is signed: 2^31 from the start is a move before it.
  EXPECT_EQ(2u, Os::Seek(file, -8, Os::kFileCurrent));
  EXPECT_EQ(Os::kInvalidValue,
            Os::Seek(file, std::numeric_limits<std::int32_t>::min(), Os::kFileBegin));
  EXPECT_EQ(Os::kInvalidValue, Os::Seek(file, -3, Os::kFileCurrent));
  EXPECT_EQ(2u, Os::Seek(file, 0, Os::kFileCurrent));
  const std::uint32_t farthest = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(farthest, Os::Seek(file, std::numeric_limits<std::int32_t>::max(), Os::kFileBegin));
  if (!kWindows) {
    // Windows documents a failure for a result beyond 32 bits; Wine hands back its low half, so
    // only the POSIX emulation is held to it here.
    EXPECT_EQ(2 * farthest,
              Os::Seek(file, std::numeric_limits<std::int32_t>::max(), Os::kFileCurrent));
    EXPECT_EQ(Os::kInvalidValue, Os::Seek(file, 2, Os::kFileCurrent));
  }

  EXPECT_EQ(3u, Os::Seek(file, 3, Os::kFileBegin));
  EXPECT_TRUE(Os::SetEnd(file));
  EXPECT_EQ(3u, Os::Size(file));
  Os::Close(file);
  EXPECT_EQ("012", ReadFile("data.bin"));

  const Os::FileHandle reader = Open("data.bin", kRead);
  ASSERT_NE(Os::InvalidFile(), reader);
  EXPECT_FALSE(Os::Write(reader, "x", 1, &done));
  Os::Close(reader);
  EXPECT_EQ("012", ReadFile("data.bin"));
}

TEST_F(OsTest, FindListsEveryEntryWithItsDirectoryBit) {
  std::filesystem::create_directories("list/sub");
  WriteFile("list/a.txt", "a");
  std::filesystem::create_directory("empty");

  const std::map<std::string, bool> dots = {{".", true}, {"..", true}};
  struct Case {
    const char* directory;
    std::map<std::string, bool> entries;
  };
  const Case cases[] = {
      {"list", {{".", true}, {"..", true}, {"a.txt", false}, {"sub", true}}},
      {"empty", dots},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.directory);
    const std::string pattern = Full(row.directory) + Os::kSeparator + "*";
    Os::FindData data;
    const Os::SearchHandle search = Os::FindFirst(pattern.c_str(), &data);
    ASSERT_NE(Os::InvalidSearch(), search);
    std::map<std::string, bool> found;
    do {
      EXPECT_TRUE(
          found.emplace(data.fileName, (data.attributes & Os::kAttributeDirectory) != 0).second)
          << data.fileName;
    } while (Os::FindNext(search, &data));
    Os::FindEnd(search);
    EXPECT_EQ(row.entries, found);
  }

  Os::FindData data;
  EXPECT_EQ(Os::InvalidSearch(), Os::FindFirst(Full("missing/*").c_str(), &data));
  EXPECT_EQ(Os::InvalidSearch(), Os::FindFirst(Full("list/a.txt/*").c_str(), &data));
}

TEST_F(OsTest, MakeDirectoryMakesOneLevel) {
  EXPECT_TRUE(Os::MakeDirectory("new"));
  EXPECT_TRUE(std::filesystem::is_directory("new"));
  EXPECT_FALSE(Os::MakeDirectory("new"));
  EXPECT_FALSE(Os::MakeDirectory("missing\\child"));
  EXPECT_FALSE(std::filesystem::exists("missing"));
  EXPECT_TRUE(Os::MakeDirectory("new\\child"));
  EXPECT_TRUE(std::filesystem::is_directory("new/child"));
}

// ---------------------------------------------------------------------------------------------
// Letter case: every build finds an existing name whatever its case, as Windows does, and makes a
// new name as given. These cases run alike on a case-insensitive file system (Windows, Wine) and
// a case-sensitive one (Linux); only the one that needs names differing in case alone side by
// side asks the file system whether it keeps them.

class OsLetterCaseTest : public OsTest {
 protected:
  // The names in `directory` as the layer lists them, "." and ".." left out.
  static std::set<std::string> Names(const std::string& directory) {
    std::set<std::string> names;
    Os::FindData data;
    const Os::SearchHandle search = Os::FindFirst((directory + "\\*").c_str(), &data);
    if (search == Os::InvalidSearch()) {
      return names;
    }
    do {
      const std::string name = data.fileName;
      if (name != "." && name != "..") {
        names.insert(name);
      }
    } while (Os::FindNext(search, &data));
    Os::FindEnd(search);
    return names;
  }

  static std::string ReadAll(const std::string& name) {
    const Os::FileHandle file = Open(name.c_str(), kRead);
    if (file == Os::InvalidFile()) {
      return "[cannot open " + name + "]";
    }
    char buffer[64] = {};
    std::uint32_t done = 0;
    const bool read = Os::Read(file, buffer, sizeof(buffer), &done);
    Os::Close(file);
    return read ? std::string(buffer, done) : "[cannot read " + name + "]";
  }

  static void Replace(const std::string& name, const std::string& bytes) {
    const Os::FileHandle file = Open(name.c_str(), kCreateReplace);
    ASSERT_NE(Os::InvalidFile(), file) << name;
    std::uint32_t done = 0;
    EXPECT_TRUE(Os::Write(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &done));
    Os::Close(file);
  }
};

TEST_F(OsLetterCaseTest, ExistingNamesAreFoundWhateverTheirCase) {
  std::filesystem::create_directories("Tree/Sub");
  WriteFile("Tree/Sub/File.txt", "file");
  WriteFile("Tree/Other.DAT", "other");
  struct Case {
    const char* name;
    std::uint32_t attributes;  // kInvalidValue: not found
    const char* contents;      // what opening it reads; null for no file
  };
  const Case cases[] = {
      {"Tree/Sub/File.txt", 0, "file"},
      {"tree\\SUB\\file.TXT", 0, "file"},
      {"TREE/sub", Os::kAttributeDirectory, nullptr},
      {"tree/sub/", Os::kAttributeDirectory, nullptr},
      {"tree/other.dat", 0, "other"},
      {"tree/./SUB/../OTHER.dat", 0, "other"},
      {"tree/missing/file.txt", Os::kInvalidValue, nullptr},
      {"tree/other.dat.x", Os::kInvalidValue, nullptr},
      // A component that is a file leads nowhere, in any case.
      {"tree/OTHER.DAT/x", Os::kInvalidValue, nullptr},
  };
  for (const Case& row : cases) {
    for (const std::string& name : {std::string(row.name), Full(row.name)}) {
      SCOPED_TRACE(name);
      const std::uint32_t attributes = Os::Attributes(name.c_str());
      EXPECT_EQ(row.attributes, attributes == Os::kInvalidValue
                                    ? attributes
                                    : (attributes & Os::kAttributeDirectory));
      if (row.contents != nullptr) {
        EXPECT_EQ(row.contents, ReadAll(name));
        const Os::FileHandle update = Open(name.c_str(), kOpenUpdate);
        EXPECT_NE(Os::InvalidFile(), update);
        if (update != Os::InvalidFile()) {
          Os::Close(update);
        }
      } else {
        EXPECT_EQ(Os::InvalidFile(), Open(name.c_str(), kRead));
      }
    }
  }
  // A listing gives the names as they are on disk.
  EXPECT_EQ(Names("tREE"), (std::set<std::string>{"Other.DAT", "Sub"}));
  EXPECT_EQ(Names("tree/Missing"), std::set<std::string>());
  // The full path keeps the spelling given: messages name what the user or the archive wrote.
  EXPECT_EQ(cwd + Native("/tree/SUB/file.TXT"), Resolve("tree\\SUB\\file.TXT").text);

  EXPECT_TRUE(Os::RemoveFile("TREE/sub/FILE.TXT"));
  EXPECT_FALSE(std::filesystem::exists("Tree/Sub/File.txt"));
  EXPECT_FALSE(Os::RemoveFile("TREE/sub/FILE.TXT"));
}

TEST_F(OsLetterCaseTest, OnlyTheLettersAToZFold) {
  WriteFile("caf\xC9", "upper");
  EXPECT_NE(Os::kInvalidValue, Os::Attributes("CAF\xC9"));
  if (!Os::kNamesIgnoreCase) {
    // Windows folds accented letters too; the POSIX layer folds as the tool compares names.
    EXPECT_EQ(Os::kInvalidValue, Os::Attributes("caf\xE9"));
  }
}

TEST_F(OsLetterCaseTest, NewNamesAreMadeAsGivenAndExistingOnesInAnyCaseAreReused) {
  std::filesystem::create_directory("old");
  WriteFile("old/README.TXT", "old readme");

  // An existing file in another case is that file: emptied and rewritten under its own name.
  Replace("OLD/readme.txt", "new readme");
  EXPECT_EQ(Names("old"), (std::set<std::string>{"README.TXT"}));
  EXPECT_EQ("new readme", ReadFile("old/README.TXT"));
  EXPECT_EQ(Os::InvalidFile(), Open("old/Readme.Txt", {kUpdate, Os::kShareNone, Os::kCreateNew}));
  // Reported as a file that exists, as Windows reports it: the caller may then pick another name.
  EXPECT_EQ(Os::kErrorFileExists, Os::LastError());
  EXPECT_FALSE(Os::MakeDirectory("OLD"));
  EXPECT_FALSE(Os::MakeDirectory("old/readme.TXT"));

  // Nothing of that name in any case: made exactly as given, in the directory found.
  const Os::FileHandle made = Open("Old/New.Bin", {kUpdate, Os::kShareNone, Os::kCreateNew});
  ASSERT_NE(Os::InvalidFile(), made);
  Os::Close(made);
  EXPECT_TRUE(Os::MakeDirectory("OLD/Made"));
  EXPECT_EQ(Names("old"), (std::set<std::string>{"Made", "New.Bin", "README.TXT"}));

  // What this process made is found at once in any case, and forgotten once removed.
  Replace("old/made/Cars.txt", "first");
  Replace("OLD/MADE/CARS.TXT", "second");
  EXPECT_EQ(Names("old/Made"), (std::set<std::string>{"Cars.txt"}));
  EXPECT_EQ("second", ReadFile("old/Made/Cars.txt"));
  EXPECT_TRUE(Os::RemoveFile("old/made/cars.TXT"));
  Replace("OLD/MADE/CARS.TXT", "third");
  EXPECT_EQ(Names("old/Made"), (std::set<std::string>{"CARS.TXT"}));

  // Creation needs an existing directory: it makes no level of the path.
  EXPECT_EQ(Os::InvalidFile(), Open("old/missing/x.bin", kCreateReplace));
  EXPECT_FALSE(Os::MakeDirectory("old/missing/x"));
  EXPECT_EQ(Names("old"), (std::set<std::string>{"Made", "New.Bin", "README.TXT"}));
}

// Another program may change a directory this process has looked into; what is found there
// afterwards is what is on disk, not what was there before.
TEST_F(OsLetterCaseTest, ChangesMadeByOthersAreSeen) {
  std::filesystem::create_directory("again");
  Replace("again/a.txt", "a");
  ASSERT_EQ(Names("again"), (std::set<std::string>{"a.txt"}));

  std::filesystem::remove_all("again");
  std::filesystem::create_directory("again");
  WriteFile("again/B.txt", "b");
  EXPECT_TRUE(Os::MakeDirectory("again/A.TXT"));
  EXPECT_NE(0u, Os::Attributes("again") & Os::kAttributeDirectory);
  Replace("again/b.TXT", "new b");
  EXPECT_EQ(Names("again"), (std::set<std::string>{"A.TXT", "B.txt"}));
  EXPECT_EQ("new b", ReadFile("again/B.txt"));

  // A folder written in another case, renamed meanwhile to a third spelling.
  Replace("AGAIN/c.txt", "c");
  std::filesystem::rename("again", "Again");
  Replace("AGAIN/d.txt", "d");
  EXPECT_EQ(Names("Again"), (std::set<std::string>{"A.TXT", "B.txt", "c.txt", "d.txt"}));
}

TEST_F(OsLetterCaseTest, AMoveFindsBothNamesInAnyCase) {
  std::filesystem::create_directory("moves");
  WriteFile("moves/Source.tmp", "new");
  WriteFile("moves/README.TXT", "old");
  EXPECT_TRUE(Os::Move("MOVES/source.TMP", "moves/readme.txt"));
  EXPECT_EQ(Names("moves"), (std::set<std::string>{"README.TXT"}));
  EXPECT_EQ("new", ReadFile("moves/README.TXT"));

  WriteFile("moves/other.tmp", "other");
  EXPECT_TRUE(Os::Move("Moves/OTHER.tmp", "MOVES/Fresh.Txt"));
  // The names moved away are free again, in any case.
  Replace("moves/SOURCE.tmp", "again");
  EXPECT_EQ(Names("moves"), (std::set<std::string>{"Fresh.Txt", "README.TXT", "SOURCE.tmp"}));
  EXPECT_FALSE(Os::Move("moves/missing.tmp", "moves/x.txt"));
}

// Names that differ only in case can stand side by side on a case-sensitive file system; a name
// matching none of them exactly finds the first in byte order, whatever the listing order.
TEST_F(OsLetterCaseTest, OfSeveralCaseVariantsTheFirstInByteOrderIsFound) {
  std::filesystem::create_directory("pick");
  const std::map<std::string, std::string> variants = {
      {"ab.txt", "lower"}, {"Ab.txt", "title"}, {"AB.txt", "upper"}};
  for (const auto& variant : variants) {
    std::ofstream(std::filesystem::path("pick") / variant.first, std::ios::binary)
        << variant.second;
  }
  if (Names("pick").size() != variants.size()) {
    GTEST_SKIP() << "this file system takes names that differ only in case for one name";
  }
  for (const auto& variant : variants) {
    EXPECT_EQ(variant.second, ReadAll("pick/" + variant.first));
  }
  EXPECT_EQ("upper", ReadAll("pick/aB.txt"));
  EXPECT_EQ("upper", ReadAll("PICK/aB.TXT"));
  Replace("pick/aB.TXT", "replaced");
  EXPECT_EQ("replaced", ReadFile("pick/AB.txt"));
  EXPECT_EQ("title", ReadFile("pick/Ab.txt"));
  EXPECT_EQ("lower", ReadFile("pick/ab.txt"));
  EXPECT_EQ(Names("pick").size(), variants.size());
}

// Only a program that would lose its console window at exit waits for Enter; one whose output
// goes into a pipe or a file (as every test's does) never does, on either build. The lone
// console itself is tested on kelpx.exe under a terminal.
TEST(OsConsoleTest, OutputIntoAPipeOrAFileIsNeverAloneInAClosingConsole) {
  if (Os::IsTerminal(Os::StandardStream::kOutput)) {
    GTEST_SKIP() << "standard output is a terminal";
  }
  EXPECT_FALSE(Os::AloneInClosingConsole());
}

// The count follows the process's affinity: never more than the machine's hardware threads, and
// exactly one when the test runs under `taskset -c 0` (KELP_ONE_PROCESSOR set beside it).
TEST(OsProcessorTest, CountsTheProcessorsTheProcessMayRunOn) {
  const std::uint32_t count = Os::ProcessorCount();
  EXPECT_GE(count, 1u);
  const unsigned machine = std::thread::hardware_concurrency();
  if (machine != 0) {
    EXPECT_LE(count, machine);
  }
  if (std::getenv("KELP_ONE_PROCESSOR") != nullptr) {
    EXPECT_EQ(count, 1u);
  }
}

// ---------------------------------------------------------------------------------------------
// Held folders: what a run writes through them lands in the folder it checked, and a file being
// written belongs to its writer until it stands under its final name.

class OsFolderTest : public OsLetterCaseTest {
 protected:
  struct Closer {
    void operator()(Os::FolderHandle folder) const { Os::CloseFolder(folder); }
  };
  using Held = std::unique_ptr<Os::Folder, Closer>;

  static Held Hold(const std::string& name) { return Held(Os::OpenFolder(name.c_str())); }

  // Writes `bytes` as the new file `name` of `folder` and gives it the name `final`.
  static bool Put(Os::FolderHandle folder, const char* name, const char* final,
                  const std::string& bytes) {
    const Os::FileHandle file = Os::CreateInFolder(folder, name);
    if (file == Os::InvalidFile()) {
      return false;
    }
    std::uint32_t done = 0;
    const bool written =
        Os::Write(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &done);
    // Moved while still open: the writer's own handle shares delete for this.
    const bool moved = Os::MoveInFolder(folder, name, final);
    Os::Close(file);
    return written && moved;
  }
};

TEST_F(OsFolderTest, SubFoldersAreOpenedOrMadeAndWhatStandsInTheWayIsTold) {
  std::filesystem::create_directories("top/Cars");
  WriteFile("top/file", "a file");
  const Held top = Hold(Full("top"));
  ASSERT_NE(top, nullptr);
  std::uint32_t found = 0;
  // Found in any case, as every name is.
  Held cars(Os::OpenSubFolder(top.get(), "CARS", false, &found));
  EXPECT_NE(cars, nullptr);
  EXPECT_EQ(Os::OpenSubFolder(top.get(), "missing", false, &found), Os::InvalidFolder());
  EXPECT_EQ(found, Os::kInvalidValue);
  EXPECT_FALSE(std::filesystem::exists("top/missing"));
  EXPECT_EQ(Os::OpenSubFolder(top.get(), "file", true, &found), Os::InvalidFolder());
  EXPECT_EQ(found & (Os::kAttributeDirectory | Os::kAttributeReparsePoint), 0u);
  EXPECT_NE(found, Os::kInvalidValue);
  Held made(Os::OpenSubFolder(top.get(), "made", true, &found));
  EXPECT_NE(made, nullptr);
  EXPECT_TRUE(std::filesystem::is_directory("top/made"));
  // A link is never opened as a folder; Wine grants no right to make one.
  std::error_code error;
  std::filesystem::create_directory_symlink(Full("top/Cars"), "top/link", error);
  if (!error) {
    EXPECT_EQ(Os::OpenSubFolder(top.get(), "link", true, &found), Os::InvalidFolder());
    EXPECT_NE(found & Os::kAttributeReparsePoint, 0u);
  }
}

// A file or folder reached by another name is still itself: a writer tells its own archive from
// the files it is made of this way, through a hard link or a second path to the folder alike.
TEST_F(OsFolderTest, StampsTellAFileOrFolderFromEveryOtherWhateverNameReachesIt) {
  std::filesystem::create_directories("top/sub");
  WriteFile("top/a.bin", "same bytes");
  WriteFile("top/b.bin", "same bytes");
  std::filesystem::create_hard_link("top/a.bin", "top/sub/linked.bin");
  using Identity = std::pair<std::uint64_t, std::uint64_t>;
  const auto file = [](const char* name) {
    const Os::FileHandle opened = Open(name, kRead);
    EXPECT_NE(opened, Os::InvalidFile()) << name;
    Os::FileStamp stamp;
    EXPECT_TRUE(Os::Stamp(opened, &stamp)) << name;
    Os::Close(opened);
    return Identity(stamp.volume, stamp.number);
  };
  const auto folder = [this](const char* name) {
    const Held held = Hold(Full(name));
    EXPECT_NE(held, nullptr) << name;
    Os::FileStamp stamp;
    EXPECT_TRUE(held != nullptr && Os::FolderStamp(held.get(), &stamp)) << name;
    return Identity(stamp.volume, stamp.number);
  };
  EXPECT_EQ(file("top/sub/linked.bin"), file("top/a.bin"));
  EXPECT_NE(file("top/b.bin"), file("top/a.bin"));
  EXPECT_EQ(folder("top/sub/.."), folder("top"));
  EXPECT_NE(folder("top/sub"), folder("top"));
  EXPECT_NE(folder("top"), file("top/a.bin"));
}

// Windows refuses to rename a held folder; POSIX cannot refuse, but what is made through the
// handle goes into the folder wherever it has gone, never to a new folder of the old name.
TEST_F(OsFolderTest, WhatIsMadeThroughAHeldFolderLandsInThatFolder) {
  std::filesystem::create_directory("held");
  Held held = Hold(Full("held"));
  ASSERT_NE(held, nullptr);
  const bool moved = Os::Move("held", "moved");
  EXPECT_EQ(moved, !kWindows);
  if (moved) {
    std::filesystem::create_directory("held");
  }
  ASSERT_TRUE(Put(held.get(), "~new", "file.txt", "bytes"));
  EXPECT_EQ(ReadAll(moved ? "moved/file.txt" : "held/file.txt"), "bytes");
  EXPECT_EQ(Names("held"), moved ? std::set<std::string>() : std::set<std::string>{"file.txt"});
  held.reset();
  EXPECT_TRUE(Os::Move(moved ? "moved" : "held", "free"));
}

// A folder and a file made through held folders are found by their paths in any case. On POSIX
// the lookup by path kept what it had read of "tree" before and found neither, so that an
// existing file passed for a missing one.
TEST_F(OsFolderTest, WhatIsMadeThroughAHeldFolderIsFoundByItsPathInAnyCase) {
  std::filesystem::create_directory("tree");
  EXPECT_EQ(Os::Attributes("tree/SUB/A.TXT"), Os::kInvalidValue);
  const Held tree = Hold(Full("tree"));
  ASSERT_NE(tree, nullptr);
  std::uint32_t found = 0;
  const Held sub(Os::OpenSubFolder(tree.get(), "sub", true, &found));
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(Put(sub.get(), "~new", "a.txt", "a"));
  for (const char* name : {"tree/SUB/A.TXT", "TREE\\sub\\a.TXT"}) {
    SCOPED_TRACE(name);
    const std::uint32_t attributes = Os::Attributes(name);
    EXPECT_NE(attributes, Os::kInvalidValue);
    EXPECT_EQ(attributes & Os::kAttributeDirectory, 0u);
    EXPECT_EQ(ReadAll(name), "a");
  }
  EXPECT_NE(Os::Attributes("Tree/Sub") & Os::kAttributeDirectory, 0u);
}

TEST_F(OsFolderTest, AFileBeingWrittenBelongsToItsWriterUntilItHasItsName) {
  std::filesystem::create_directory("out");
  WriteFile("out/final.txt", "old");
  const Held out = Hold(Full("out"));
  ASSERT_NE(out, nullptr);
  const Os::FileHandle writer = Os::CreateInFolder(out.get(), "~part");
  ASSERT_NE(writer, Os::InvalidFile());
  // Nobody else can make, open, take or remove it meanwhile.
  EXPECT_EQ(Os::CreateInFolder(out.get(), "~part"), Os::InvalidFile());
  EXPECT_EQ(Os::LastError(), Os::kErrorFileExists);
  EXPECT_EQ(Open("out\\~part", kRead), Os::InvalidFile());
  EXPECT_FALSE(Os::RemoveUnheld(out.get(), "~part"));
  std::uint32_t done = 0;
  EXPECT_TRUE(Os::Write(writer, "new", 3, &done));
  EXPECT_TRUE(Os::MoveInFolder(out.get(), "~part", "FINAL.TXT"));
  Os::Close(writer);
  // The file it replaced in another case keeps its spelling.
  EXPECT_EQ(Names("out"), std::set<std::string>{"final.txt"});
  EXPECT_EQ(ReadAll("out/final.txt"), "new");
}

// An unnamed file is nowhere until it is named: a writer that fails or is killed before leaves
// the folder as it was. It takes only a name nothing stands at, in any case; a name that appears
// after the listing was read still refuses it, and the bytes can then go under another name.
TEST_F(OsFolderTest, AnUnnamedFileIsNowhereUntilItTakesAFreeName) {
  std::filesystem::create_directory("out");
  WriteFile("out/Taken.txt", "old");
  const Held out = Hold(Full("out"));
  ASSERT_NE(out, nullptr);
  const Os::FileHandle file = Os::CreateUnnamedInFolder(out.get());
  if (file == Os::InvalidFile()) {
    EXPECT_EQ(Os::LastError(), Os::kErrorNotSupported);
    EXPECT_EQ(Names("out"), std::set<std::string>{"Taken.txt"});
    GTEST_SKIP() << "no unnamed files here";
  }
  // Asked with the name it is to take, it is not made where a file stands there in any case.
  for (const char* taken : {"Taken.txt", "taken.TXT"}) {
    EXPECT_EQ(Os::CreateUnnamedInFolder(out.get(), taken), Os::InvalidFile()) << taken;
    EXPECT_EQ(Os::LastError(), Os::kErrorFileExists) << taken;
  }
  std::uint32_t done = 0;
  EXPECT_TRUE(Os::Write(file, "new", 3, &done));
  EXPECT_EQ(Names("out"), std::set<std::string>{"Taken.txt"});
  for (const char* taken : {"Taken.txt", "TAKEN.TXT"}) {
    EXPECT_FALSE(Os::NameInFolder(out.get(), file, taken, false)) << taken;
    EXPECT_EQ(Os::LastError(), Os::kErrorFileExists) << taken;
  }
  // Made by another after this folder's names were read: the system itself refuses it.
  WriteFile("out/late.txt", "late");
  EXPECT_FALSE(Os::NameInFolder(out.get(), file, "late.txt", false));
  EXPECT_EQ(Os::LastError(), Os::kErrorFileExists);
  EXPECT_EQ(ReadAll("out/Taken.txt"), "old");
  EXPECT_EQ(ReadAll("out/late.txt"), "late");
  // Named to be moved on, it is held as a created file is, until its move.
  ASSERT_TRUE(Os::NameInFolder(out.get(), file, "~part", true));
  EXPECT_FALSE(Os::RemoveUnheld(out.get(), "~part"));
  EXPECT_EQ(Os::CreateInFolder(out.get(), "~part"), Os::InvalidFile());
  EXPECT_TRUE(Os::MoveInFolder(out.get(), "~part", "late.txt"));
  Os::Close(file);
  EXPECT_EQ(ReadAll("out/late.txt"), "new");
  // Closed unnamed, whatever it held is gone.
  const Os::FileHandle dropped = Os::CreateUnnamedInFolder(out.get());
  ASSERT_NE(dropped, Os::InvalidFile());
  EXPECT_TRUE(Os::Write(dropped, "lost", 4, &done));
  Os::Close(dropped);
  EXPECT_EQ(Names("out"), (std::set<std::string>{"Taken.txt", "late.txt"}));
  const Os::FileHandle named = Os::CreateUnnamedInFolder(out.get(), "fresh.txt");
  ASSERT_NE(named, Os::InvalidFile());
  EXPECT_TRUE(Os::Write(named, "fresh", 5, &done));
  EXPECT_TRUE(Os::NameInFolder(out.get(), named, "fresh.txt", false));
  Os::Close(named);
  EXPECT_EQ(ReadAll("out/fresh.txt"), "fresh");
}

TEST_F(OsFolderTest, RemoveUnheldTakesOnlyAFileNobodyHolds) {
  std::filesystem::create_directories("out/folder");
  WriteFile("out/left", "left");
  WriteFile("out/busy", "busy");
  const Held out = Hold(Full("out"));
  ASSERT_NE(out, nullptr);
  const Os::FileHandle holder = Open("out\\busy", kOpenUpdate);
  ASSERT_NE(holder, Os::InvalidFile());
  EXPECT_FALSE(Os::RemoveUnheld(out.get(), "busy"));
  EXPECT_FALSE(Os::RemoveUnheld(out.get(), "folder"));
  EXPECT_FALSE(Os::RemoveUnheld(out.get(), "missing"));
  EXPECT_TRUE(Os::RemoveUnheld(out.get(), "left"));
  Os::Close(holder);
  std::error_code error;
  std::filesystem::create_symlink(Full("out/busy"), "out/link", error);
  if (!error) {
    EXPECT_FALSE(Os::RemoveUnheld(out.get(), "link"));
  }
  std::set<std::string> expected = {"busy", "folder"};
  if (!error) {
    expected.insert("link");
  }
  EXPECT_EQ(Names("out"), expected);
  // Listed through the held folder, entries carry their directory bit.
  Os::FindData data;
  const Os::SearchHandle search = Os::FindFirstIn(out.get(), &data);
  ASSERT_NE(search, Os::InvalidSearch());
  std::map<std::string, bool> listed;
  do {
    listed[data.fileName] = (data.attributes & Os::kAttributeDirectory) != 0;
  } while (Os::FindNext(search, &data));
  Os::FindEnd(search);
  EXPECT_TRUE(listed.at("folder"));
  EXPECT_FALSE(listed.at("busy"));
}

}  // namespace
}  // namespace Util
}  // namespace Tarn
