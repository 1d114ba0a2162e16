// A file replaced whole through a temporary file beside it: the temporary file belongs to its
// writer until it stands under the target's name, and what killed runs left goes with the next
// writer into the folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Extract/OutputTree.h"
#include "Extract/ReplacementFile.h"
#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/Os.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThrownText.h"
#include "tests/support/Tree.h"

namespace Tarn {
namespace {

namespace fs = std::filesystem;
using Extract::OutputTree;
using Extract::ReplacementFile;
using ::Tarn::Test::NamesIn;
using ::Tarn::Test::ReadFile;
using ::Tarn::Test::TempDir;
using ::Tarn::Test::ThrownText;

// The one name in `folder` that is a temporary file's; empty when there is none or several.
std::string TemporaryIn(const std::string& folder) {
  std::string found;
  int count = 0;
  for (const std::string& name : NamesIn(folder)) {
    if (OutputTree::IsTemporaryName(name)) {
      found = name;
      ++count;
    }
  }
  return count == 1 ? found : std::string();
}

void WriteText(Util::BinaryStream& file, const std::string& text) {
  file.Write(static_cast<std::uint32_t>(text.size()), text.data());
}

class ReplacementFileTest : public ::testing::Test {
 protected:
  ReplacementFileTest() : target(temp.Full("x.dat")) {
    ::Tarn::Test::WriteFile(temp.Path(), "x.dat", "old");
  }

  TempDir temp;
  std::string target;
};

// The archive writer closed its temporary file before the move, and opened it again by name to
// check it: in that window another run's leftover removal could take it. It is held from its
// creation until it stands in place now, and read back through the writer's own handle.
TEST_F(ReplacementFileTest, TheTemporaryFileIsHeldUntilItStandsInPlace) {
  ReplacementFile replacement(target);
  WriteText(replacement.File(), "new bytes");
  const std::string temporary = TemporaryIn(temp.Path());
  ASSERT_FALSE(temporary.empty());
  EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>({"x.dat", temporary}));
  EXPECT_EQ(ReadFile(target), "old");

  // Nobody opens it by its name, and nobody removes it: not another writer into the folder,
  // whose leftover removal runs as it starts, nor the removal's own call.
  const std::string path = temp.Full(temporary);
  EXPECT_EQ(ThrownText<Util::XFileOpen>([&] { delete Util::BinaryFile::OpenRead(path); }),
            "Couldn't open " + path + "\n");
  {
    const ReplacementFile beside(temp.Full("y.dat"));
    const std::unique_ptr<Util::Os::Folder, void (*)(Util::Os::FolderHandle)> folder(
        Util::Os::OpenFolder(temp.Path().c_str()), &Util::Os::CloseFolder);
    ASSERT_NE(folder, nullptr);
    EXPECT_FALSE(Util::Os::RemoveUnheld(folder.get(), temporary.c_str()));
  }
  EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>({"x.dat", temporary}));

  {
    // The writer's own handle reads back what it wrote.
    const Util::SPtr<Util::BinaryStream> stream = replacement.Stream();
    stream->Seek(0);
    char bytes[9] = {};
    stream->Read(sizeof(bytes), bytes);
    EXPECT_EQ(std::string(bytes, sizeof(bytes)), "new bytes");
  }

  replacement.Commit();
  EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>({"x.dat"}));
  EXPECT_EQ(ReadFile(target), "new bytes");
}

// Only names of exactly the form the writers make, only files, and only those nobody holds.
TEST_F(ReplacementFileTest, TheNextWriterIntoTheFolderRemovesWhatKilledRunsLeftAndNothingElse) {
  for (const char* leftover : {"~kelp99999-1.tmp", "~99999-2"}) {
    ::Tarn::Test::WriteFile(temp.Path(), leftover, "left by a killed run");
  }
  // A name in another case is the user's too: the writers make their names exactly.
  const std::vector<std::string> users = {"~kelp.txt", "~kelp0042-1.tmp", "~kelp1.tmp",
                                          "~KELP99999-3.TMP", "~kelp99999-4.tmp"};
  for (const std::string& name : users) {
    if (name == "~kelp99999-4.tmp") {
      fs::create_directory(temp.Full(name));  // a folder, whatever its name
    } else {
      ::Tarn::Test::WriteFile(temp.Path(), name, "the user's");
    }
  }
  // One that a live run holds.
  const std::unique_ptr<Util::Os::Folder, void (*)(Util::Os::FolderHandle)> folder(
      Util::Os::OpenFolder(temp.Path().c_str()), &Util::Os::CloseFolder);
  ASSERT_NE(folder, nullptr);
  const Util::Os::FileHandle held = Util::Os::CreateInFolder(folder.get(), "~kelp99998-1.tmp");
  ASSERT_NE(held, Util::Os::InvalidFile());

  ReplacementFile replacement(target);
  WriteText(replacement.File(), "new");
  replacement.Commit();
  Util::Os::Close(held);

  std::vector<std::string> expected = users;
  expected.push_back("x.dat");
  expected.push_back("~kelp99998-1.tmp");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(temp.Path()), expected);
  EXPECT_EQ(ReadFile(target), "new");
}

