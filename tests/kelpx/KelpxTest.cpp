// End-to-end tests of kelpx: each command's whole output on a small archive of each layout, the
// command line, patterns, and the status of every way a run can end.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "Extract/Version.h"
#include "Util/Os.h"
#include "kelpx/CheckedOutput.h"
#include "kelpx/Kelpx.h"
#include "tests/kelpx/KelpxRun.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/DclWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tree.h"

namespace Tarn {
namespace {

namespace fs = std::filesystem;
using Test::DclWriter;
using Test::Icr2Writer;
using Test::KelpRun;
using Test::N4Writer;
using Test::Native;
using Test::RunKelpxInProcess;
using Test::TempDir;
using Test::Tree;
using Test::TreeOf;
using Util::Os::kSeparator;

// A name as kelpx shows it and the system spells it: UTF-8 on POSIX, the archive's own bytes
// (the games' code page, which the ANSI calls read) on Windows.
std::string InSystemForm(const std::string& posix, const std::string& windows) {
  return kSeparator == '/' ? posix : windows;
}

// The summary line with its seconds replaced by "*": the one part of an output that varies.
std::string WithoutSeconds(std::string text) {
  const std::string::size_type in = text.rfind(" in ");
  const std::string::size_type s = text.rfind(" s\n");
  if (in != std::string::npos && s != std::string::npos && s > in + 4 &&
      text.find_first_not_of("0123456789.", in + 4) == s) {
    text.replace(in + 4, s - in - 4, "*");
  }
  return text;
}

// The tree an extract of N4Archive() writes.
const Tree kN4Tree = {
    {"readme.txt", "read me\n"},
    {"cars", "<dir>"},
    {"cars/red.3do", "redredredred"},
    {"cars/blue.3do", "blue"},
    {"tracks", "<dir>"},
    {"tracks/oval.trk", "oval " + std::string("oval oval oval oval oval oval oval oval oval ")}};

// "red" and a copy of 9 bytes 3 back: "redredredred".
const std::string kRedStream = DclWriter(0, 4).Literals("red").Copy(9, 3).End().String();
// "oval " and a copy of 45 bytes 5 back: 50 bytes.
const std::string kOvalStream = DclWriter(1, 6).Literals("oval ").Copy(45, 5).End().String();

std::string Icr2Archive() {
  return Icr2Writer().Add("README.TXT", "read me\n").Add("CAR.3DO", "car body").Bytes();
}

N4Writer N4Archive() {
  N4Writer writer;
  writer.AddStored("readme.txt", "read me\n")
      .AddCompressed("cars\\red.3do", kRedStream, 12)
      .AddStored("cars\\blue.3do", "blue")
      .AddCompressed("tracks\\oval.trk", kOvalStream, 50);
  return writer;
}

class KelpxTest : public Test::KelpxFixture {
 protected:
  KelpxTest() : work(Folder("work")) {}

  // The archive `name` in the temporary folder; returns its full path.
  std::string Archive(const std::string& name, const std::string& bytes) {
    return ::Tarn::Test::WriteFile(temp.Path(), name, bytes);
  }
  KelpRun Run(const std::vector<std::string>& arguments) {
    return ::Tarn::Test::RunKelpx(work, arguments, temp.Path());
  }

