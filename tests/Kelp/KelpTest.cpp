// End-to-end tests of the kelp command: each game family by every route, the output tree, and
// the text and status of every failure a run can end with.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "Util/Os.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/AssertionText.h"
#include "tests/support/DclWriter.h"
#include "tests/support/GameTags.h"
#include "tests/support/RunKelp.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tree.h"

namespace Tarn {
namespace {

namespace fs = std::filesystem;
using Test::Hex;
using Test::Icr2Writer;
using Test::KelpRun;
using Test::N4Writer;
using Test::TempDir;
using Test::Tree;
using Test::TreeOf;
using Util::Os::kSeparator;

using Test::kTag3DO3;
using Test::kTag3DO4;
const std::string kCompleted = "Kelp completed successfully\n";

std::string Join(const std::string& a, const std::string& b) { return a + kSeparator + b; }

std::string FormatError(const std::string& file, const std::string& message) {
  return "A possible error was found in file " + file + "\n" + message + "\n";
}

std::string Refusal(const std::string& name) {
  return "Refusing to write subfile " + name + ": not a file name inside the current directory\n";
}

class KelpTest : public ::testing::Test {
 protected:
  // A fresh, empty directory to run in.
  std::string NewWorkDirectory() {
    const std::string directory = temp.Full("work" + std::to_string(++made));
    fs::create_directory(directory);
    return directory;
  }
  // The archive `name`.dat in a game directory `name`; returns the archive's full path.
  std::string Game(const std::string& name, const std::string& bytes) {
    fs::create_directories(temp.Full(name));
    return ::Tarn::Test::WriteFile(temp.Full(name), name + ".dat", bytes);
  }
  KelpRun Run(const std::string& work, const std::vector<std::string>& arguments) {
    return ::Tarn::Test::RunKelp(work, arguments, temp.Path());
  }
  static std::string Banner(const KelpRun& run, const std::string& work) {
    return ::Tarn::Test::ExpectedBanner(run, work);
  }
  // A run that failed with `error` after the banner.
  void ExpectFailure(const KelpRun& run, const std::string& work, const std::string& error) {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, Banner(run, work));
    EXPECT_EQ(run.err, error);
  }

  TempDir temp;
  int made = 0;
};

TEST_F(KelpTest, ExtractsEveryFamilyByArchiveByDirectoryAndFromTheCurrentDirectory) {
  struct Family {
    std::string name;
    std::string archive;
    Tree members;
  };
  Icr2Writer gplArchive;
  gplArchive.Add("README.TXT", "gpl readme\n")
      .Add("CAR.3DO", kTag3DO4 + "car")
      .Add("EMPTY.BIN", "");
  Icr2Writer n2Archive;
  n2Archive.Add("CAR.3DO", kTag3DO3 + "n2 car").Add("README.TXT", "n2 readme\n");
  N4Writer n4Archive;
  n4Archive.AddStored("README.TXT", "n4 readme\n")
      .AddCompressed("cars\\red.3do",
                     ::Tarn::Test::DclWriter(0, 4).Literals("red car ").Copy(8, 8).End().String(),
                     16)
      // cars exists by now, so the one missing level, red, is made.
      .AddStored("cars\\red\\body.3do", "body");
  const Family families[] = {
      {"GPL",
       gplArchive.Bytes(),
       {{"README.TXT", "gpl readme\n"}, {"CAR.3DO", kTag3DO4 + "car"}, {"EMPTY.BIN", ""}}},
      {"N2", n2Archive.Bytes(), {{"CAR.3DO", kTag3DO3 + "n2 car"}, {"README.TXT", "n2 readme\n"}}},
      {"N4",
       n4Archive.Bytes(),
       {{"README.TXT", "n4 readme\n"},
        {"cars", "<dir>"},
        {"cars/red.3do", "red car red car "},
        {"cars/red", "<dir>"},
        {"cars/red/body.3do", "body"}}},
  };
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    const std::string archive = Game(family.name, family.archive);
    const std::vector<std::vector<std::string>> routes = {
        {archive},
        {Join("..", family.name)},
    };
    for (const std::vector<std::string>& arguments : routes) {
      SCOPED_TRACE(arguments[0]);
      const std::string work = NewWorkDirectory();
      // An existing file of a subfile's name is replaced, whatever its length.
      ::Tarn::Test::WriteFile(work, "README.TXT", std::string(100, 'x'));
      const KelpRun run = Run(work, arguments);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, Banner(run, work) + kCompleted);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(TreeOf(work), family.members);
    }
    // No argument: the current directory is the game's, and the files land beside the archive.
    const std::string game = temp.Full(family.name);
    const KelpRun run = Run(game, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Banner(run, game) + kCompleted);
    EXPECT_EQ(run.err, "");
    Tree expected = family.members;
    expected[family.name + ".dat"] = family.archive;
    EXPECT_EQ(TreeOf(game), expected);
  }
}