TEST_F(ReplacementFileTest, WithoutASuccessfulCommitTheTargetStaysAndTheTemporaryFileGoes) {
  {
    ReplacementFile dropped(target);
    WriteText(dropped.File(), "never");
  }
  EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>({"x.dat"}));
  EXPECT_EQ(ReadFile(target), "old");

  // A folder stands at the name: nothing replaces it.
  const std::string folder = temp.Full("folder.dat");
  fs::create_directory(folder);
  {
    ReplacementFile refused(folder);
    WriteText(refused.File(), "never");
    EXPECT_EQ(ThrownText<Util::XFileOpen>([&] { refused.Commit(); }),
              "Couldn't open " + folder + "\n");
  }
  EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>({"folder.dat", "x.dat"}));

  // A missing folder: the target is named with the reason its own creation there would give,
  // as when the temporary file was made by its path.
  const std::string missing = temp.Full("missing") + Util::Os::kSeparator + "x.dat";
  std::uint32_t expected = 0;
  try {
    delete Util::BinaryFile::CreateNew(missing);
  } catch (const Util::XFileOpen& failure) {
    expected = failure.ErrorCode();
  }
  EXPECT_NE(expected, 0u);
  try {
    ReplacementFile nowhere(missing);
    ADD_FAILURE() << "made in a missing folder";
  } catch (const Util::XFileOpen& failure) {
    EXPECT_EQ(failure.Text(), "Couldn't open " + missing + "\n");
    EXPECT_EQ(failure.ErrorCode(), expected);
  }
}

Util::Os::FileStamp StampOf(const std::string& path) {
  Util::Os::FileStamp stamp;
  const Util::Os::FileHandle file = Util::Os::Open(path.c_str(), Util::Os::kGenericRead,
                                                   Util::Os::kShareRead, Util::Os::kOpenExisting);
  EXPECT_NE(file, Util::Os::InvalidFile()) << path;
  if (file != Util::Os::InvalidFile()) {
    EXPECT_TRUE(Util::Os::Stamp(file, &stamp));
    Util::Os::Close(file);
  }
  return stamp;
}

// A writer that made the new file from the old one moves it in place only while the old one is
// still that file in that state. Another file moved to the name, bytes added to it, its removal
// or a link to a copy put in its place each lost that change when the check came before the move
// and another program's change came between them. The commit then fails, the target stays as
// the other program left it, and the temporary file goes.
TEST_F(ReplacementFileTest, ACommitGivenAStampReplacesOnlyThatFileInThatState) {
  const std::string other = temp.Full("other.dat");
  struct Row {
    const char* change;
    std::function<bool()> make;  // false where the system cannot
    const char* left;            // the target's bytes after the commit; null for none
  } rows[] = {
      {"none", [] { return true; }, "new"},
      {"another file moved there",
       [&] {
         ::Tarn::Test::WriteFile(temp.Path(), "other.dat", "other");
         fs::rename(other, target);
         return true;
       },
       "other"},
      {"bytes appended",
       [&] {
         std::ofstream(target, std::ios::binary | std::ios::app) << "+";
         return true;
       },
       "old+"},
      {"removed", [&] { return fs::remove(target); }, nullptr},
      {"a link to a copy",
       [&] {
         ::Tarn::Test::WriteFile(temp.Path(), "other.dat", "old");
         fs::remove(target);
         std::error_code error;
         fs::create_symlink(other, target, error);
         return !error;
       },
       "old"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.change);
    fs::remove(target);
    fs::remove(other);
    ::Tarn::Test::WriteFile(temp.Path(), "x.dat", "old");
    const Util::Os::FileStamp stamp = StampOf(target);
    {
      ReplacementFile replacement(target);
      WriteText(replacement.File(), "new");
      if (!row.make()) {
        continue;  // Wine grants no right to make a link
      }
      if (std::string(row.change) == "none") {
        replacement.Commit(&stamp);
      } else {
        try {
          replacement.Commit(&stamp);
          ADD_FAILURE() << "replaced a changed file";
        } catch (const Util::XFileOpen& failure) {
          EXPECT_EQ(failure.ErrorCode(), Util::Os::kErrorFileChanged);
        }
      }
    }
    EXPECT_EQ(fs::exists(target), row.left != nullptr);
    if (row.left != nullptr) {
      EXPECT_EQ(ReadFile(target), row.left);
    }
    EXPECT_EQ(TemporaryIn(temp.Path()), "");
  }
}

// Another writer replacing the file holds it across its own move, as every run's move does. A
// commit that waited for it and then checked what it had opened before, or moved without looking
// again, lost that writer's file, with both reporting success. However the two interleave, the
// commit finds the other writer's file and fails.
TEST_F(ReplacementFileTest, ACommitGivenAStampNeverReplacesWhatAWriterHoldingTheFilePutThere) {
  if (Util::Os::kSeparator != '/') {
    GTEST_SKIP() << "Windows moves nothing over a file that is held open";
  }
  const std::string other = ::Tarn::Test::WriteFile(temp.Path(), "other.dat", "other");
  const Util::Os::FileStamp stamp = StampOf(target);
  auto replacement = std::make_unique<ReplacementFile>(target);
  WriteText(replacement->File(), "new");
  const Util::Os::FileHandle holder = Util::Os::Open(target.c_str(), Util::Os::kGenericRead,
                                                     Util::Os::kShareNone, Util::Os::kOpenExisting);
  ASSERT_NE(holder, Util::Os::InvalidFile());
  bool failed = false;
  std::thread commit([&] {
    try {
      replacement->Commit(&stamp);
    } catch (const Util::XFileOpen&) {
      failed = true;
    }
  });
  fs::rename(other, target);
  Util::Os::Close(holder);
  commit.join();
  replacement.reset();
  EXPECT_TRUE(failed);
  EXPECT_EQ(ReadFile(target), "other");
  EXPECT_EQ(TemporaryIn(temp.Path()), "");
}

}  // namespace
}  // namespace Tarn