  const std::string work;
};

TEST_F(KelpxTest, EachCommandsWholeOutputOnEachLayout) {
  const std::string icr2 = Archive("gpl.dat", Icr2Archive());
  const std::string n4 = Archive("n4.dat", N4Archive().Bytes());
  struct Row {
    std::vector<std::string> arguments;
    std::string out;
  };
  const Row rows[] = {
      {{"info", icr2},
       "Game:              GPL\n"
       "Archive:           " +
           icr2 +
           "\n"
           "Layout:            ICR2\n"
           "Members:           2 (2 stored, 0 compressed)\n"
           "Bytes in archive:  16\n"
           "Bytes expanded:    16\n"},
      {{"info", n4},
       "Game:              N4\n"
       "Archive:           " +
           n4 +
           "\n"
           "Layout:            N4\n"
           "Members:           4 (2 stored, 2 compressed)\n"
           "Bytes in archive:  32\n"
           "Bytes expanded:    74\n"},
      {{"list", icr2}, "README.TXT\nCAR.3DO\n"},
      {{"list", n4}, Native("readme.txt\ncars/red.3do\ncars/blue.3do\ntracks/oval.trk\n")},
      {{"list", "-l", icr2},
       "Size  Packed  Method  Ratio  Name\n"
       "   8       -  stored      -  README.TXT\n"
       "   8       -  stored      -  CAR.3DO\n"
       "  16       -              -  2 members\n"},
      {{"list", "-l", n4},
       Native("Size  Packed  Method  Ratio  Name\n"
              "   8       -  stored      -  readme.txt\n"
              "  12       9  DCL       25%  cars/red.3do\n"
              "   4       -  stored      -  cars/blue.3do\n"
              "  50      11  DCL       78%  tracks/oval.trk\n"
              "  74      32            56%  4 members\n")},
      {{"test", icr2}, "2 members, 16 bytes: all sound\n"},
      {{"test", n4}, "4 members, 74 bytes: all sound\n"},
      {{"test", "-q", n4}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments[0] + " " + row.arguments[1]);
    const KelpRun run = Run(row.arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(KelpxTest, JsonListReadsBackAsEachMembersFacts) {
  const std::string bytes = N4Archive().Bytes();
  const KelpRun run = Run({"list", "--json", Archive("n4.dat", bytes)});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const nlohmann::json list = nlohmann::json::parse(run.out);
  struct Member {
    std::string name;
    std::uint32_t size;
    std::string method;
    std::string stored;  // the bytes the archive holds at the member's offset
  };
  const Member members[] = {{"readme.txt", 8, "stored", "read me\n"},
                            {"cars/red.3do", 12, "dcl", kRedStream},
                            {"cars/blue.3do", 4, "stored", "blue"},
                            {"tracks/oval.trk", 50, "dcl", kOvalStream}};
  ASSERT_EQ(list.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(members[i].name);
    const nlohmann::json& entry = list[i];
    EXPECT_EQ(entry.size(), 5u);
    EXPECT_EQ(entry.at("name").get<std::string>(), members[i].name);  // '/' on every platform
    EXPECT_EQ(entry.at("size").get<std::uint32_t>(), members[i].size);
    EXPECT_EQ(entry.at("method").get<std::string>(), members[i].method);
    const auto offset = entry.at("offset").get<std::uint32_t>();
    const auto compressedSize = entry.at("compressedSize").get<std::uint32_t>();
    EXPECT_EQ(bytes.substr(offset, compressedSize), members[i].stored);
  }
}

// The games' code page in the archive; the system's spelling (UTF-8 on POSIX, the same bytes on
// Windows) in listings, messages and written files; UTF-8 with '/' in JSON on every platform.
TEST_F(KelpxTest, NamesMeetTheSystemInItsSpellingAndJsonInUtf8) {
  const std::string archive = Archive("odd.dat", N4Writer()
                                                     .AddStored("caf\xe9.txt", "x")
                                                     .AddStored("\x80uro.txt", "e")
                                                     .AddStored("R\xe9sum\xe9\\x.txt", "cv")
                                                     .AddStored("a\x1b[2J", "y")
                                                     .Bytes());
  const std::string cafe = InSystemForm("caf\xc3\xa9.txt", "caf\xe9.txt");
  const std::string euro = InSystemForm("\xe2\x82\xacuro.txt", "\x80uro.txt");
  const std::string resume = InSystemForm("R\xc3\xa9sum\xc3\xa9", "R\xe9sum\xe9");
  const KelpRun names = RunKelpxInProcess({"list", archive});
  EXPECT_EQ(names.out, cafe + "\n" + euro + "\n" + Native(resume + "/x.txt") + "\na\\x1b[2J\n");

  const KelpRun json = RunKelpxInProcess({"list", "--json", archive});
  ASSERT_EQ(json.status, 0);
  const nlohmann::json list = nlohmann::json::parse(json.out);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list.at(0).at("name").get<std::string>(), "caf\xc3\xa9.txt");
  EXPECT_EQ(list.at(1).at("name").get<std::string>(), "\xe2\x82\xacuro.txt");
  EXPECT_EQ(list.at(2).at("name").get<std::string>(), "R\xc3\xa9sum\xc3\xa9/x.txt");
  EXPECT_EQ(list.at(3).at("name").get<std::string>(), "a\x1b[2J");

  // A pattern is typed in the system's spelling; '?' is one character of the code page.
  // One with a character the code page lacks (U+0100) selects nothing.
  const KelpRun unspelled = RunKelpxInProcess({"list", archive, "\xc4\x80*"});
  EXPECT_EQ(unspelled.status, 1);
  EXPECT_EQ(unspelled.err, "kelpx: no member matches '\xc4\x80*'\n");
  const KelpRun extract =
      RunKelpxInProcess({"extract", "-v", "-C", temp.Full("out"), archive, "caf?.txt",
                         InSystemForm("r\xc3\xa9sum\xc3\xa9", "r\xe9sum\xe9"),
                         InSystemForm("\xe2\x82\xac*", "\x80*")});
  EXPECT_EQ(extract.status, 0) << extract.err;
  EXPECT_EQ(WithoutSeconds(extract.out), cafe + "\n" + euro + "\n" + Native(resume + "/x.txt") +
                                             "\n3 written, 0 skipped, 4 bytes in * s\n");
  // std::filesystem gives names in UTF-8 on every platform.
  EXPECT_EQ(TreeOf(temp.Full("out")), Tree({{"caf\xc3\xa9.txt", "x"},
                                            {"\xe2\x82\xacuro.txt", "e"},
                                            {"R\xc3\xa9sum\xc3\xa9", "<dir>"},
                                            {"R\xc3\xa9sum\xc3\xa9/x.txt", "cv"}}));

  // A byte the code page leaves undefined is refused, shown as its value.
  const std::string undefined =
      Archive("undefined.dat", N4Writer().AddStored("caf\xe9\x81.txt", "x").Bytes());
  const KelpRun refused = RunKelpxInProcess({"extract", "-C", temp.Full("out2"), undefined});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "kelpx: " + InSystemForm("caf\xc3\xa9", "caf\xe9") +
                             "\\x81.txt: refused: not a file name inside the output folder\n");
}

TEST_F(KelpxTest, PatternsSelectInTableOrderAndOneThatSelectsNothingIsAUsageError) {
  N4Writer writer = N4Archive();
  writer.AddStored("cars\\old\\RED.3DO", "old red");
  const std::string n4 = Archive("n4.dat", writer.Bytes());
  struct Row {
    std::vector<std::string> patterns;
    std::string out;
  };
  const Row rows[] = {
      {{"cars"}, "cars/red.3do\ncars/blue.3do\ncars/old/RED.3DO\n"},
      {{"CARS\\OLD"}, "cars/old/RED.3DO\n"},
      {{"*.3do"}, "cars/red.3do\ncars/blue.3do\ncars/old/RED.3DO\n"},  // at any depth
      {{"./*.3do"}, ""},                                               // from the top
      {{"*/*.3do"}, "cars/red.3do\ncars/blue.3do\n"},
      {{"**/red.3do"}, "cars/red.3do\ncars/old/RED.3DO\n"},
      {{"tracks/oval.trk", "readme.txt"}, "readme.txt\ntracks/oval.trk\n"},
      {{"**/*.t?t", "**"},
       "readme.txt\ncars/red.3do\ncars/blue.3do\ntracks/oval.trk\n"
       "cars/old/RED.3DO\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.patterns[0]);
    std::vector<std::string> arguments = {"list", n4};
    arguments.insert(arguments.end(), row.patterns.begin(), row.patterns.end());
    const KelpRun run = RunKelpxInProcess(arguments);
    if (row.out.empty()) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "kelpx: no member matches '" + Native(row.patterns[0]) + "'\n");
    } else {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, Native(row.out));
      EXPECT_EQ(run.err, "");
    }
  }
  // Every pattern that selects nothing is named, and nothing is tested.
  const KelpRun run = RunKelpxInProcess({"test", n4, "cars", "nosuch", "*.x"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kelpx: no member matches 'nosuch'\nkelpx: no member matches '*.x'\n");
}

// One damaged member among good ones: named with what is wrong, the others tested all the same.
TEST_F(KelpxTest, TestNamesEachDamagedMemberAndGoesOn) {
  N4Writer writer = N4Archive();
  writer.AddCompressed("cars\\short.3do", kRedStream, 13);  // expands to 12 bytes, not 13
  writer.AddStored("after.txt", "after");
  writer.AddStored("beyond.bin", "data");
  writer.Record(6).offset = 0x7FFFFF00;  // far past the archive's end
  const std::string n4 = Archive("n4.dat", writer.Bytes());
  const KelpRun run = Run({"test", n4});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "7 members, 96 bytes: 2 damaged\n");
  EXPECT_EQ(run.err, Native("kelpx: cars/short.3do: its compressed data are damaged or do not "
                            "expand to its size\n"
                            "kelpx: beyond.bin: its data run past the end of the archive\n"));
  // As JSON: every member's verdict and the totals, nothing on standard error, the same status.
  const KelpRun json = RunKelpxInProcess({"test", "--json", n4, "cars", "*.bin"});
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.err, "");
  const nlohmann::json verdicts = nlohmann::json::parse(json.out);
  EXPECT_EQ(verdicts, nlohmann::json::parse(R"({
    "members": [
      {"name": "cars/red.3do", "result": "sound"},
      {"name": "cars/blue.3do", "result": "sound"},
      {"name": "cars/short.3do", "result": "damaged",
       "problem": "its compressed data are damaged or do not expand to its size"},
      {"name": "beyond.bin", "result": "damaged",
       "problem": "its data run past the end of the archive"}],
    "count": 4, "bytes": 33, "damaged": 2})"));
  // Selecting only the sound ones passes.
  const KelpRun sound = RunKelpxInProcess({"test", "-q", n4, "cars/red.3do", "after.txt"});
  EXPECT_EQ(sound.status, 0);
  EXPECT_EQ(sound.out, "");
  EXPECT_EQ(sound.err, "");
}

TEST_F(KelpxTest, InfoAsJsonGivesTheSameFactsAsOneObject) {
  const std::string n4 = Archive("n4.dat", N4Archive().Bytes());
  const KelpRun run = RunKelpxInProcess({"info", "--json", n4});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  const nlohmann::json info = nlohmann::json::parse(run.out);
  EXPECT_EQ(info, nlohmann::json({{"game", "N4"},
                                  {"path", n4},
                                  {"layout", "N4"},
                                  {"members", 4},
                                  {"storedMembers", 2},
                                  {"compressedMembers", 2},
                                  {"bytesInArchive", 32},
                                  {"bytesExpanded", 74}}));
}

TEST_F(KelpxTest, ArchivesThatCannotServeEndWithStatusTwoAndOneLineNamingThem) {
  const std::string text = Archive("notes.txt", "no archive here");
  // Its header fits the layout, its second record does not.
  N4Writer writer = N4Archive();
  writer.Record(1).type = 4;
  const std::string damaged = Archive("damaged.dat", writer.Bytes());
  // A table that ends in its second record.
  const std::string cut = Archive("cut.dat", Icr2Archive().substr(0, 2 + 27 + 10));
  fs::create_directory(temp.Full("empty"));
  struct Row {
    std::string path;
    std::string err;
  };
  const Row rows[] = {
      {text, "kelpx: " + text + ": not an archive of a known game\n"},
      {damaged, "kelpx: " + damaged + ": damaged archive: N4 dat file subfile type error\n"},
      {cut, "kelpx: " + cut + ": damaged archive: it ends inside its table\n"},
      {temp.Full("empty"), "kelpx: " + temp.Full("empty") + ": no game archive found\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    for (const char* command : {"info", "list", "test"}) {
      const KelpRun run = RunKelpxInProcess({command, row.path});
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, row.err);
    }
  }
}