TEST_F(KelpTest, MoreThanOneArgumentEndsAfterTheBanner) {
  const std::string work = NewWorkDirectory();
  ExpectFailure(Run(work, {"a", "b"}), work, "");
  EXPECT_EQ(TreeOf(work), Tree());
}

// The directory a path designates is found by trimming at most two missing levels and a file;
// each way that fails has an assertion of its own.
TEST_F(KelpTest, PathsWithoutAGameAreReported) {
  struct Row {
    std::vector<std::string> arguments;
    std::string error;
  };
  const auto directoryAssertion = [](const std::string& expression) {
    return ::Tarn::Test::AssertionText("papy/PapyDirectory.cpp", expression);
  };
  const std::string notes = std::string("notes.txt") + kSeparator;
  const Row rows[] = {
      {{}, ".DAT file not found"},
      {{"notes.txt"}, FormatError("notes.txt", "DAT file not recognized")},
      {{"nosuch.dat"}, ".DAT file not found"},
      // A missing name inside a file stands for the folder that holds the file.
      {{notes + "nosuch"}, ".DAT file not found"},
      {{""}, directoryAssertion("result != 0 && result < sizeof(buf)")},
      {{std::string("nosuch") + kSeparator}, directoryAssertion("path_sep[depth] != 0")},
      {{Join(Join(Join("a", "b"), "c"), "x.dat")}, directoryAssertion("attributes != 0xFFFFFFFF")},
      {{notes + Join("a", "b")},
       directoryAssertion(
           "attributes != 0xFFFFFFFF && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.empty() ? "(none)" : "\"" + row.arguments[0] + "\"");
    const std::string work = NewWorkDirectory();
    ::Tarn::Test::WriteFile(work, "notes.txt", "not an archive");
    ExpectFailure(Run(work, row.arguments), work, row.error);
    EXPECT_EQ(TreeOf(work), Tree({{"notes.txt", "not an archive"}}));
  }
}

// The header probes turn a damaged archive away before it is opened, so the archive route
// reports some faults only as "DAT file not recognized"; through the directory route the default
// game opens the archive named after the directory and its own checks speak.
TEST_F(KelpTest, BrokenArchivesReportWhatTheRouteReaches) {
  struct Row {
    std::string what;
    std::string bytes;
    bool byDirectory;
    std::string message;  // empty: the archive could not be read
    bool recognized;
  };
  Icr2Writer sizeMismatch;
  sizeMismatch.Add("A.TXT", "a");
  sizeMismatch.Record(0).sizeAgain = 2;
  Icr2Writer countZero;
  countZero.Add("A.TXT", "a");
  countZero.count = 0;
  Icr2Writer firstType4;
  firstType4.Add("A.TXT", "a");
  firstType4.Record(0).type = 4;
  Icr2Writer shortTable;
  shortTable.Add("A.TXT", "").Add("B.TXT", "");
  shortTable.count = 3;
  N4Writer unknownMethod;
  unknownMethod.AddStored("a.txt", "a");
  unknownMethod.Record(0).method = 3;
  N4Writer countMismatch;
  countMismatch.AddStored("a.txt", "a").AddStored("b.txt", "b");
  countMismatch.negatedCount = 0xFFFD;
  N4Writer reserved;
  reserved.AddStored("a.txt", "a");
  reserved.reserved = 1;
  N4Writer longDirectory;
  longDirectory.AddStored("a.txt", "a");
  longDirectory.directorySize = 0x10000;
  // Each record's type is judged before its sizes or its method.
  Icr2Writer laterType4;
  laterType4.Add("A.TXT", "a").Add("B.TXT", "b");
  laterType4.Record(1).type = 4;
  laterType4.Record(1).sizeAgain = 2;
  N4Writer laterType4Method1;
  laterType4Method1.AddStored("a.txt", "a").AddStored("b.txt", "b");
  laterType4Method1.Record(1).type = 4;
  laterType4Method1.Record(1).method = 1;
  N4Writer storedSizes;
  storedSizes.AddStored("a.txt", "a");
  storedSizes.Record(0).compressedSize = 2;
  N4Writer directoryInsideARecord;
  directoryInsideARecord.AddStored("a.txt", "a").AddStored("b.txt", "b");
  directoryInsideARecord.directorySize = 25;
  const Row rows[] = {
      {"ICR2 sizes differ", sizeMismatch.Bytes(), false, "ICR2 dat file subfile size mismatch",
       true},
      {"ICR2 count 0 by archive", countZero.Bytes(), false, "DAT file not recognized", false},
      {"ICR2 count 0 by directory", countZero.Bytes(), true, "ICR2 dat file subfile count error",
       true},
      {"ICR2 first type 4 by directory", firstType4.Bytes(), true,
       "ICR2 dat file subfile type not 5", true},
      {"ICR2 table cut short", shortTable.Bytes(), false, "", true},
      {"N4 method 3", unknownMethod.Bytes(), false, "N4 dat file unknown compression method", true},
      {"N4 count differs", countMismatch.Bytes(), false, "N4 dat file subfile count mismatch",
       true},
      {"N4 reserved 1 by archive", reserved.Bytes(), false, "DAT file not recognized", false},
      // The default game takes the archive as ICR2, whose count is then negative.
      {"N4 reserved 1 by directory", reserved.Bytes(), true, "ICR2 dat file subfile count error",
       true},
      {"N4 directory past the end", longDirectory.Bytes(), false, "", true},
      {"ICR2 later type 4, sizes differ", laterType4.Bytes(), false,
       "ICR2 dat file subfile type not 5", true},
      {"N4 later type 4, method 1", laterType4Method1.Bytes(), false,
       "N4 dat file subfile type error", true},
      {"N4 stored sizes differ", storedSizes.Bytes(), false, "N4 dat file compressed size error",
       true},
      {"N4 directory ends inside a record", directoryInsideARecord.Bytes(), false, "", true},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string name = "B" + std::to_string(++index);
    const std::string archive = Game(name, row.bytes);
    const std::string work = NewWorkDirectory();
    const std::string argument = row.byDirectory ? temp.Full(name) : archive;
    const std::string file = row.recognized ? archive : argument;
    ExpectFailure(Run(work, {argument}), work,
                  row.message.empty() ? "Couldn't read from " + archive + "\n"
                                      : FormatError(file, row.message));
    EXPECT_EQ(TreeOf(work), Tree());
  }
}

// A file that cannot be created is reported as such even when its bytes could not be read
// either: the file is opened before its bytes are asked for.
TEST_F(KelpTest, SubfilesThatCannotBeWrittenEndTheRunAndEarlierOnesStay) {
  struct Row {
    std::string what;
    Tree before;
    std::string name;
    bool readable;
    std::string error;  // after "Couldn't open " and the work directory
    Tree after;
  };
  const Row rows[] = {
      {"two missing levels",
       {},
       "cars\\red\\body.3do",
       true,
       "cars/red/body.3do",
       {{"first.txt", "first"}}},
      {"two missing levels, bytes past the end",
       {},
       "cars\\red\\body.3do",
       false,
       "cars/red/body.3do",
       {{"first.txt", "first"}}},
      {"a file where the directory should be",
       {{"cars", "a file"}},
       "cars\\x.3do",
       true,
       "cars/x.3do",
       {{"first.txt", "first"}, {"cars", "a file"}}},
      {"a file where the directory should be, bytes past the end",
       {{"cars", "a file"}},
       "cars\\x.3do",
       false,
       "cars/x.3do",
       {{"first.txt", "first"}, {"cars", "a file"}}},
      {"a directory where the file should be, bytes past the end",
       {{"cars/x", "x"}},
       "cars",
       false,
       "cars",
       {{"first.txt", "first"}, {"cars", "<dir>"}, {"cars/x", "x"}}},
  };
  int index = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    N4Writer writer;
    writer.AddStored("first.txt", "first").AddStored(row.name, "b");
    if (!row.readable) {
      writer.Record(1).offset = 0x1000;
    }
    const std::string archive = Game("W" + std::to_string(++index), writer.Bytes());
    const std::string work = NewWorkDirectory();
    for (const auto& file : row.before) {
      const fs::path path = fs::path(work) / file.first;
      fs::create_directories(path.parent_path());
      ::Tarn::Test::WriteFile(path.parent_path().string(), path.filename().string(), file.second);
    }
    std::string full = work + kSeparator + row.error;
    for (char& c : full) {
      c = c == '/' ? kSeparator : c;
    }
    ExpectFailure(Run(work, {archive}), work, "Couldn't open " + full + "\n");
    EXPECT_EQ(TreeOf(work), row.after);
  }
}

