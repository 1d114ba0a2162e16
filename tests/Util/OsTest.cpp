// The operating-system layer's contracts, checked against the real file system of each build.
#include "Util/Os.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <string>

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
  EXPECT_EQ(Os::kNamesIgnoreCase, Os::Attributes("FILE.TXT") != Os::kInvalidValue);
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

}  // namespace
}  // namespace Util
}  // namespace Tarn