TEST_F(KelpxTest, ExcludedMembersAreLeftOutOfListTestAndExtract) {
  N4Writer writer = N4Archive();
  writer.AddStored("cars\\old\\RED.3DO", "old red");
  const std::string n4 = Archive("n4.dat", writer.Bytes());
  struct Row {
    std::vector<std::string> arguments;
    std::string out;
  };
  const Row rows[] = {
      {{"list", n4, "-x", "*.3do"}, "readme.txt\ntracks/oval.trk\n"},
      {{"list", "-x", "red.3do", n4, "cars", "--exclude", "cars/old"}, "cars/blue.3do\n"},
      // A pattern whose members are all excluded selected something: no error, nothing listed.
      {{"list", n4, "cars", "-x", "cars"}, ""},
      {{"list", n4, "-x", "nosuch"},
       "readme.txt\ncars/red.3do\ncars/blue.3do\ntracks/oval.trk\n"
       "cars/old/RED.3DO\n"},
      {{"test", n4, "-x", "tracks"}, "4 members, 31 bytes: all sound\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments[2] + " " + row.arguments.back());
    const KelpRun run = RunKelpxInProcess(row.arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Native(row.out));
    EXPECT_EQ(run.err, "");
  }
  // -d is -C, as unzip spells it.
  const std::string out = temp.Full("out");
  const KelpRun run = Run({"extract", "-q", "-d", out, "-x", "cars", n4});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(TreeOf(out), Tree({{"readme.txt", "read me\n"},
                               {"tracks", "<dir>"},
                               {"tracks/oval.trk", kN4Tree.at("tracks/oval.trk")}}));
}

// Bytes that a text-mode stream would change on Windows: line ends, ^Z, a zero byte.
TEST_F(KelpxTest, CatWritesTheSelectedMembersBytesUnchangedAndStopsAtADamagedOne) {
  const std::string binary("line\r\nnext\n\x1a\0end\n", 17);
  N4Writer writer;
  writer.AddStored("data\\a.bin", binary)
      .AddCompressed("cars\\red.3do", kRedStream, 12)
      .AddStored("b.txt", "b")
      .AddCompressed("cars\\short.3do", kRedStream, 13);  // expands to 12 bytes, not 13
  const std::string n4 = Archive("n4.dat", writer.Bytes());
  const KelpRun run = Run({"cat", n4, "red.3do", "*.bin"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, binary + "redredredred");
  EXPECT_EQ(run.err, "");

  const KelpRun damaged = Run({"cat", n4, "*.txt", "cars/short.3do"});
  EXPECT_EQ(damaged.status, 2);
  EXPECT_EQ(damaged.out, "b");
  EXPECT_EQ(damaged.err, Native("kelpx: cars/short.3do: its compressed data are damaged or do "
                                "not expand to its size\n"));
}

TEST_F(KelpxTest, DryRunListsEachFileAsNewReplaceOrSameAndWritesNothing) {
  const std::string n4 = Archive("n4.dat", N4Archive().Bytes());
  fs::create_directories(fs::path(work) / "cars");
  ::Tarn::Test::WriteFile(work, "readme.txt", "read me\n");
  ::Tarn::Test::WriteFile(work + kSeparator + "cars", "red.3do", "redredredreX");
  const Tree before = TreeOf(work);
  const KelpRun run = Run({"extract", "--dry-run", n4});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Native("same    readme.txt\n"
                            "replace cars/red.3do\n"
                            "new     cars/blue.3do\n"
                            "new     tracks/oval.trk\n"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(TreeOf(work), before);

  // With -k what exists is kept, so it is not listed; a missing folder is not made.
  const KelpRun keep = RunKelpxInProcess({"extract", "--dry-run", "-k", "-C", work, n4});
  EXPECT_EQ(keep.out, Native("new     cars/blue.3do\nnew     tracks/oval.trk\n"));
  const std::string missing = temp.Full(Native("none/deeper"));
  const KelpRun fresh = RunKelpxInProcess({"extract", "--dry-run", "-d", missing, n4, "cars"});
  EXPECT_EQ(fresh.status, 0);
  EXPECT_EQ(fresh.out, Native("new     cars/red.3do\nnew     cars/blue.3do\n"));
  EXPECT_FALSE(fs::exists(temp.Full("none")));

  // What extract would fail on fails the same way, with its status.
  N4Writer writer;
  writer.AddStored("first.txt", "first")
      .AddStored("..\\outside.txt", "out")
      .AddStored("readme.txt\\x", "under a file")
      .AddStored("first.txt", "again");
  const std::string bad = Archive("bad.dat", writer.Bytes());
  const KelpRun failed =
      RunKelpxInProcess({"extract", "--dry-run", "--keep-going", "-C", work, bad});
  EXPECT_EQ(failed.status, 3);
  EXPECT_EQ(failed.out, "new     first.txt\nreplace first.txt\n");
  EXPECT_EQ(failed.err, "kelpx: " + Native("../outside.txt") +
                            ": refused: not a file name inside the output folder\n"
                            "kelpx: cannot create " +
                            Native("readme.txt/x") + ": " + work + kSeparator +
                            "readme.txt is a file\n");
  EXPECT_EQ(TreeOf(work), before);
}

TEST_F(KelpxTest, ExtractWritesIntoTheCurrentFolderOrIntoAMissingNestedOne) {
  const std::string n4 = Archive("n4.dat", N4Archive().Bytes());
  const KelpRun here = Run({"extract", n4});
  EXPECT_EQ(here.status, 0);
  EXPECT_EQ(WithoutSeconds(here.out), "4 written, 0 skipped, 74 bytes in * s\n");
  EXPECT_EQ(here.err, "");
  EXPECT_EQ(TreeOf(work), kN4Tree);

  const std::string nested = temp.Full(Native("new/deeper/out"));
  const KelpRun run = Run({"extract", "-v", "-C", nested, n4, "cars", "**/*.trk"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(WithoutSeconds(run.out), Native("cars/red.3do\ncars/blue.3do\ntracks/oval.trk\n"
                                            "3 written, 0 skipped, 66 bytes in * s\n"));
  EXPECT_EQ(run.err, "");
  Tree selected = kN4Tree;
  selected.erase("readme.txt");
  EXPECT_EQ(TreeOf(nested), selected);

  const KelpRun quiet = RunKelpxInProcess({"extract", "-q", "-C", nested, n4, "readme.txt"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(TreeOf(nested), kN4Tree);
}

TEST_F(KelpxTest, KeepSkipsExistingFilesAndCountsThem) {
  const std::string n4 = Archive("n4.dat", N4Archive().Bytes());
  fs::create_directories(fs::path(work) / "cars");
  ::Tarn::Test::WriteFile(work, "readme.txt", "mine");
  ::Tarn::Test::WriteFile(work + kSeparator + "cars", "red.3do", "my red");
  const KelpRun run = RunKelpxInProcess({"extract", "-k", "-v", "-C", work, n4});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(WithoutSeconds(run.out),
            Native("cars/blue.3do\ntracks/oval.trk\n2 written, 2 skipped, 54 bytes in * s\n"));
  Tree expected = kN4Tree;
  expected["readme.txt"] = "mine";
  expected["cars/red.3do"] = "my red";
  EXPECT_EQ(TreeOf(work), expected);
  // Without -k they are replaced.
  EXPECT_EQ(RunKelpxInProcess({"extract", "-q", "-C", work, n4}).status, 0);
  EXPECT_EQ(TreeOf(work), kN4Tree);
}

// A later member naming in another case a file that this run wrote is that file, as Windows finds
// it. On POSIX -k missed the folder made a moment before through its held parent and wrote the
// later member again, where Windows skips it; each number of threads must skip it.
TEST_F(KelpxTest, KeepSkipsAFileThisRunWroteWhateverTheCaseOfItsLaterMember) {
  N4Writer writer;
  writer.AddStored("x\\y.txt", "first y")
      .AddStored("z.txt", "first z")
      .AddStored("d\\a.txt", "first a")
      .AddStored("X\\Y.TXT", "later y")
      .AddStored("Z.TXT", "later z")
      .AddStored("D\\a.txt", "later a");
  const std::string archive = Archive("case.dat", writer.Bytes());
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    const std::string out = Folder(std::string("out") + jobs);
    const KelpRun run = RunKelpxInProcess({"extract", "-k", "-j", jobs, "-C", out, archive});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(WithoutSeconds(run.out), "3 written, 3 skipped, 21 bytes in * s\n");
    EXPECT_EQ(run.err, "");
    const Tree expected = {{"x", "<dir>"},
                           {"x/y.txt", "first y"},
                           {"z.txt", "first z"},
                           {"d", "<dir>"},
                           {"d/a.txt", "first a"}};
    EXPECT_EQ(TreeOf(out), expected);
  }
}

// A killed run leaves its temporary files; the next run into that folder removes them, and only
// them.
TEST_F(KelpxTest, ExtractRemovesTemporaryFilesLeftInTheFoldersItWritesInto) {
  const std::string n4 = Archive("n4.dat", N4Archive().Bytes());
  fs::create_directories(fs::path(work) / "cars");
  fs::create_directories(fs::path(work) / "other");
  for (const char* folder : {"cars", "other"}) {
    ::Tarn::Test::WriteFile(work + kSeparator + folder, "~kelp99999-1.tmp", "left over");
    ::Tarn::Test::WriteFile(work + kSeparator + folder, "~kelp.txt", "the user's");
    ::Tarn::Test::WriteFile(work + kSeparator + folder, "~kelp1.tmp", "the user's too");
  }
  EXPECT_EQ(RunKelpxInProcess({"extract", "-q", "-C", work, n4, "cars"}).status, 0);
  Tree expected = {{"cars", "<dir>"},
                   {"cars/red.3do", "redredredred"},
                   {"cars/blue.3do", "blue"},
                   {"cars/~kelp.txt", "the user's"},
                   {"cars/~kelp1.tmp", "the user's too"},
                   {"other", "<dir>"},
                   {"other/~kelp99999-1.tmp", "left over"},
                   {"other/~kelp.txt", "the user's"},
                   {"other/~kelp1.tmp", "the user's too"}};
  EXPECT_EQ(TreeOf(work), expected);
}

// A member named like a temporary file was written, and removed as a leftover by the next run
// into its folder; with -j 8 such members also took the writers' own files, so that files held
// wrong bytes, mostly with status 0. Such names are refused, whatever the number of threads.
TEST_F(KelpxTest, MembersNamedLikeTemporaryFilesAreRefusedWithAnyNumberOfThreads) {
  N4Writer writer;
  writer.AddStored("first.txt", "first")
      .AddCompressed("~kelp1-1.tmp", kRedStream, 12)
      .AddStored("cars\\~kelp1-2.tmp", "stored")
      .AddCompressed("cars\\~KELP1-3.TMP", kRedStream, 12)
      .AddStored("last.txt", "last");
  const std::string archive = Archive("temporary.dat", writer.Bytes());
  const std::string refused = ": refused: not a file name inside the output folder\n";
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    const std::string out = temp.Full(std::string("out") + jobs);
    const KelpRun run =
        RunKelpxInProcess({"extract", "-q", "--keep-going", "-j", jobs, "-C", out, archive});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kelpx: ~kelp1-1.tmp" + refused + "kelpx: " + Native("cars/~kelp1-2.tmp") +
                           refused + "kelpx: " + Native("cars/~KELP1-3.TMP") + refused);
    EXPECT_EQ(TreeOf(out), Tree({{"first.txt", "first"}, {"last.txt", "last"}}));
  }
}

// In a current folder whose path holds a backslash, -C sub made folders along the path read with
// the backslash as a separator (a folder "back" beside "back\slash") before it refused the
// folder: nothing is made now.
TEST_F(KelpxTest, AFolderWhosePathCannotBeNamedIsRefusedBeforeAnythingIsMade) {
  if (kSeparator != '/') {
    GTEST_SKIP() << "a backslash is a separator here";
  }
  const std::string n4 = Archive("n4.dat", N4Archive().Bytes());
  const std::string odd = work + "/back\\slash";
  fs::create_directory(odd);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"extract", "-C", "sub", n4},
        std::vector<std::string>{"extract", "-C", "new/deeper", n4},
        std::vector<std::string>{"extract", n4}}) {
    SCOPED_TRACE(arguments[1]);
    const KelpRun run = ::Tarn::Test::RunKelpx(odd, arguments, temp.Path());
    const std::string folder = arguments.size() == 4 ? "/" + arguments[2] : "";
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kelpx: Refusing to extract into " + odd + folder +
                           ": a backslash in its path cannot be named exactly\n");
    EXPECT_EQ(::Tarn::Test::NamesIn(work), std::vector<std::string>{"back\\slash"});
    EXPECT_EQ(::Tarn::Test::NamesIn(odd), std::vector<std::string>());
  }
}