// Before the change the output file was created before the subfile was read, so a subfile that
// could not be read left an empty file behind, or emptied the file it was to replace.
TEST_F(KelpTest, ASubfileThatCannotBeReadLeavesTheFileSystemAsItWas) {
  N4Writer keep;
  keep.AddStored("keep.txt", "new");
  keep.Record(0).offset = 0x1000;
  N4Writer newDirectory;
  newDirectory.AddStored("newdir\\x.bin", "data");
  newDirectory.Record(0).offset = 0x1000;
  N4Writer damaged;
  damaged.AddStored("ok.txt", "ok").AddCompressed("bad.bin", Hex("00 04 FF"), 10);
  // Read with the members around it in one run: it fails alone, as read alone.
  N4Writer middle;
  middle.AddStored("first.txt", "1").AddStored("far.txt", "far").AddStored("last.txt", "3");
  middle.Record(1).offset = 0x1000;
  // A stored subfile's failures name the subfile; a compressed one's, read from the archive
  // before anything is expanded, the archive.
  N4Writer storedBeyondSeeking;
  storedBeyondSeeking.AddStored("keep.txt", "new");
  storedBeyondSeeking.Record(0).offset = 0x80000000u;
  N4Writer compressedPastTheEnd;
  compressedPastTheEnd.AddCompressed("keep.txt", Hex("00 04 FF"), 10);
  compressedPastTheEnd.Record(0).offset = 0x1000;
  N4Writer compressedBeyondSeeking;
  compressedBeyondSeeking.AddCompressed("keep.txt", Hex("00 04 FF"), 10);
  compressedBeyondSeeking.Record(0).offset = 0x80000000u;
  N4Writer compressedEmpty;
  compressedEmpty.AddCompressed("keep.txt", "", 10);
  struct Row {
    std::string what;
    std::string archive;
    std::string error;
    Tree after;
  };
  const Row rows[] = {
      {"an existing file",
       Game("K", keep.Bytes()),
       "Couldn't read from keep.txt\n",
       {{"keep.txt", "old"}}},
      {"a new directory",
       Game("D", newDirectory.Bytes()),
       "Couldn't read from newdir\\x.bin\n",
       {{"keep.txt", "old"}}},
      {"a damaged compressed subfile",
       Game("C", damaged.Bytes()),
       "\nresult == CMP_NO_ERROR && dp.InBytesRemaining == 0 && dp.OutBytesRemaining == 0\n",
       {{"keep.txt", "old"}, {"ok.txt", "ok"}}},
      {"one in the middle of small ones",
       Game("M", middle.Bytes()),
       "Couldn't read from far.txt\n",
       {{"keep.txt", "old"}, {"first.txt", "1"}}},
      {"a stored subfile at 2 GiB",
       Game("S", storedBeyondSeeking.Bytes()),
       "Couldn't seek in keep.txt\n",
       {{"keep.txt", "old"}}},
      {"a compressed subfile past the end",
       Game("P", compressedPastTheEnd.Bytes()),
       "Couldn't read from " + temp.Full("P") + kSeparator + "P.dat\n",
       {{"keep.txt", "old"}}},
      {"a compressed subfile at 2 GiB",
       Game("Q", compressedBeyondSeeking.Bytes()),
       "Couldn't seek in " + temp.Full("Q") + kSeparator + "Q.dat\n",
       {{"keep.txt", "old"}}},
      {"a compressed subfile of no bytes",
       Game("E", compressedEmpty.Bytes()),
       "\nresult == CMP_NO_ERROR && dp.InBytesRemaining == 0 && dp.OutBytesRemaining == 0\n",
       {{"keep.txt", "old"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string work = NewWorkDirectory();
    ::Tarn::Test::WriteFile(work, "keep.txt", "old");
    const KelpRun run = Run(work, {row.archive});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, Banner(run, work));
    if (row.error[0] == '\n') {
      // The decoder's assertion: its line moves with every edit of that file.
      const std::string start = "Assertion failure at papy/CompressedSubFile.cpp: ";
      EXPECT_EQ(run.err.substr(0, start.size()), start);
      EXPECT_EQ(run.err.substr(run.err.find('\n')), row.error);
    } else {
      EXPECT_EQ(run.err, row.error);
    }
    EXPECT_EQ(TreeOf(work), row.after);
  }
}

// A name that climbs out and back in under another spelling of the current directory: the same
// directory where names ignore case, another one where they do not.
TEST_F(KelpTest, TheContainmentTestFollowsThePlatformsCaseRule) {
  const std::string work = NewWorkDirectory();
  std::string upper = fs::path(work).filename().string();
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const std::string name = "..\\" + upper + "\\x.txt";
  const std::string archive = Game("U", N4Writer().AddStored(name, "x").Bytes());
  const KelpRun run = Run(work, {archive});
  if (Util::Os::kNamesIgnoreCase) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Banner(run, work) + kCompleted);
    EXPECT_EQ(TreeOf(work), Tree({{"x.txt", "x"}}));
  } else {
    ExpectFailure(run, work, Refusal(name));
    EXPECT_EQ(TreeOf(work), Tree());
  }
}

