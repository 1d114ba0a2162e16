// Tests of the three game factories: header probes, archive and directory recognition, binding,
// and the operations they refuse.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Util/Os.h"
#include "papy/GPLFileFactory.h"
#include "papy/N2FileFactory.h"
#include "papy/N4FileFactory.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/AssertionText.h"
#include "tests/support/GameTags.h"
#include "tests/support/TempDir.h"
#include "tests/support/ThrownText.h"

namespace Tarn {
namespace Papy {
namespace {

using ::Tarn::Test::AssertionText;
using ::Tarn::Test::Hex;
using ::Tarn::Test::Icr2Writer;
using ::Tarn::Test::kTag3DO3;
using ::Tarn::Test::kTag3DO4;
using ::Tarn::Test::kTagRPLY;
using ::Tarn::Test::N4Writer;
using ::Tarn::Test::TempDir;
using ::Tarn::Test::ThrownText;
using Util::SPtr;

// Puts one question to the GPL, N2/N3/NL and N4 factories together and compares the names of those
// that answered yes, so a single expected string states both who accepts an input and who refuses
// it. The fixture owns a temporary directory and three factories made on it. The recognition tests
// write small files, archives or directories there and run them through Answers, while the later
// ones bind new factories to a directory or an archive path and check ownership and thrown texts.
// Words packs two numbers low byte first, whatever the byte order of the host.
std::string Words(std::uint32_t first, std::uint32_t second) {
  std::string bytes;
  for (std::uint32_t word : {first, second}) {
    for (int shift = 0; shift < 32; shift += 8) {
      bytes.push_back(static_cast<char>(word >> shift & 0xFF));
    }
  }
  return bytes;
}

// The members are built in the order they are declared, which the constructor relies on: temp must
// exist before here takes its path, here before the factories take it, and the factories before
// games stores their addresses. Destruction runs the other way, so the factories go before the
// directory does.
class GameFactoryTest : public ::testing::Test {
 protected:
  GameFactoryTest()
      : here(temp.Path()),
        gpl(here, false),
        n2(here, false),
        n4(here, false),
        games{&gpl, &n2, &n4} {}

  // Which of GPL, N2/N3/NL and N4 answer yes.
  std::string Answers(const std::function<bool(FileFactory&)>& ask) {
    std::string answers;
    for (FileFactory* game : games) {
      // Each name is followed by a space, so the expected strings end in one: "GPL " when one
      // factory agrees, "" when none does. The order is that of games, not of the question.
      answers += ask(*game) ? game->GameName() + " " : std::string();
    }
    return answers;
  }

  // A fresh directory holding one file.
  std::string DirectoryWith(const std::string& name, const std::string& bytes) {
    // The counter is raised before use, giving d1, d2 and so on. Rows that call this do not see
    // the files of earlier rows, which could otherwise be recognised in their place.
    const std::string directory = temp.Full("d" + std::to_string(++made));
    std::filesystem::create_directory(directory);
    ::Tarn::Test::WriteFile(directory, name, bytes);
    return directory;
  }