TEST_F(KelpxTest, ExtractStopsAtTheFirstFailureUnlessToldToKeepGoing) {
  N4Writer writer;
  writer.AddStored("first.txt", "first")
      .AddCompressed("short.bin", kRedStream, 13)  // expands to 12 bytes, not 13
      .AddStored("..\\outside.txt", "out")
      .AddStored("last.txt", "last");
  const std::string archive = Archive("bad.dat", writer.Bytes());
  const std::string out = temp.Full("out");
  const std::string damaged =
      "kelpx: short.bin: its compressed data are damaged or do not expand to its size\n";
  const std::string refused = "kelpx: " + Native("../outside.txt") +
                              ": refused: not a file name inside the output folder\n";

  // One thread: with more, members after the failure may be written too (each whole).
  const KelpRun stop = RunKelpxInProcess({"extract", "-j", "1", "-C", out, archive});
  EXPECT_EQ(stop.status, 2);
  EXPECT_EQ(stop.out, "");
  EXPECT_EQ(stop.err, damaged);
  EXPECT_EQ(TreeOf(out), Tree({{"first.txt", "first"}}));

  const KelpRun goOn = RunKelpxInProcess({"extract", "--keep-going", "-C", out, archive});
  EXPECT_EQ(goOn.status, 2);
  EXPECT_EQ(WithoutSeconds(goOn.out), "2 written, 0 skipped, 2 failed, 9 bytes in * s\n");
  EXPECT_EQ(goOn.err, damaged + refused);
  EXPECT_EQ(TreeOf(out), Tree({{"first.txt", "first"}, {"last.txt", "last"}}));
  EXPECT_EQ(::Tarn::Test::NamesIn(temp.Path()),
            (std::vector<std::string>{"bad.dat", "out", "work"}));
}