// The games' code page in the archive, the system's own spelling on disk: UTF-8 on POSIX, the
// same bytes on Windows, where the ANSI calls read them in the system's code page.
TEST_F(KelpTest, NamesOfTheGamesCodePageAreWrittenInTheSystemsSpelling) {
  const bool utf8 = kSeparator == '/';
  const std::string work = NewWorkDirectory();
  const std::string archive = Game("CP", N4Writer()
                                             .AddStored("caf\xe9.txt", "cafe")
                                             .AddStored("\x80uro.txt", "euro")
                                             .AddStored("R\xe9sum\xe9\\x.txt", "cv")
                                             .Bytes());
  const KelpRun run = Run(work, {archive});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Banner(run, work) + kCompleted);
  // std::filesystem gives names in UTF-8 on every platform: on Windows (Wine's code page is
  // Windows-1252) the files the ANSI bytes named read so too.
  EXPECT_EQ(TreeOf(work), Tree({{"caf\xc3\xa9.txt", "cafe"},
                                {"\xe2\x82\xacuro.txt", "euro"},
                                {"R\xc3\xa9sum\xc3\xa9", "<dir>"},
                                {"R\xc3\xa9sum\xc3\xa9/x.txt", "cv"}}));

  // A byte the code page leaves undefined names no file: refused, shown as its value.
  const std::string resume = utf8 ? "R\xc3\xa9sum\xc3\xa9" : "R\xe9sum\xe9";
  const std::string undefined = NewWorkDirectory();
  const KelpRun refused = Run(
      undefined,
      {Game(
          "UD",
          N4Writer().AddStored("ok.txt", "ok").AddStored("R\xe9sum\xe9\\\x9d.txt", "x").Bytes())});
  ExpectFailure(refused, undefined, Refusal(resume + "\\\\x9d.txt"));
  EXPECT_EQ(TreeOf(undefined), Tree({{"ok.txt", "ok"}}));
}

// Before the change "kelp ./GPL/" took GPL/ as a root-like directory of its own name, looked for
// "GPL/.dat" beside nothing and ended with ".DAT file not found".
TEST_F(KelpTest, ADirectoryWithTrailingSeparatorsIsThatDirectory) {
  Game("T", Icr2Writer().Add("CAR.3DO", kTag3DO4).Bytes());
  const std::string work = NewWorkDirectory();
  const KelpRun run = Run(work, {std::string("..") + kSeparator + "T" + kSeparator + kSeparator});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Banner(run, work) + kCompleted);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(TreeOf(work), Tree({{"CAR.3DO", kTag3DO4}}));
}

TEST_F(KelpTest, APathTooLongForTheSystemIsAnAssertion) {
  const std::string work = NewWorkDirectory();
  const KelpRun run = Run(work, {std::string(300, 'n')});
  const std::string start = "Assertion failure at papy/PapyDirectory.cpp: ";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, Banner(run, work));
  EXPECT_EQ(run.err.substr(0, start.size()), start);
  EXPECT_EQ(run.err.substr(run.err.find('\n')), "\nresult != 0 && result < sizeof(buf)\n");
}

}  // namespace
}  // namespace Tarn
