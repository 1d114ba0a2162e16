// Tests of the factory registry with stand-in prototypes: the recognition passes, the cache, the
// fallbacks of the directory route and Purge.
#include "papy/FileFactoryRegistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Util/Os.h"
#include "Util/PathName.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/AssertionText.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThrownText.h"

namespace Tarn {
namespace Papy {
namespace {

using ::Tarn::Test::AssertionText;
using ::Tarn::Test::TempDir;
using ::Tarn::Test::ThrownText;
using Util::SPtr;

// An archive that only has a path, which is all the registry asks of one.
class PathOnlyDatFile : public DatFile {
 public:
  explicit PathOnlyDatFile(const std::string& name) : path(name) {}
  const Util::PathName& Path() const override { return path; }
  std::string Layout() const override { return ""; }
  std::uint32_t SubFileCount() const override { return 0; }
  std::string SubFileBaseName(std::uint32_t) const override { return ""; }
  std::string SubFileExtension(std::uint32_t) const override { return ""; }
  std::string SubFileDirectory(std::uint32_t) const override { return ""; }
  std::uint32_t SubFileSize(std::uint32_t) const override { return 0; }
  SPtr<Util::BinaryStream> OpenSubFile(std::uint32_t) override { return {}; }
  SPtr<Util::BinaryStream> FindSubFile(const std::string&) override { return {}; }
  Storage SubFileStorage(std::uint32_t) const override { return {}; }

 private:
  Util::PathName path;
};

// What a stand-in prototype answers, and what it saw.
struct Script {
  bool recognizesDat = false;
  bool acceptsDat = false;
  bool recognizesDirectory = false;
  bool openFailsInRecognition = false;
  bool usageFailsInRecognition = false;
  int created = 0;
  int purged = 0;
};

// A prototype and the factories it creates refer to one Script. Flags changed after registration
// therefore take effect at the next question, and the counts of a whole family add up in one
// place.
class StandIn : public FileFactory {
 public:
  // The form for prototypes: it is bound to no archive, and the directory is a mere placeholder.
  StandIn(const std::string& gameName, Script& answers)
      : name(gameName), script(answers), directory(".") {}
  StandIn(const std::string& gameName, Script& answers, const PapyDirectory& bound,
          const SPtr<DatFile>& archive)
      : name(gameName), script(answers), directory(bound), datFile(archive) {}

  // The new factory gets a null archive, which is how a test can tell the directory route from the
  // archive route. The count can change in a const method because script is a reference to an
  // object outside this one.
  SPtr<FileFactory> CreateForDirectory(const PapyDirectory& bound, bool) const override {
    ++script.created;
    return SPtr<FileFactory>(new StandIn(name, script, bound, SPtr<DatFile>()));
  }
  SPtr<FileFactory> CreateForDatFile(const std::string& datPath, bool) const override {
    ++script.created;
    return SPtr<FileFactory>(new StandIn(name, script, PapyDirectory(datPath),
                                         SPtr<DatFile>(new PathOnlyDatFile(datPath))));
  }
  std::string GameName() const override { return name; }
  SPtr<DatFile> GetDatFile() const override { return datFile; }
  SPtr<DatFile> GetDatFile() override { return datFile; }
  PapyDirectory GetDirectory() const override { return directory; }
  void OnPurge() override { ++script.purged; }
  bool AcceptsDatFile(const std::string&) override { return script.acceptsDat; }
  bool RecognizesDatFile(const std::string&) override { return script.recognizesDat; }
  bool RecognizesDirectory(const PapyDirectory& examined) override {
    // Both failures come before the answer, so they reach the registry in the middle of its
    // search.
    if (script.openFailsInRecognition) {
      throw Util::XFileOpen(examined.FullPath());
    }
    if (script.usageFailsInRecognition) {
      throw Util::XUsage("stand-in refuses");
    }
    return script.recognizesDirectory;
  }