// A file where a folder should be: the output cannot be written (status 3), and the message
// names the file as the user would type it, with the system's reason.
TEST_F(KelpxTest, AnOutputThatCannotBeWrittenEndsWithStatusThreeAndTheSystemsReason) {
  const std::string n4 = Archive("n4.dat", N4Archive().Bytes());
  ::Tarn::Test::WriteFile(work, "cars", "a file");
  const KelpRun run = Run({"extract", "-j", "1", "-C", ".", n4});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "");
  const std::string start = "kelpx: cannot create " + Native("./cars/red.3do") + ": ";
  EXPECT_EQ(run.err.substr(0, start.size()), start);
  EXPECT_GT(run.err.size(), start.size() + 1);  // the reason
  if (kSeparator == '/') {
    EXPECT_EQ(run.err, start + "Not a directory\n");
  }
  EXPECT_EQ(TreeOf(work), Tree({{"cars", "a file"}, {"readme.txt", "read me\n"}}));

  // -C naming a file is refused before anything is written.
  const KelpRun file = RunKelpxInProcess({"extract", "-C", work + kSeparator + "cars", n4});
  EXPECT_EQ(file.status, 3);
  EXPECT_EQ(file.err, "kelpx: cannot extract into " + work + kSeparator + "cars: not a folder\n");
}