  TempDir temp;
  PapyDirectory here;
  GPLFileFactory gpl;
  N2FileFactory n2;
  N4FileFactory n4;
  std::vector<FileFactory*> games;
  int made = 0;
};

TEST_F(GameFactoryTest, HeaderProbesReadTheLayoutsFirstBytes) {
  struct Row {
    const char* what;
    std::string bytes;
    const char* accepted;
  };
  // The numbers are stored low byte first. In the ICR2 rows 01 00 is a count of 1 and 05 00 a type
  // of 5, while 00 80 is 0x8000, or -32768 in 16 bits. In the N4 rows FD FF is -3, 2D 00 00 00 is
  // 45, four reserved bytes follow, and the type is the eleventh byte, so the 10-byte row stops
  // just before it.
  const Row rows[] = {
      {"ICR2 count 1, type 5", Hex("01 00 05 00 00"), "GPL N2/N3/NL "},
      {"ICR2 count 0", Hex("00 00 05 00"), ""},
      {"ICR2 count negative", Hex("00 80 05 00"), ""},
      {"ICR2 first type 4", Hex("01 00 04 00"), ""},
      {"3 bytes", Hex("01 00 05"), ""},
      {"N4 -3, table 45, reserved 0, type 5", Hex("FD FF 2D 00 00 00 00 00 00 00 05"), "N4 "},
      {"N4 count field 3", Hex("03 00 2D 00 00 00 00 00 00 00 05"), ""},
      {"N4 reserved 1", Hex("FD FF 2D 00 00 00 01 00 00 00 05"), ""},
      {"N4 table size 0", Hex("FD FF 00 00 00 00 00 00 00 00 05"), ""},
      {"N4 first type 4", Hex("FD FF 2D 00 00 00 00 00 00 00 04"), ""},
      {"N4 10 bytes", Hex("FD FF 2D 00 00 00 00 00 00 00"), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = ::Tarn::Test::WriteFile(temp.Path(), "probe.dat", row.bytes);
    EXPECT_EQ(Answers([&](FileFactory& f) { return f.AcceptsDatFile(path); }), row.accepted);
  }
  // A path that does not exist, and one that names a directory, must give a plain no. An exception
  // from any of the three factories would fail the test here.
  EXPECT_EQ(Answers([&](FileFactory& f) { return f.AcceptsDatFile(temp.Full("none.dat")); }), "");
  EXPECT_EQ(Answers([&](FileFactory& f) { return f.AcceptsDatFile(temp.Path()); }), "");
}

TEST_F(GameFactoryTest, ArchivesAreRecognisedByTheFirstReadable3doSubfile) {
  struct Row {
    const char* what;
    Icr2Writer archive;
    const char* recognised;
  };
  // The table is a vector that can be changed, because two of its archives are damaged by index
  // after it is built.
  std::vector<Row> rows = {
      {"3DO4", Icr2Writer().Add("A.TXT", "text").Add("CAR.3DO", kTag3DO4 + "body"), "GPL "},
      {"3DO3", Icr2Writer().Add("CAR.3DO", kTag3DO3), "N2/N3/NL "},
      {"no 3do subfile", Icr2Writer().Add("A.TXT", kTag3DO4), ""},
      {"a short 3do gives way", Icr2Writer().Add("A.3DO", "ab").Add("B.3do", kTag3DO4), "GPL "},
      {"only the first readable one counts",
       Icr2Writer().Add("A.3do", kTag3DO3).Add("B.3DO", kTag3DO4), "N2/N3/NL "},
      {"a 3do past the end gives way", Icr2Writer().Add("A.3DO", "abcd").Add("B.3DO", kTag3DO4),
       "GPL "},
      {"a broken table", Icr2Writer().Add("A.3DO", kTag3DO4).Add("B.TXT", ""), ""},
  };
  // These indexes follow the order of the rows, so a row inserted above them would move the damage
  // to the wrong archive. Row 5 points its first member to 1 MiB, far past the end of the small
  // file, yet its table stays valid and the search goes on to B.3DO.
  rows[5].archive.Record(0).offset = 0x100000;
  // The first member alone would identify a GPL archive. The wrong type in the second record still
  // makes the answer no, so a good 3do does not make up for a bad table.
  rows[6].archive.Record(1).type = 4;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = row.archive.Write(temp.Path(), "a.dat");
    EXPECT_EQ(Answers([&](FileFactory& f) { return f.RecognizesDatFile(path); }), row.recognised);
  }
  // The member is a text file, so the N4 factory does not depend on a 3do subfile as the other two
  // do. Those two must also answer no to this archive instead of throwing.
  const std::string n4Archive = N4Writer().AddStored("x.txt", "x").Write(temp.Path(), "n4.dat");
  EXPECT_EQ(Answers([&](FileFactory& f) { return f.RecognizesDatFile(n4Archive); }), "N4 ");
}

TEST_F(GameFactoryTest, DirectoriesAreRecognisedByTheirArchiveOrASampleFile) {
  struct Row {
    const char* what;
    std::string name;
    std::string bytes;
    const char* recognised;
  };
  std::string replay(100, '\0');
  // Eight bytes are replaced by eight, so the replay keeps its length of 100. The bad copy differs
  // in its second number alone, 35 instead of 34, which is enough for the file's length to no
  // longer agree with it.
  replay.replace(0, 8, Words(50, 34));
  std::string badReplay = replay;
  badReplay.replace(0, 8, Words(50, 35));
  const Row rows[] = {
      {"GPL replay", "lap1.rpy", kTagRPLY + "data", "GPL "},
      {"GPL model, any case", "CAR.3DO", kTag3DO4, "GPL "},
      {"N2 model", "car.3do", kTag3DO3, "N2/N3/NL "},
      {"N2 replay of the right length", "LAP.RPL", replay, "N2/N3/NL "},
      {"N2 replay of the wrong length", "LAP.RPL", badReplay, ""},
      {"N4 model", "car.3do", Words(1, 2), "N4 "},
      {"a sample too short", "car.3do", "ab", ""},
      {"no sample kind", "readme.txt", kTag3DO4, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const PapyDirectory directory(DirectoryWith(row.name, row.bytes));
    EXPECT_EQ(Answers([&](FileFactory& f) { return f.RecognizesDirectory(directory); }),
              row.recognised);
  }

  // A subdirectory named like a sample is not examined.
  const std::string withSubdirectory = DirectoryWith("readme.txt", "");
  // The name ends in .3do but there is nothing to read behind it. The expected answer is no from
  // all three, without an exception from trying to open a directory as a file.
  std::filesystem::create_directory(withSubdirectory + Util::Os::kSeparator + "x.3do");
  EXPECT_EQ(Answers([&](FileFactory& f) {
              return f.RecognizesDirectory(PapyDirectory(withSubdirectory));
            }),
            "");
}

TEST_F(GameFactoryTest, BindingTakesTheArchiveNamedAfterTheDirectory) {
  const std::string game = temp.Full("GPL");
  std::filesystem::create_directory(game);
  // The archive is GPL.dat inside a directory called GPL, which is the match that binding looks
  // for. The directory has no loose sample file, so the recognition below rests on the CAR.3DO
  // inside the archive.
  Icr2Writer().Add("CAR.3DO", kTag3DO4).Write(game, "GPL.dat");
  const PapyDirectory directory(game);
  EXPECT_EQ(Answers([&](FileFactory& f) { return f.RecognizesDirectory(directory); }), "GPL ");

  // The fixture's gpl serves as the maker here: the call returns a separate factory bound to the
  // game's directory, while gpl itself was made on the temporary directory.
  const SPtr<FileFactory> bound = gpl.CreateForDirectory(directory, false);
  EXPECT_EQ(bound->GameName(), "GPL");
  EXPECT_EQ(bound->GetDirectory().FullPath(), game);
  const SPtr<DatFile> archive = bound->GetDatFile();
  ASSERT_FALSE(archive.IsNull());
  EXPECT_EQ(archive->Path().FullPath(), game + Util::Os::kSeparator + "GPL.dat");
  EXPECT_EQ(archive->SubFileCount(), 1u);

  // The same archive named directly: bound to the directory holding it. Destroying the factory
  // releases its share of the archive.
  SPtr<DatFile> held;
  {
    // The N2 factory takes this archive although its 3do carries the GPL tag: binding by path does
    // not ask whether the game recognises the content.
    const SPtr<FileFactory> byPath = n2.CreateForDatFile(archive->Path().FullPath(), false);
    EXPECT_EQ(byPath->GameName(), "N2/N3/NL");
    EXPECT_EQ(byPath->GetDirectory().FullPath(), game);
    held = byPath->GetDatFile();
    // At this point byPath and held both own the archive. Once the block ends held is the sole
    // owner, even though bound and archive are still alive, which shows that byPath opened an
    // archive object of its own instead of sharing theirs.
    EXPECT_FALSE(held.IsUnique());
  }
  EXPECT_TRUE(held.IsUnique());
}

TEST_F(GameFactoryTest, BindingWithoutAnArchive) {
  // A directory with only a sample file, and a root, give factories without an archive.
  const PapyDirectory samples(DirectoryWith("lap1.rpy", kTagRPLY));
  EXPECT_TRUE(gpl.CreateForDirectory(samples, false)->GetDatFile().IsNull());
  const std::string path = temp.Path();
  // Everything up to and including the first separator is the root: "/tmp/x" gives "/", and
  // "C:\Temp\x" gives "C:\". A root has no directory name from which an archive's name could be
  // formed.
  const PapyDirectory root(path.substr(0, path.find(Util::Os::kSeparator) + 1));
  ASSERT_TRUE(root.IsRoot());
  EXPECT_TRUE(n4.CreateForDirectory(root, false)->GetDatFile().IsNull());

  // An archive path is opened whatever it holds.
  const std::string missing = temp.Full("none.dat");
  EXPECT_EQ(ThrownText<Util::XFileOpen>([&] { gpl.CreateForDatFile(missing, false); }),
            "Couldn't open " + missing + "\n");
  const std::string n4Archive = N4Writer().AddStored("x.txt", "x").Write(temp.Path(), "n4.dat");
  // An N4 file stores its count as a negative number, as the header probes show, so the ICR2
  // reader stops at its count check. The error reaches the caller; it is not turned into a factory
  // without an archive.
  EXPECT_EQ(
      ThrownText<Util::XFileFormat>([&] { gpl.CreateForDatFile(n4Archive, false); }),
      "A possible error was found in file " + n4Archive + "\nICR2 dat file subfile count error\n");
}

// A prototype used to resolve the current directory when it was made. The tool's prototypes are
// static objects, so a current directory that could not be resolved (removed, or of 260
// characters or more) ended the tool with an uncaught assertion before main.
TEST_F(GameFactoryTest, APrototypeResolvesTheCurrentDirectoryOnlyWhenAsked) {
  namespace fs = std::filesystem;
  // The starting directory is recorded when this object is built, so it has to come before the
  // first change of directory. The destructor goes back however the test ends, before the
  // fixture's temporary directory is destroyed, and uses the overload with an error code so that
  // it cannot throw.
  struct Restore {
    fs::path directory = fs::current_path();
    ~Restore() {
      std::error_code ignored;
      fs::current_path(directory, ignored);
    }
  } restore;
  const std::string bornIn = temp.Full("born");
  const std::string asked = temp.Full("asked");
  fs::create_directory(bornIn);
  fs::create_directory(asked);

  // The prototypes are made in one directory and asked in another. Had a constructor resolved the
  // path, GetDirectory would return the "born" directory below instead of the "asked" one.
  fs::current_path(bornIn);
  // They register with the program's single registry, which nothing else here asks.
  GPLFileFactory gplPrototype(true);
  N2FileFactory n2Prototype;
  N4FileFactory n4Prototype;
  fs::current_path(asked);
  const std::string current = fs::current_path().string();  // as the system spells it
  for (FileFactory* prototype :
       std::vector<FileFactory*>{&gplPrototype, &n2Prototype, &n4Prototype}) {
    SCOPED_TRACE(prototype->GameName());
    EXPECT_EQ(prototype->GetDirectory().FullPath(), current);
    EXPECT_TRUE(prototype->GetDatFile().IsNull());
  }

  // Current directories that cannot be resolved, where the platform lets one be made current:
  // Windows refuses to remove a current directory and to enter one of 260 characters.
  const std::string gone = temp.Full("gone");
  // The length is split over two names of 200 and 100 characters because file systems commonly
  // limit a single name to 255. Together they pass 260 before the temporary directory's own path
  // is counted.
  const std::string deep =
      temp.Full(std::string(200, 'd')) + Util::Os::kSeparator + std::string(100, 'e');
  // The asserted expression is part of the expected text, so rewording that condition in the
  // source changes what must be written here.
  const std::string unresolvable =
      AssertionText("papy/PapyDirectory.cpp", "result != 0 && result < sizeof(buf)");
  const struct {
    const char* what;
    // Returns whether the process now stands in the unresolvable directory. On false the row is
    // skipped, since the platform did not allow the state under test.
    std::function<bool()> enter;
  } rows[] = {
      {"removed",
       [&] {
         std::error_code failed;
         fs::create_directory(gone);
         fs::current_path(gone);
         return fs::remove(gone, failed) && !failed;
       }},
      {"300 characters long",
       [&] {
         std::error_code failed;
         fs::create_directories(deep, failed);
         fs::current_path(deep, failed);
         return !failed;
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (!row.enter()) {
      continue;
    }
    // Building the prototype here, outside ThrownText, is itself a check: an exception from the
    // constructor would fail the test. The assertion may come only from GetDirectory.
    GPLFileFactory prototype(true);
    EXPECT_EQ(ThrownText<Util::XAssertion>([&] { prototype.GetDirectory(); }), unresolvable);
    // Leaves the unusable directory before the next row creates its own.
    fs::current_path(restore.directory);
  }
}

TEST_F(GameFactoryTest, ReservedKindsAreRefusedAndTheNumericQueriesGive32768) {
  struct Row {
    // The result of the call is dropped, which lets methods with different return types share one
    // table.
    std::function<void(FileFactory&)> call;
    const char* message;
  };
  const Row rows[] = {
      {[](FileFactory& f) { f.OpenPalette("p"); }, "Palettes not supported"},
      {[](FileFactory& f) { f.CreatePalette("p"); }, "Palettes not supported"},
      {[](FileFactory& f) { f.OpenDefaultPalette(); }, "Palettes not supported"},
      {[](FileFactory& f) { f.PaletteCount(); }, "Palettes not supported"},
      {[](FileFactory& f) { f.OpenCamFile("c"); }, "CAM files not supported"},
      {[](FileFactory& f) { f.CreateCamFile("c"); }, "CAM files not supported"},
      {[](FileFactory& f) { f.OpenLpFile("l"); }, "LP files not supported"},
      {[](FileFactory& f) { f.CreateLpFile("l"); }, "LP files not supported"},
      {[](FileFactory& f) { f.RemoveLpFile("l"); }, "LP files not supported"},
      {[](FileFactory& f) { f.OpenMipFile("m"); }, "MIP files not supported"},
      {[](FileFactory& f) { f.CreateMipFile("m"); }, "MIP files not supported"},
      {[](FileFactory& f) { f.RemoveMipFile("m"); }, "MIP files not supported"},
      {[](FileFactory& f) { f.OpenPbfFile("p"); }, "PBF files not supported"},
      {[](FileFactory& f) { f.CreatePbfFile("p"); }, "PBF files not supported"},
      {[](FileFactory& f) { f.RemovePbfFile("p"); }, "PBF files not supported"},
      {[](FileFactory& f) { f.OpenPcxFile("p"); }, "PCX files not supported"},
      {[](FileFactory& f) { f.CreatePcxFile("p"); }, "PCX files not supported"},
      {[](FileFactory& f) { f.OpenRpyFile("r"); }, "RPY files not supported"},
      {[](FileFactory& f) { f.OpenSrbFile("s"); }, "SRB files not supported"},
      {[](FileFactory& f) { f.CreateSrbFile("s"); }, "SRB files not supported"},
      {[](FileFactory& f) { f.RemoveSrbFile("s"); }, "SRB files not supported"},
      {[](FileFactory& f) { f.OpenTdoFile("t"); }, "TDO files not supported"},
      {[](FileFactory& f) { f.CreateTdoFile("t"); }, "TDO files not supported"},
      {[](FileFactory& f) { f.RemoveTdoFile("t"); }, "TDO files not supported"},
      {[](FileFactory& f) { f.OpenTrkFile("t"); }, "TRK files not supported"},
      {[](FileFactory& f) { f.CreateTrkFile("t"); }, "TRK files not supported"},
      {[](FileFactory& f) { f.RemoveTrkFile("t"); }, "TRK files not supported"},
      {[](FileFactory& f) { f.TrackCount(); }, "Tracks not supported"},
      {[](FileFactory& f) { f.TrackName(0); }, "Tracks not supported"},
  };
  for (FileFactory* game : games) {
    SCOPED_TRACE(game->GameName());
    for (const Row& row : rows) {
      SCOPED_TRACE(row.message);
      EXPECT_EQ(ThrownText<Util::XUsage>([&] { row.call(*game); }), row.message);
    }
    // Unlike the track and palette counts above, these two queries return a value instead of
    // throwing.
    EXPECT_EQ(game->MipWidthLimit(), 32768);
    EXPECT_EQ(game->MipHeightLimit(), 32768);
  }
}

}  // namespace
}  // namespace Papy
}  // namespace Tarn