 private:
  std::string name;
  // Not owned: the Script must outlive the prototype and every factory created from it.
  Script& script;
  PapyDirectory directory;
  SPtr<DatFile> datFile;
};

class FileFactoryRegistryTest : public ::testing::Test {
 protected:
  FileFactoryRegistryTest() : a("A", scripts[0]), b("B", scripts[1]), c("C", scripts[2]) {
    std::filesystem::create_directory(temp.Full("Game"));
    archive = ::Tarn::Test::WriteFile(temp.Full("Game"), "Game.dat", "any bytes");
    other = ::Tarn::Test::WriteFile(temp.Full("Game"), "extra.dat", "any bytes");
  }
  // A default, then B and C.
  void RegisterAll() {
    registry.Register(&a, true);
    registry.Register(&b, false);
    registry.Register(&c, false);
  }
  // A lookup that leaves this sum unchanged was answered without making a factory.
  int Created() const { return scripts[0].created + scripts[1].created + scripts[2].created; }

  TempDir temp;
  std::string archive;
  std::string other;
  Script scripts[3];
  StandIn a;
  StandIn b;
  StandIn c;
  FileFactoryRegistry registry;
};

// In the first row all three accept the header and both B and C recognise the file. B wins, so
// recognition goes before the default's header check, and registration order settles it between B
// and C.
TEST_F(FileFactoryRegistryTest, ArchivePassesGoFromRecognitionToTheDefaultsHeaderToAnyHeader) {
  struct Row {
    const char* what;
    bool recognizes[3];
    bool accepts[3];
    const char* expected;
  };
  const Row rows[] = {
      {"the first that recognises, default or not", {false, true, true}, {true, true, true}, "B"},
      {"the default before others that accept", {false, false, false}, {true, true, false}, "A"},
      {"any that accepts when the default does not",
       {false, false, false},
       {false, false, true},
       "C"},
  };
  RegisterAll();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The same three prototypes serve every row, so both flags of each are overwritten and nothing
    // carries over from the row before.
    for (int i = 0; i < 3; ++i) {
      scripts[i].recognizesDat = row.recognizes[i];
      scripts[i].acceptsDat = row.accepts[i];
    }
    // A registry of its own each time, so that the cache does not answer.
    FileFactoryRegistry fresh;
    fresh.Register(&a, true);
    fresh.Register(&b, false);
    fresh.Register(&c, false);
    EXPECT_EQ(fresh.Find(other, false)->GameName(), row.expected);
  }
}

TEST_F(FileFactoryRegistryTest, AFileThatNoPassTakesIsNotRecognized) {
  const std::string expected =
      "A possible error was found in file " + archive + "\nDAT file not recognized\n";
  // Without registrations, and with registrations that all decline.
  EXPECT_EQ(ThrownText<XDatFileNotRecognized>([&] { registry.Find(archive, false); }), expected);
  RegisterAll();
  EXPECT_EQ(ThrownText<XDatFileNotRecognized>([&] { registry.Find(archive, false); }), expected);
  // The prototypes are questioned before anything is created, so a refused file leaves no factory
  // behind.
  EXPECT_EQ(Created(), 0);
}

// Registration order here is B, C, A, unlike the order of the scripts: scripts[2] belongs to C and
// scripts[0] to A. Both defaults accept the header, and C wins by being registered earlier.
TEST_F(FileFactoryRegistryTest, TwoDefaultsGiveTheFirstRegisteredThatQualifies) {
  registry.Register(&b, false);
  registry.Register(&c, true);
  registry.Register(&a, true);
  scripts[0].acceptsDat = true;
  scripts[2].acceptsDat = true;
  EXPECT_EQ(registry.Find(archive, false)->GameName(), "C");
  EXPECT_EQ(registry.Find(temp.Full("Game"), false)->GameName(), "C");
}

TEST_F(FileFactoryRegistryTest, AnInstallationsOwnArchiveIsFiledUnderItsDirectory) {
  RegisterAll();
  scripts[0].acceptsDat = true;
  const SPtr<FileFactory> own = registry.Find(archive, false);
  // Found again through the directory's full path, letter for letter, without a new factory.
  EXPECT_EQ(registry.Find(temp.Full("Game"), false).Get(), own.Get());
  EXPECT_EQ(Created(), 1);

  // Another archive is filed under the text it was named by.
  const SPtr<FileFactory> extra = registry.Find(other, false);
  EXPECT_NE(extra.Get(), own.Get());
  EXPECT_EQ(registry.Find(other, false).Get(), extra.Get());
  EXPECT_EQ(Created(), 2);
}

TEST_F(FileFactoryRegistryTest, TheCacheAnswersUnlessWritingIsAskedOfAReadOnlyEntry) {
  RegisterAll();
  scripts[1].recognizesDirectory = true;
  const std::string game = temp.Full("Game");
  const SPtr<FileFactory>& first = registry.Find(game, false);
  // Comparing addresses of the returned references shows that the stored entry itself is handed
  // out, not just an equal pointer.
  EXPECT_EQ(&registry.Find(game, false), &first);
  EXPECT_EQ(Created(), 1);

  // The entry made for reading cannot serve this call, so a second factory is created and takes
  // its place. From then on it answers requests for reading and for writing alike, and the count
  // stays at 2. Held by value, unlike the reference above, so it stays valid whatever happens to
  // the entry.
  const SPtr<FileFactory> writable = registry.Find(game, true);
  EXPECT_EQ(Created(), 2);
  EXPECT_EQ(registry.Find(game, false).Get(), writable.Get());
  EXPECT_EQ(registry.Find(game, true).Get(), writable.Get());
  EXPECT_EQ(Created(), 2);

  // The second form files and finds by the directory's full path.
  EXPECT_EQ(registry.Find(PapyDirectory(game), false).Get(), writable.Get());
}

TEST_F(FileFactoryRegistryTest, DirectoriesGoToTheFirstThatRecognisesElseToTheDefault) {
  RegisterAll();
  const std::string game = temp.Full("Game");
  scripts[2].recognizesDirectory = true;
  EXPECT_EQ(registry.Find(game, false)->GameName(), "C");

  // Nobody recognises a directory that does not exist yet: the default takes it.
  scripts[2].recognizesDirectory = false;
  // New, Other and Third are names not looked up before in this test, so no earlier entry can
  // answer for them.
  EXPECT_EQ(registry.Find(temp.Full("New"), false)->GameName(), "A");
  EXPECT_TRUE(registry.Find(temp.Full("New"), false)->GetDatFile().IsNull());

  // A game whose archive cannot be opened yields to the default.
  scripts[1].openFailsInRecognition = true;
  // C would recognise the directory, but B is asked before it and throws. The result is A, so the
  // failed open ends the search instead of moving it on to C.
  scripts[2].recognizesDirectory = true;
  EXPECT_EQ(registry.Find(temp.Full("Other"), false)->GameName(), "A");

  // Any other failure of a recognition passes to the caller and nothing is stored.
  scripts[1].openFailsInRecognition = false;
  // A is registered first, so its exception comes before B or C is asked.
  scripts[0].usageFailsInRecognition = true;
  EXPECT_EQ(ThrownText<Util::XUsage>([&] { registry.Find(temp.Full("Third"), false); }),
            "stand-in refuses");
}

TEST_F(FileFactoryRegistryTest, WithoutADefaultAnUnrecognisedDirectoryIsAnAssertion) {
  const std::string expected = AssertionText("papy/FileFactoryRegistry.cpp", "false");
  EXPECT_EQ(ThrownText<Util::XAssertion>([&] { registry.Find(temp.Full("Game"), false); }),
            expected);
  // B is no default and its script recognises nothing, so registering it changes nothing about the
  // outcome.
  registry.Register(&b, false);
  EXPECT_EQ(ThrownText<Util::XAssertion>([&] { registry.Find(temp.Full("Game"), false); }),
            expected);
}

TEST_F(FileFactoryRegistryTest, PurgeDropsWhatOnlyTheCacheHoldsAndTellsTheRest) {
  RegisterAll();
  scripts[1].recognizesDirectory = true;
  // This copy is a second owner beside the cache. The results of the next two lookups are
  // discarded, which leaves the cache as their sole owner.
  const SPtr<FileFactory> kept = registry.Find(temp.Full("Game"), false);
  registry.Find(temp.Full("Dropped"), false);
  registry.Find(temp.Full("Also"), false);
  registry.Purge();
  // All three factories share B's Script, so a count of 1 means that the kept one was told and the
  // two dropped ones were not.
  EXPECT_EQ(scripts[1].purged, 1);
  EXPECT_EQ(registry.Find(temp.Full("Game"), false).Get(), kept.Get());
  // Game, Dropped and Also made three; finding Game again after the purge added none.
  EXPECT_EQ(Created(), 3);
  // The dropped entries are made anew.
  registry.Find(temp.Full("Dropped"), false);
  EXPECT_EQ(Created(), 4);
}

}  // namespace
}  // namespace Papy
}  // namespace Tarn