// A few kilobytes of directory entries declaring 375 GiB: extract refused them at once, test went
// on decoding member after member. Both refuse them now before any member is read.
TEST_F(KelpxTest, SizesNoArchiveOfItsLengthCouldHoldAreRefusedBeforeAnyMemberIsRead) {
  N4Writer writer;
  for (unsigned i = 0; i < 100; ++i) {
    writer.AddCompressed("m" + std::to_string(i) + ".bin", kRedStream, 0xF0000000u);
  }
  const std::string archive = Archive("huge.dat", writer.Bytes());
  const std::string err =
      "kelpx: " + archive + ": damaged archive: subfile sizes exceed what the archive can hold\n";
  const std::vector<std::string> commands[] = {
      {"test", "-j", "1", archive},
      {"test", "-j", "4", archive},
      {"extract", "-j", "4", "-C", temp.Full("out"), archive},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[2]);
    const KelpRun run = RunKelpxInProcess(command);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, err);
  }
  EXPECT_FALSE(fs::exists(temp.Full("out")) && !fs::is_empty(temp.Full("out")));
}

// A standard output that takes nothing, as a full disk does.
class FullOutput : public std::streambuf {
 protected:
  int_type overflow(int_type) override {
    errno = ENOSPC;
    return traits_type::eof();
  }
  std::streamsize xsputn(const char*, std::streamsize) override {
    errno = ENOSPC;
    return 0;
  }
};

// Every command that writes on standard output exited 0 with that output lost on a full disk or
// a closed stream: `kelpx list --json > n4.json` left JSON cut after 4,096 bytes.
TEST_F(KelpxTest, AStandardOutputThatCannotBeWrittenEndsWithStatusThreeAndTheReason) {
  const std::string n4 = Archive("n4.dat", N4Archive().Bytes());
  const std::vector<std::vector<std::string>> commands = {
      {"info", n4},
      {"list", n4},
      {"list", "-l", n4},
      {"list", "--json", n4},
      {"test", n4},
      {"test", "-j", "4", n4},
      {"extract", "-v", "-C", temp.Full("out"), n4},
      {"cat", n4, "**"},
  };
  const std::string lost = "kelpx: cannot write to standard output: ";
  for (const std::vector<std::string>& command : commands) {
    std::string shown;
    for (const std::string& argument : command) {
      shown += argument + " ";
    }
    SCOPED_TRACE(shown);
    std::vector<const char*> argv = {"kelpx"};
    for (const std::string& argument : command) {
      argv.push_back(argument.c_str());
    }
    FullOutput full;
    Kelpx::CheckedOutput checked(&full);
    std::ostream out(&checked);
    std::ostringstream err;
    EXPECT_EQ(Kelpx::Run(static_cast<int>(argv.size()), argv.data(), out, err), 3);
    EXPECT_EQ(err.str(), lost + std::generic_category().message(ENOSPC) + "\n");
  }
  EXPECT_EQ(TreeOf(temp.Full("out")), kN4Tree);

  // The real program, its standard output on a full device and closed.
  if (kSeparator != '/') {
    return;  // needs a POSIX shell
  }
  const struct {
    const char* redirect;
    std::string reason;
  } outputs[] = {{" >/dev/full", "No space left on device"}, {" >&-", "Bad file descriptor"}};
  for (const auto& output : outputs) {
    for (const std::vector<std::string>& command : commands) {
      SCOPED_TRACE(output.redirect + (" " + command[0] + " " + command[1]));
      std::string line =
          "cd " + ::Tarn::Test::Shell::Quote(work) + " && " + ::Tarn::Test::Shell::Quote(KELPX_EXE);
      for (const std::string& argument : command) {
        line += " " + ::Tarn::Test::Shell::Quote(argument);
      }
      const std::string errName = temp.Full("err.txt");
      line += std::string(output.redirect) + " 2>" + ::Tarn::Test::Shell::Quote(errName);
      EXPECT_EQ(::Tarn::Test::Shell::ExitStatus(std::system(line.c_str())), 3);
      EXPECT_EQ(::Tarn::Test::ReadFile(errName), lost + output.reason + "\n");
    }
  }
}

// "/games/GPL" is a path from the root of the current drive on Windows and one of the host under
// Wine (what its users type); the command line took it for an option and said "PATH is required".
TEST_F(KelpxTest, APathBeginningWithASlashIsAPath) {
  const std::string n4 = Archive("n4.dat", N4Archive().Bytes());
  std::string rooted = n4;
  if (rooted.size() > 1 && rooted[1] == ':') {
    // Under Wine drive C is the prefix's folder drive_c; on Windows the drive is left to the
    // current directory, which is moved onto the archive's own below.
    const char* prefix = std::getenv("WINEPREFIX");
    rooted =
        (prefix != nullptr ? std::string(prefix) + "/drive_c" : std::string()) + rooted.substr(2);
  }
  for (char& c : rooted) {
    c = c == '\\' ? '/' : c;
  }
  // Everything but the archive's path, which shows the argument resolved.
  const auto withoutPath = [](const std::string& out) {
    const std::string::size_type start = out.find("Archive:");
    return start == std::string::npos ? out
                                      : out.substr(0, start) + out.substr(out.find('\n', start));
  };
  const fs::path previous = fs::current_path();
  fs::current_path(temp.Path());
  const KelpRun run = RunKelpxInProcess({"info", rooted});
  const KelpRun list = RunKelpxInProcess({"list", rooted, "/cars/red.3do"});
  fs::current_path(previous);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(withoutPath(run.out), withoutPath(RunKelpxInProcess({"info", n4}).out));
  EXPECT_EQ(list.err, "");
  EXPECT_EQ(list.out, Native("cars/red.3do\n"));
}

TEST_F(KelpxTest, HelpAndVersionGoToStandardOutputAndFitEightyColumns) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"-h"},
                                             {"info", "--help"},
                                             {"list", "--help"},
                                             {"test", "--help"},
                                             {"extract", "--help"},
                                             {"cat", "--help"}}) {
    SCOPED_TRACE(arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : ""));
    const KelpRun run = arguments.size() == 1 ? Run(arguments) : RunKelpxInProcess(arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string usage =
        "Usage: kelpx " + (arguments.size() == 1 ? std::string("COMMAND") : arguments[0]);
    EXPECT_EQ(run.out.compare(0, usage.size(), usage), 0) << run.out;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
      EXPECT_LT(line.size(), 80u) << line;
    }
  }
  const KelpRun version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("kelpx ") + Extract::Version() + "\n");
  EXPECT_EQ(version.err, "");
}

// "kelpx help COMMAND" as other tools take it: the same text as "kelpx COMMAND --help".
TEST_F(KelpxTest, HelpCommandGivesEachCommandsHelp) {
  const KelpRun main = Run({"help"});
  EXPECT_EQ(main.status, 0);
  EXPECT_EQ(main.err, "");
  EXPECT_EQ(main.out, RunKelpxInProcess({"--help"}).out);
  EXPECT_NE(main.out.find("\nRun 'kelpx help COMMAND' for the options of a command.\n"),
            std::string::npos);
  for (const char* command : {"info", "list", "test", "extract", "cat"}) {
    SCOPED_TRACE(command);
    const KelpRun run = RunKelpxInProcess({"help", command});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, RunKelpxInProcess({command, "--help"}).out);
  }
}

TEST_F(KelpxTest, UsageErrorsPrintTheUsageAndWhatWasWrong) {
  const std::string main = "Usage: kelpx COMMAND [OPTIONS] PATH [PATTERN...]\n";
  const std::string list = "Usage: kelpx list [-l | --json] [-x PATTERN]... PATH [PATTERN...]\n";
  const std::string test =
      "Usage: kelpx test [-q] [--json] [-j N] [-x PATTERN]... PATH [PATTERN...]\n";
  const std::string extract =
      "Usage: kelpx extract [-C DIR] [-k] [-v | -q] [--keep-going] [-j N] [--dry-run]\n"
      "                     [-x PATTERN]... PATH [PATTERN...]\n";
  const std::string empty = "kelpx: a pattern is empty ('**' selects every member)\n";
  struct Row {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::string create =
      "Usage: kelpx create --layout icr2|n4 [--method stored|dcl] [--level L]\n"
      "                    [--dictionary 1024|2048|4096] [--literals binary|ascii]\n"
      "                    [-f] [-v | -q] [-j N] ARCHIVE DIR [PATTERN...]\n";
  const Row rows[] = {
      {{}, main + "kelpx: a command is required\n"},
      {{"unpack", "x.dat"}, main + "kelpx: unknown command 'unpack'\n"},
      {{"--bogus"}, main + "kelpx: unknown option '--bogus'\n"},
      {{"help", "unpack"}, main + "kelpx: unknown command 'unpack'\n"},
      {{"help", "list", "extract"}, main + "kelpx: unexpected argument 'extract'\n"},
      {{"list"}, list + "kelpx: missing PATH\n"},
      {{"list", "-l", "--json", "x.dat"},
       list + "kelpx: --long and --json cannot be used together\n"},
      {{"list", "--frob", "x.dat"}, list + "kelpx: unknown option '--frob'\n"},
      {{"list", "x.dat", "-x"}, list + "kelpx: --exclude needs a PATTERN\n"},
      {{"list", "x.dat", ""}, list + empty},
      {{"list", "-x", "", "x.dat"}, list + empty},
      {{"extract", "-v", "-q", "x.dat"},
       extract + "kelpx: --verbose and --quiet cannot be used together\n"},
      {{"extract", "x.dat", "-C"}, extract + "kelpx: --directory needs a DIR\n"},
      {{"extract", "-C", "a", "-d", "b", "x.dat"},
       extract + "kelpx: --directory is given more than once\n"},
      {{"test", "-j", "0", "x.dat"}, test + "kelpx: --jobs takes a number from 1 to 64, not '0'\n"},
      {{"test", "-j", "abc", "x.dat"},
       test + "kelpx: --jobs takes a number from 1 to 64, not 'abc'\n"},
      {{"test", "-j", "", "x.dat"}, test + "kelpx: --jobs takes a number from 1 to 64, not ''\n"},
      {{"info", "a.dat", "b.dat"},
       "Usage: kelpx info [--json] PATH\nkelpx: unexpected argument 'b.dat'\n"},
      {{"cat", "x.dat"}, "Usage: kelpx cat PATH PATTERN...\nkelpx: missing PATTERN\n"},
      {{"create", "--layout", "zip", "a.dat", "src"},
       create + "kelpx: --layout takes icr2 or n4, not 'zip'\n"},
      {{"create", "--layout", "n4", "--dictionary", "7", "a.dat", "src"},
       create + "kelpx: --dictionary takes 1024, 2048 or 4096, not '7'\n"},
      {{"create", "a.dat", "src"}, create + "kelpx: missing --layout\n"},
      // A value of choices left out was named in the parser's words ("a TEXT:{icr2,n4}").
      {{"create", "a.dat", "src", "--layout"}, create + "kelpx: --layout needs icr2 or n4\n"},
      {{"create", "a.dat", "src", "--layout", "n4", "--dictionary"},
       create + "kelpx: --dictionary needs 1024, 2048 or 4096\n"},
      {{"update", "--level", "max", "a.dat", "src"},
       "Usage: kelpx update [-b] [--add] [--level L] [-v | -q] [-j N] ARCHIVE DIR\n"
       "                    [PATTERN...]\n"
       "kelpx: --level takes fast, default or best, not 'max'\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.empty() ? std::string("(none)") : row.arguments.back());
    const KelpRun run =
        row.arguments.size() < 2 ? Run(row.arguments) : RunKelpxInProcess(row.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.err);
  }
}

// A folder dropped on kelpx.exe in Explorer arrives as its one argument: the command that would
// extract it is named instead of "unknown command".
TEST_F(KelpxTest, AnExistingPathAloneIsAnsweredWithTheCommandThatExtractsIt) {
  const std::string main = "Usage: kelpx COMMAND [OPTIONS] PATH [PATTERN...]\n";
  const std::string archive = Archive("n4.dat", N4Archive().Bytes());
  fs::create_directory(temp.Full("My Games"));
  struct Row {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Row rows[] = {
      {{archive}, main + "kelpx: to extract it, run: kelpx extract " + archive + "\n"},
      {{temp.Full("My Games")},
       main + "kelpx: to extract it, run: kelpx extract \"" + temp.Full("My Games") + "\"\n"},
      {{temp.Full("nosuch")}, main + "kelpx: unknown command '" + temp.Full("nosuch") + "'\n"},
      {{archive, "readme.txt"}, main + "kelpx: unknown command '" + archive + "'\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments[0]);
    const KelpRun run =
        row.arguments.size() == 1 ? Run(row.arguments) : RunKelpxInProcess(row.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.err);
  }
}

}  // namespace
}  // namespace Tarn
