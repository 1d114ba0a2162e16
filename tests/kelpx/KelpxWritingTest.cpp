// kelpx create, update and remove end to end: random trees go in and come out again through
// kelpx extract and kelp, nothing changes that need not, and every failure leaves the old
// archive exactly as it was, with no temporary file beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "Extract/OutputTree.h"
#include "Util/BinaryFile.h"
#include "Util/Os.h"
#include "Util/SPtr.h"
#include "papy/N4DatFile.h"
#include "tests/kelpx/KelpxRun.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/GameTags.h"
#include "tests/support/InProcessKelp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TmpfsMounts.h"
#include "tests/support/Tree.h"

namespace Tarn {
namespace {

namespace fs = std::filesystem;
using Test::KelpRun;
using Test::NamesIn;
using Test::Native;
using Test::RunKelpxInProcess;
using Test::TempDir;
using Test::Tree;
using Test::TreeOf;
using Util::Os::kSeparator;

// Writes `tree` (files only; folders as their paths need) under `root`.
void MakeTree(const std::string& root, const Tree& tree) {
  for (const auto& entry : tree) {
    const fs::path path = fs::path(root) / entry.first;
    if (entry.second == "<dir>") {
      fs::create_directories(path);
      continue;
    }
    fs::create_directories(path.parent_path());
    ::Tarn::Test::WriteFile(path.parent_path().string(), path.filename().string(), entry.second);
  }
}

// Random trees: names in up to two levels of folders (ICR2: none, and at most 12 characters),
// letters of both cases, empty files, text and binary bytes, a few files of up to `largest`.
Tree RandomTree(std::mt19937& random, bool flat, std::size_t largest) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
  const auto pick = [&random](std::size_t n) {
    return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(random));
  };
  const auto word = [&](std::size_t most) {
    std::string text;
    const std::size_t length = 1 + pick(most);
    for (std::size_t i = 0; i < length; ++i) {
      text += letters[pick(letters.size())];
    }
    return text;
  };
  Tree tree;
  std::set<std::string> keys;  // names and folders, lower-cased: one file per name ignoring case
  const auto key = [](std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return name;
  };
  // The nested folder lies in the first, so that many trees have a file in every folder.
  const std::string outer = word(6);
  const std::vector<std::string> folders = {"", outer, outer + "/" + word(6), word(4)};
  const std::size_t count = 3 + pick(12);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string folder = flat ? std::string() : folders[pick(folders.size())];
    const std::string name = (folder.empty() ? "" : folder + "/") + word(7) + "." + word(3);
    bool clash = keys.count(key(name)) != 0;
    for (std::string::size_type end = name.find('/'); end != std::string::npos;
         end = name.find('/', end + 1)) {
      clash = clash || tree.count(name.substr(0, end)) != 0;
    }
    if (clash) {
      continue;
    }
    std::string bytes;
    switch (pick(4)) {
      case 0:
        break;  // empty
      case 1: {
        const std::size_t size = pick(4000);
        while (bytes.size() < size) {
          bytes += "the " + word(8) + " lap, " + std::to_string(pick(1000)) + "\n";
        }
        break;
      }
      case 2:
        for (std::size_t k = pick(3000); k > 0; --k) {
          bytes += static_cast<char>(pick(256));
        }
        break;
      default: {
        // Mostly repeats with some noise: what a car's model data look like to the compressor.
        const std::size_t size = pick(largest);
        const std::string unit = word(5) + std::string(1 + pick(20), static_cast<char>(pick(256)));
        while (bytes.size() < size) {
          bytes += pick(8) == 0 ? std::string(1, static_cast<char>(pick(256))) : unit;
        }
        bytes.resize(size);
      }
    }
    keys.insert(key(name));
    for (std::string::size_type end = name.find('/'); end != std::string::npos;
         end = name.find('/', end + 1)) {
      keys.insert(key(name.substr(0, end)));
    }
    tree[name] = bytes;
  }
  return tree;
}

// With the folders the files need: what TreeOf gives for the written tree.
Tree WithFolders(const Tree& files) {
  Tree tree = files;
  for (const auto& entry : files) {
    for (std::string::size_type end = entry.first.find('/'); end != std::string::npos;
         end = entry.first.find('/', end + 1)) {
      tree[entry.first.substr(0, end)] = "<dir>";
    }
  }
  return tree;
}

// Whether every folder of the tree holds a file of its own: then kelp can write it too.
bool EveryFolderHoldsAFile(const Tree& files) {
  std::set<std::string> holding;
  std::set<std::string> folders;
  for (const auto& entry : files) {
    const std::string::size_type last = entry.first.rfind('/');
    if (last != std::string::npos) {
      holding.insert(entry.first.substr(0, last));
    }
    for (std::string::size_type end = entry.first.find('/'); end != std::string::npos;
         end = entry.first.find('/', end + 1)) {
      folders.insert(entry.first.substr(0, end));
    }
  }
  return holding == folders;
}

class KelpxWritingTest : public Test::KelpxFixture {
 protected:
  std::string Bytes(const std::string& path) { return ::Tarn::Test::ReadFile(path); }
};

TEST_F(KelpxWritingTest, RandomTreesComeBackThroughExtractAndKelpInEveryLayoutMethodAndLevel) {
  struct Way {
    std::vector<std::string> options;
    bool flat;
  };
  const std::vector<Way> ways = {
      {{"--layout", "icr2"}, true},
      {{"--layout", "n4", "--method", "stored"}, false},
      {{"--layout", "n4", "--level", "fast", "--dictionary", "1024"}, false},
      {{"--layout", "n4"}, false},
      {{"--layout", "n4", "--level", "best", "--literals", "ascii", "--dictionary", "2048"}, false},
      {{"--layout", "n4", "--level", "fast", "--literals", "ascii"}, false},
  };
  std::mt19937 random(20261225);
  int kelpRuns = 0;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t w = 0; w < ways.size(); ++w) {
      const Way& way = ways[w];
      SCOPED_TRACE("round " + std::to_string(round) + ", way " + std::to_string(w));
      const std::string base = "r" + std::to_string(round) + "w" + std::to_string(w);
      const Tree files = RandomTree(random, way.flat, round == 0 ? 3u << 20 : 64u << 10);
      const std::string source = Folder(base + "src");
      MakeTree(source, files);
      const std::string archive = temp.Full(base + ".dat");

      std::vector<std::string> create = {"create", "-q", "-j", "1"};
      create.insert(create.end(), way.options.begin(), way.options.end());
      create.insert(create.end(), {archive, source});
      const KelpRun made = RunKelpxInProcess(create);
      ASSERT_EQ(made.status, 0) << made.err;
      const std::string bytes = Bytes(archive);

      // The same bytes whatever the number of threads.
      create[3] = "8";
      create[create.size() - 2] = archive + "8";
      ASSERT_EQ(RunKelpxInProcess(create).status, 0);
      EXPECT_TRUE(Bytes(archive + "8") == bytes);

      const std::string out = Folder(base + "out");
      const KelpRun extracted = RunKelpxInProcess({"extract", "-q", "-C", out, archive});
      ASSERT_EQ(extracted.status, 0) << extracted.err;
      EXPECT_EQ(TreeOf(out), WithFolders(files));

      if (EveryFolderHoldsAFile(files)) {
        ++kelpRuns;
        const std::string kelpOut = Folder(base + "kelp");
        const KelpRun kelp = ::Tarn::Test::RunKelpInProcess(kelpOut, {archive});
        EXPECT_EQ(kelp.status, 0) << kelp.err;
        EXPECT_EQ(TreeOf(kelpOut), WithFolders(files));
      }

      const KelpRun update = RunKelpxInProcess({"update", archive, out});
      EXPECT_EQ(update.status, 0);
      EXPECT_EQ(update.out.rfind("nothing changed, nothing written: ", 0), 0u) << update.out;
      EXPECT_TRUE(Bytes(archive) == bytes);
    }
  }
  // Most trees: those whose nested folder's parent holds a file, and all of ICR2's.
  EXPECT_GE(kelpRuns, 9);
}

// The order kelp needs: every folder's parent before it, then names with A-Z folded.
TEST_F(KelpxWritingTest, CreateOrdersByDepthThenFoldedNameAndNotesFoldersWithoutFiles) {
  const std::string source = Folder("src");
  MakeTree(source, {{"b.txt", "b"},
                    {"A.txt", "A"},
                    {"cars/red/body.3do", "body"},
                    {"cars/Blue.3do", "blue"},
                    {"tracks/oval/oval.trk", "oval"},
                    {"empty", "<dir>"}});
  const std::string archive = temp.Full("new.dat");
  const KelpRun run =
      RunKelpxInProcess({"create", "-v", "--layout", "n4", "--method", "stored", archive, source});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Native("A.txt\nb.txt\ncars/Blue.3do\ncars/red/body.3do\n"
                            "tracks/oval/oval.trk\n") +
                         "5 written, 0 replaced, 5 added, 0 removed, 0 bytes before, 164 after\n");
  EXPECT_EQ(run.err,
            "kelpx: note: folder empty holds no file of its own: kelp does not make it\n"
            "kelpx: note: folder tracks holds no file of its own: kelp does not make it\n");
  EXPECT_EQ(RunKelpxInProcess({"list", archive}).out,
            Native("A.txt\nb.txt\ncars/Blue.3do\ncars/red/body.3do\ntracks/oval/oval.trk\n"));
}

TEST_F(KelpxWritingTest, UpdateReplacesChangedMembersInPlaceAndKeepsEveryOtherStream) {
  const std::string source = Folder("src");
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text += "lap " + std::to_string(i % 17) + " of the oval\n";
  }
  MakeTree(source, {{"a.txt", text}, {"b.bin", "stored"}, {"cars/c.3do", text + text}});
  const std::string archive = temp.Full("mod.dat");
  ASSERT_EQ(RunKelpxInProcess({"create", "-q", "--layout", "n4", "--literals", "ascii",
                               "--dictionary", "1024", archive, source})
                .status,
            0);
  const std::string old = Bytes(archive);

  // The files as extract writes them, with one letter case changed on the way.
  const std::string edit = Folder("edit");
  MakeTree(edit,
           {{"A.TXT", text + "one more lap\n"}, {"b.bin", "STORED"}, {"cars/c.3do", text + text}});
  const KelpRun run = RunKelpxInProcess({"update", "-b", "-v", archive, edit});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string after = Bytes(archive);
  EXPECT_EQ(run.out, "a.txt\nb.bin\n3 written, 2 replaced, 0 added, 0 removed, " +
                         std::to_string(old.size()) + " bytes before, " +
                         std::to_string(after.size()) + " after\n");
  EXPECT_TRUE(Bytes(archive + ".bak") == old);

  Papy::N4DatFile before(archive + ".bak", false);
  Papy::N4DatFile now(archive, false);
  ASSERT_EQ(now.SubFileCount(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(now.SubFileStorage(i).name, before.SubFileStorage(i).name);
    EXPECT_EQ(now.SubFileStorage(i).compressed, before.SubFileStorage(i).compressed);
  }
  // The untouched member's stream, byte for byte; the replaced one keeps its stream's literal
  // mode and dictionary (ASCII, 1024: the header 01 04).
  const auto stored = [](const std::string& bytes, const Papy::DatFile::Storage& s) {
    return bytes.substr(s.offset, s.storedSize);
  };
  EXPECT_TRUE(stored(after, now.SubFileStorage(2)) == stored(old, before.SubFileStorage(2)));
  EXPECT_EQ(stored(after, now.SubFileStorage(0)).substr(0, 2), std::string("\x01\x04", 2));

  const std::string out = Folder("out");
  ASSERT_EQ(RunKelpxInProcess({"extract", "-q", "-C", out, archive}).status, 0);
  EXPECT_EQ(TreeOf(out), WithFolders({{"a.txt", text + "one more lap\n"},
                                      {"b.bin", "STORED"},
                                      {"cars/c.3do", text + text}}));
}

TEST_F(KelpxWritingTest, UpdateAddAppendsNewFilesAtTheEndAndRemoveDropsWhatThePatternsSelect) {
  const std::string source = Folder("src");
  MakeTree(source, {{"z.txt", "z"}, {"cars/a.3do", "a"}});
  const std::string archive = temp.Full("x.dat");
  ASSERT_EQ(RunKelpxInProcess({"create", "-q", "--layout", "n4", archive, source}).status, 0);
  MakeTree(source, {{"new/b.txt", "b"}, {"c.txt", "c"}});

  const KelpRun add = RunKelpxInProcess({"update", "--add", "-q", archive, source});
  EXPECT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(RunKelpxInProcess({"list", archive}).out,
            Native("z.txt\ncars/a.3do\nc.txt\nnew/b.txt\n"));

  // A folder named as a member that stays, in any case: extraction could write only one of them.
  {
    const std::string added = Bytes(archive);
    fs::remove(source + kSeparator + "z.txt");
    MakeTree(source, {{"Z.TXT/y.txt", "y"}});
    const KelpRun clash = RunKelpxInProcess({"update", "--add", archive, source});
    EXPECT_EQ(clash.status, 2);
    EXPECT_EQ(clash.err, "kelpx: " + Native("Z.TXT/y.txt") +
                             ": refused: its folder Z.TXT has the name of the file z.txt\n");
    EXPECT_TRUE(Bytes(archive) == added);
    fs::remove_all(source + kSeparator + "Z.TXT");
    MakeTree(source, {{"z.txt", "z"}});
  }

  const KelpRun none = RunKelpxInProcess({"remove", archive, "nothing*"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "kelpx: no member matches 'nothing*'\n");

  const std::string before = Bytes(archive);
  const KelpRun remove = RunKelpxInProcess({"remove", "-v", archive, "cars", "c.txt"});
  EXPECT_EQ(remove.status, 0) << remove.err;
  EXPECT_EQ(remove.out, Native("cars/a.3do\nc.txt\n") +
                            "2 written, 0 replaced, 0 added, 2 removed, " +
                            std::to_string(before.size()) + " bytes before, " +
                            std::to_string(Bytes(archive).size()) + " after\n");
  EXPECT_EQ(RunKelpxInProcess({"list", archive}).out, Native("z.txt\nnew/b.txt\n"));

  // The last members too: no game would take the archive that is left.
  const KelpRun all = RunKelpxInProcess({"remove", archive, "**"});
  EXPECT_EQ(all.status, 2);
  EXPECT_EQ(all.err,
            "kelpx: " + archive + ": an N4 archive without members is recognised by no game\n");
  EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>({"src", "x.dat"}));
}

TEST_F(KelpxWritingTest, UsageErrorsEndWithStatusOneBeforeAnythingIsWritten) {
  const std::string source = Folder("src");
  MakeTree(source, {{"a.txt", "a"}});
  const std::string archive = ::Tarn::Test::WriteFile(temp.Path(), "old.dat", "old bytes");
  struct Row {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::vector<Row> rows = {
      {{"create", "--layout", "n4", archive, source},
       "kelpx: " + archive + " exists; --force replaces it\n"},
      {{"create", "--layout", "icr2", "--method", "dcl", temp.Full("new.dat"), source},
       "kelpx: an ICR2 archive holds stored members only; --method dcl needs --layout n4\n"},
      {{"create", "--layout", "n4", temp.Full("new.dat"), source, "b*"},
       "kelpx: no file matches 'b*'\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.err);
    const KelpRun run = RunKelpxInProcess(row.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.err);
  }
  EXPECT_EQ(Bytes(archive), "old bytes");
  EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>({"old.dat", "src"}));

  const KelpRun forced =
      RunKelpxInProcess({"create", "-q", "--force", "--layout", "n4", archive, source});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(RunKelpxInProcess({"list", archive}).out, "a.txt\n");
}

// A name the output tree would refuse, or the layout cannot hold, stops the command before a
// byte is written: no archive, no temporary file.
TEST_F(KelpxWritingTest, NamesTheToolsRefuseAndLayoutLimitsStopCreateWithStatusTwo) {
  struct Row {
    std::string layout;
    std::string file;  // under the source folder, '/' between folders
    std::string err;
  };
  const std::vector<Row> rows = {
      {"icr2", "THIRTEEN.CHRS", "kelpx: THIRTEEN.CHRS: an ICR2 name holds at most 12 characters\n"},
      {"icr2", "cars/a.3do",
       "kelpx: " + Native("cars/a.3do") + ": an ICR2 archive holds no folders\n"},
      {"n4", "~kelp12-3.tmp",
       "kelpx: ~kelp12-3.tmp: refused: named as kelpx names its temporary files\n"},
      {"n4", "~KELP12-3.TMP",
       "kelpx: ~KELP12-3.TMP: refused: named as kelpx names its temporary files\n"},
      {"n4", "CON.txt", "kelpx: CON.txt: refused: not a file name inside the output folder\n"},
      {"n4", "cars/aux",
       "kelpx: " + Native("cars/aux") + ": refused: not a file name inside the output folder\n"},
      {"n4", "tab\there",
       "kelpx: tab\\x09here: refused: not a file name inside the output folder\n"},
      // Shown as the folders the tools would read it as.
      {"n4", "back\\slash",
       "kelpx: back/slash: refused: not a file name inside the output folder\n"},
      {"n4", "dots/..../x",
       "kelpx: " + Native("dots/..../x") + ": refused: not a file name inside the output folder\n"},
      {"n4", std::string(200, 'd') + "/" + std::string(55, 'f'),
       "kelpx: " + Native(std::string(200, 'd') + "/" + std::string(55, 'f')) +
           ": an N4 name holds at most 255 characters\n"},
      // Extraction ignores letter case, so it would write these to one name.
      {"n4", "OK.TXT",
       "kelpx: ok.txt: refused: its name differs from OK.TXT only in letter case\n"},
      {"n4", "OK.TXT/x",
       "kelpx: " + Native("OK.TXT/x") +
           ": refused: its folder OK.TXT has the name of the file ok.txt\n"},
  };
  int made = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const std::string source = Folder("src" + std::to_string(made++));
    // Windows refuses most of these names itself, and reads a backslash as a separator; those
    // rows show only where the name can be made.
    bool madeIt = row.file.find('\\') == std::string::npos || kSeparator != '\\';
    try {
      MakeTree(source, {{"ok.txt", "ok"}, {row.file, "bytes"}});
    } catch (const std::exception&) {
      madeIt = false;
    }
    // A system that ignores case makes one file of OK.TXT and ok.txt, and Windows reads no
    // path past its limit.
    const std::string path = (fs::path(source) / row.file).string();
    if (!madeIt || !fs::exists(path) || NamesIn(source).size() != 2 ||
        (kSeparator == '\\' && path.size() >= Util::Os::kMaxPath)) {
      fs::remove_all(source);
      continue;
    }
    const std::string archive = temp.Full("new.dat");
    const KelpRun run = RunKelpxInProcess({"create", "--layout", row.layout, archive, source});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.err);
    EXPECT_FALSE(fs::exists(archive));
    fs::remove_all(source);
  }
  EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>());
}

// The file system's spelling (UTF-8 on POSIX, the ANSI bytes on Windows) becomes the games' code
// page in the archive, and comes back as it was through extract and update.
TEST_F(KelpxWritingTest, NamesAreStoredInTheGamesCodePageAndComeBack) {
  // Made in the system's spelling, as the tools and the file streams take names (on Windows the
  // ANSI code page, Wine's Windows-1252); std::filesystem would take them as UTF-8 everywhere.
  const bool utf8 = kSeparator == '/';
  const std::string cafe = utf8 ? "caf\xc3\xa9.txt" : "caf\xe9.txt";
  const std::string resume = utf8 ? "R\xc3\xa9sum\xc3\xa9" : "R\xe9sum\xe9";
  const std::string euro = utf8 ? "\xe2\x82\xacuro.txt" : "\x80uro.txt";
  const std::string source = Folder("src");
  ::Tarn::Test::WriteFile(source, cafe, "cafe");
  ::Tarn::Test::WriteFile(source, euro, "euro");
  ASSERT_TRUE(Util::Os::MakeDirectory((source + kSeparator + resume).c_str()));
  ::Tarn::Test::WriteFile(source + kSeparator + resume, "x.txt", "cv");
  const std::string archive = temp.Full("new.dat");
  const KelpRun run = RunKelpxInProcess({"create", "-v", "--layout", "n4", archive, source});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find("3 written")),
            cafe + "\n" + euro + "\n" + Native(resume + "/x.txt") + "\n");
  {
    Papy::N4DatFile created(archive, false);
    ASSERT_EQ(created.SubFileCount(), 3u);
    EXPECT_EQ(created.SubFileStorage(0).name, "caf\xe9.txt");
    EXPECT_EQ(created.SubFileStorage(1).name, "\x80uro.txt");
    EXPECT_EQ(created.SubFileStorage(2).name, "R\xe9sum\xe9\\x.txt");
  }

  ::Tarn::Test::WriteFile(source, cafe, "caf\xc3\xa9");
  const KelpRun update = RunKelpxInProcess({"update", archive, source});
  EXPECT_EQ(update.status, 0) << update.err;
  EXPECT_EQ(update.out.substr(0, update.out.find(" 0 removed")), "3 written, 1 replaced, 0 added,");
  const std::string out = Folder("out");
  ASSERT_EQ(RunKelpxInProcess({"extract", "-q", "-C", out, archive}).status, 0);
  EXPECT_EQ(TreeOf(out), TreeOf(source));
}

// A name the games' code page cannot spell stops create before anything is written, naming it as
// the system does. Only POSIX can make such names: Windows's ANSI calls spell every name in the
// system's code page.
TEST_F(KelpxWritingTest, NamesTheGamesCodePageCannotSpellStopCreateWithStatusTwo) {
  if (kSeparator != '/') {
    GTEST_SKIP() << "the ANSI calls give names in the code page";
  }
  const std::string lacks =
      ": refused: its name holds a character Windows-1252, the games' code "
      "page, lacks\n";
  struct Row {
    std::string file;
    std::string err;
  };
  const std::vector<Row> rows = {
      {"\xe6\x97\xa5\xe6\x9c\xac.txt", "kelpx: \xe6\x97\xa5\xe6\x9c\xac.txt" + lacks},
      {"R\xc3\xa9sum\xc3\xa9/\xc4\x80", "kelpx: R\xc3\xa9sum\xc3\xa9/\xc4\x80" + lacks},
      {"c1\xc2\x81", "kelpx: c1\xc2\x81" + lacks},
      {"latin1-\xe9.txt", "kelpx: latin1-\\xe9.txt: refused: its name is not UTF-8 text\n"},
  };
  int made = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const std::string source = Folder("src" + std::to_string(made++));
    MakeTree(source, {{"ok.txt", "ok"}, {row.file, "bytes"}});
    const std::string archive = temp.Full("new.dat");
    const KelpRun run = RunKelpxInProcess({"create", "--layout", "n4", archive, source});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.err);
    fs::remove_all(source);
  }
  EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>());
}

// Sizes are 32-bit words: a file of 4 GiB would be stored as 0 bytes. It is refused before any
// of it is read (the file is sparse, so the test costs no disk).
TEST_F(KelpxWritingTest, AFileOf4GiBIsRefusedNamingIt) {
  const std::string source = Folder("src");
  MakeTree(source, {{"a.txt", "a"}});
  fs::resize_file(::Tarn::Test::WriteFile(source, "big.bin", ""), std::uintmax_t{1} << 32);
  for (const char* method : {"stored", "dcl"}) {
    SCOPED_TRACE(method);
    const std::string archive = temp.Full("new.dat");
    const KelpRun run =
        RunKelpxInProcess({"create", "--layout", "n4", "--method", method, archive, source});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "kelpx: big.bin: a member must hold less than 4 GiB\n");
    EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>({"src"}));
  }
}

// What a source tree may hold besides regular files: a link to a file is read through, and
// nothing else that is not a regular file is taken, so that a link cannot bring in a folder from
// elsewhere, loop the walk, or block it on a FIFO.
TEST_F(KelpxWritingTest, ASourceTreeGivesItsFilesAndLinksToFilesAndNothingElse) {
  if (kSeparator != '/') {
    GTEST_SKIP() << "needs symbolic links and FIFOs";
  }
  const std::string source = Folder("src");
  MakeTree(source, {{"a.txt", "a"}, {"cars/red.3do", "red"}});
  MakeTree(temp.Full("elsewhere"), {{"secret.txt", "secret"}, {"deep/more.txt", "more"}});
  fs::create_symlink(temp.Full("elsewhere") + "/secret.txt", source + "/linked.txt");
  fs::create_directory_symlink(temp.Full("elsewhere"), source + "/cars/away");
  fs::create_directory_symlink(".", source + "/loop");
  fs::create_symlink("nowhere", source + "/dangling.txt");
  ASSERT_EQ(std::system(("mkfifo '" + source + "/pipe'").c_str()), 0);
  const std::string archive = temp.Full("x.dat");
  const KelpRun run =
      RunKelpxInProcess({"create", "-v", "--layout", "n4", "--method", "stored", archive, source});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "a.txt\nlinked.txt\ncars/red.3do\n"
            "3 written, 0 replaced, 3 added, 0 removed, 0 bytes before, 95 after\n");
  const std::string out = temp.Full("out");
  ASSERT_EQ(RunKelpxInProcess({"extract", "-q", "-C", out, archive}).status, 0);
  EXPECT_EQ(
      TreeOf(out),
      Tree({{"a.txt", "a"}, {"linked.txt", "secret"}, {"cars", "<dir>"}, {"cars/red.3do", "red"}}));
}

// An archive that is a link is replaced by the new archive, as extraction replaces a link at a
// member's name: the writer never writes through a link, so what it leads to keeps its bytes, and
// the backup holds them too.
TEST_F(KelpxWritingTest, AnArchiveThatIsALinkIsReplacedAndWhatItLeadsToKeepsItsBytes) {
  if (kSeparator != '/') {
    GTEST_SKIP() << "needs symbolic links";
  }
  const std::string source = Folder("src");
  MakeTree(source, {{"a.txt", "a"}, {"b.txt", "b"}});
  const std::string target = temp.Full("target.dat");
  ASSERT_EQ(RunKelpxInProcess({"create", "-q", "--layout", "n4", target, source}).status, 0);
  const std::string old = Bytes(target);
  MakeTree(source, {{"a.txt", "changed"}});
  const std::string link = temp.Full("link.dat");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"update", "-q", "-b", link, source},
        std::vector<std::string>{"remove", "-q", "-b", link, "b.txt"},
        std::vector<std::string>{"create", "-q", "--force", "--layout", "n4", link, source}}) {
    SCOPED_TRACE(arguments[0]);
    fs::remove(link);
    fs::remove(link + ".bak");
    fs::create_symlink(target, link);
    const KelpRun run = RunKelpxInProcess(arguments);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_TRUE(Bytes(target) == old);
    EXPECT_TRUE(arguments[0] == "create" || Bytes(link + ".bak") == old);
    const std::string out = temp.Full("out-" + arguments[0]);
    ASSERT_EQ(RunKelpxInProcess({"extract", "-q", "-C", out, link}).status, 0);
    EXPECT_EQ(TreeOf(out), arguments[0] == "remove" ? Tree({{"a.txt", "a"}})
                                                    : Tree({{"a.txt", "changed"}, {"b.txt", "b"}}));
  }
}

// The walk left the archive out by its path alone, so another name of it inside the source
// folder took it in as a member of itself, the old archive's bytes coming back out of the new
// one: the source folder a link to the archive's folder (where a killed run's leftover also
// stopped the run as a refused name), a link to the archive, a hard link. Each is left out now,
// as the archive standing in the folder under its own path is.
TEST_F(KelpxWritingTest, TheArchiveReachedByAnotherNameInTheSourceFolderIsNoMemberOfItself) {
  enum class Way { kFolderLink, kFileLink, kHardLink };
  const struct Row {
    std::string what;
    Way way;
  } rows[] = {
      {"folder-link", Way::kFolderLink},
      {"file-link", Way::kFileLink},
      {"hard-link", Way::kHardLink},
  };
  int unmade = 0;
  for (const Row& row : rows) {
    for (const bool create : {true, false}) {
      const std::string base = Folder(row.what + (create ? "-create" : "-update"));
      SCOPED_TRACE(base);
      const std::string home = base + kSeparator + "home";
      MakeTree(home, {{"a.txt", "a"}, {"cars/b.3do", "b"}});
      const std::string archive =
          (row.way == Way::kFolderLink ? home : base) + kSeparator + "x.dat";
      ASSERT_EQ(RunKelpxInProcess({"create", "-q", "--layout", "n4", archive, home}).status, 0);
      MakeTree(home, {{"new.txt", "new"}});
      std::string source = home;
      std::error_code error;
      if (row.way == Way::kFolderLink) {
        source = base + kSeparator + "via";
        fs::create_directory_symlink(home, source, error);
        ::Tarn::Test::WriteFile(home, "~kelp99999-1.tmp", "left over");
      } else if (row.way == Way::kFileLink) {
        fs::create_symlink(archive, home + kSeparator + "link.dat", error);
      } else {
        fs::create_hard_link(archive, home + kSeparator + "hard.dat", error);
      }
      if (error) {
        ++unmade;
        continue;
      }
      const KelpRun run = RunKelpxInProcess(
          create ? std::vector<std::string>{"create", "-q", "--force", "--layout", "n4", archive,
                                            source}
                 : std::vector<std::string>{"update", "-q", "--add", archive, source});
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, 0);
      const std::string out = base + kSeparator + "out";
      ASSERT_EQ(RunKelpxInProcess({"extract", "-q", "-C", out, archive}).status, 0);
      EXPECT_EQ(TreeOf(out),
                WithFolders({{"a.txt", "a"}, {"cars/b.3do", "b"}, {"new.txt", "new"}}));
      if (row.way == Way::kFolderLink) {
        EXPECT_EQ(NamesIn(home), std::vector<std::string>({"a.txt", "cars", "new.txt", "x.dat"}));
      }
    }
  }
  if (unmade > 0) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
}

// The readers cannot seek to 2 GiB or beyond, so an archive that passes it once came out of
// create with status 0 and then failed its own test. Each row's file is refused before a byte of
// it is read.
TEST_F(KelpxWritingTest, AnArchiveThatWouldPass2GiBIsRefusedNamingTheMember) {
  const std::string source = Folder("src");
  MakeTree(source, {{"a.txt", "a"}});
  const std::string archive = temp.Full("x.dat");
  ASSERT_EQ(RunKelpxInProcess({"create", "-q", "--layout", "icr2", archive, source}).status, 0);
  const std::string old = Bytes(archive);
  const std::string refusal =
      "kelpx: big.bin: the archive would pass 2 GiB, beyond what kelp reads back\n";
  struct Row {
    std::uintmax_t size;
    std::vector<std::string> arguments;
  } rows[] = {
      {std::uintmax_t{1} << 31, {"create", "--layout", "n4", "--method", "stored", "new.dat"}},
      {std::uintmax_t{3} << 30, {"create", "--force", "--layout", "icr2", "x.dat"}},
      // The table of two and a.txt take 57 bytes: one byte too many.
      {(std::uintmax_t{1} << 31) - 56, {"update", "--add", "x.dat"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments[0] + " " + std::to_string(row.size));
    fs::resize_file(::Tarn::Test::WriteFile(source, "big.bin", ""), row.size);
    std::vector<std::string> arguments = row.arguments;
    arguments.back() = temp.Full(arguments.back());
    arguments.push_back(source);
    const KelpRun run = RunKelpxInProcess(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, refusal);
    EXPECT_TRUE(Bytes(archive) == old);
    EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>({"src", "x.dat"}));
  }
}

TEST_F(KelpxWritingTest, AFileThatCannotBeReadLeavesTheOldArchiveAndNoTemporaryFile) {
  const std::string source = Folder("src");
  MakeTree(source, {{"a.txt", "a"}, {"b.txt", "b"}});
  const std::string archive = temp.Full("x.dat");
  ASSERT_EQ(RunKelpxInProcess({"create", "-q", "--layout", "n4", archive, source}).status, 0);
  const std::string old = Bytes(archive);
  MakeTree(source, {{"b.txt", "changed"}});
  {
    // Held without sharing, as an editor may hold it: no one else can read it meanwhile.
    const Util::SPtr<Util::BinaryFile> held(
        Util::BinaryFile::OpenUpdate(source + kSeparator + "b.txt"));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"update", archive, source},
          std::vector<std::string>{"create", "--force", "--layout", "icr2", archive, source}}) {
      SCOPED_TRACE(arguments[0]);
      const KelpRun run = RunKelpxInProcess(arguments);
      EXPECT_EQ(run.status, 3);
      EXPECT_EQ(run.err.rfind("kelpx: cannot read " + source + kSeparator + "b.txt: ", 0), 0u)
          << run.err;
      EXPECT_TRUE(Bytes(archive) == old);
      EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>({"src", "x.dat"}));
    }
  }
}

// The game holds its archive open while it runs; the new one cannot take its place then, and the
// old one must stay whole.
TEST_F(KelpxWritingTest, AnArchiveHeldOpenStaysAsItWasAndTheTemporaryFileGoes) {
  const std::string source = Folder("src");
  MakeTree(source, {{"a.txt", "a"}});
  const std::string archive = temp.Full("x.dat");
  ASSERT_EQ(RunKelpxInProcess({"create", "-q", "--layout", "n4", archive, source}).status, 0);
  const std::string old = Bytes(archive);
  MakeTree(source, {{"a.txt", "changed"}});
  {
    const Util::SPtr<Util::BinaryFile> game(Util::BinaryFile::OpenRead(archive));
    const KelpRun run = RunKelpxInProcess({"update", archive, source});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err.rfind("kelpx: cannot replace " + archive + ": ", 0), 0u) << run.err;
    EXPECT_TRUE(Bytes(archive) == old);
    EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>({"src", "x.dat"}));
    // A backup is a copy: made, and the same as the archive that stays.
    const KelpRun backup = RunKelpxInProcess({"update", "-b", archive, source});
    EXPECT_EQ(backup.err, run.err);
    EXPECT_TRUE(Bytes(archive) == old);
    EXPECT_TRUE(Bytes(archive + ".bak") == old);
    EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>({"src", "x.dat", "x.dat.bak"}));
  }
  EXPECT_EQ(RunKelpxInProcess({"update", "-q", archive, source}).status, 0);
}

// An ICR2 archive's game is told by its first 3do member's tag: an update that would change it
// would leave the game's own archive taken for another game's.
TEST_F(KelpxWritingTest, AnUpdateThatWouldChangeTheGameIsRefused) {
  const std::string source = Folder("src");
  MakeTree(source, {{"car.3do", ::Tarn::Test::kTag3DO4 + "body"}, {"x.txt", "x"}});
  const std::string archive = temp.Full("gpl.dat");
  ASSERT_EQ(RunKelpxInProcess({"create", "-q", "--layout", "icr2", archive, source}).status, 0);
  const std::string old = Bytes(archive);
  MakeTree(source, {{"car.3do", ::Tarn::Test::kTag3DO3 + "body"}});
  const KelpRun run = RunKelpxInProcess({"update", archive, source});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "kelpx: " + archive +
                         ": refused: the new archive would be taken for N2/N3/NL, not GPL\n");
  EXPECT_TRUE(Bytes(archive) == old);
  EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>({"gpl.dat", "src"}));
}

TEST_F(KelpxWritingTest, AFullDiskLeavesTheOldArchiveAndNoTemporaryFile) {
  ::Tarn::Test::TmpfsMounts mounts;
  const std::string full = temp.Full("full");
  if (!mounts.Mount(full, "size=256k")) {
    GTEST_SKIP() << ::Tarn::Test::TmpfsMounts::kCannot;
  }
  const std::string source = Folder("src");
  MakeTree(source, {{"a.txt", std::string(100 * 1024, 'a')}});
  const std::string archive = full + kSeparator + "x.dat";
  ASSERT_EQ(
      RunKelpxInProcess({"create", "-q", "--layout", "n4", "--method", "stored", archive, source})
          .status,
      0);
  const std::string old = Bytes(archive);
  std::string noise;
  std::mt19937 random(7);
  for (int i = 0; i < 200 * 1024; ++i) {
    noise += static_cast<char>(random());
  }
  MakeTree(source, {{"b.bin", noise}});
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"update", "--add", archive, source},
        std::vector<std::string>{"create", "--force", "--layout", "n4", archive, source}}) {
    SCOPED_TRACE(arguments[0]);
    const KelpRun run = RunKelpxInProcess(arguments);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "kelpx: cannot write " + archive + ": No space left on device\n");
    EXPECT_TRUE(Bytes(archive) == old);
    EXPECT_EQ(NamesIn(full), std::vector<std::string>({"x.dat"}));
  }
}

TEST_F(KelpxWritingTest, AnArchiveOnAReadOnlyFileSystemIsNamedWithTheReasonAndStaysAsItWas) {
  ::Tarn::Test::TmpfsMounts mounts;
  const std::string folder = temp.Full("ro");
  if (!mounts.Mount(folder, "size=256k")) {
    GTEST_SKIP() << ::Tarn::Test::TmpfsMounts::kCannot;
  }
  const std::string source = Folder("src");
  MakeTree(source, {{"a.txt", "a"}, {"b.txt", "b"}});
  const std::string archive = folder + kSeparator + "x.dat";
  ASSERT_EQ(RunKelpxInProcess({"create", "-q", "--layout", "n4", archive, source}).status, 0);
  const std::string old = Bytes(archive);
  ASSERT_EQ(std::system(("mount -o remount,ro '" + folder + "'").c_str()), 0);
  MakeTree(source, {{"a.txt", "changed"}});
  const std::string fresh = folder + kSeparator + "new.dat";
  struct Row {
    std::vector<std::string> arguments;
    std::string shown;
  } rows[] = {
      {{"update", archive, source}, archive},
      {{"update", "-b", "--add", archive, source}, archive},
      {{"remove", "-b", archive, "a.txt"}, archive},
      {{"create", "--force", "--layout", "icr2", archive, source}, archive},
      {{"create", "--layout", "n4", fresh, source}, fresh},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments[0] + " " + row.arguments[1]);
    const KelpRun run = RunKelpxInProcess(row.arguments);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kelpx: cannot write " + row.shown + ": Read-only file system\n");
    EXPECT_TRUE(Bytes(archive) == old);
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>({"x.dat"}));
  }
}

// A killed create or update left its "~kelpN.tmp" beside the archive for ever: no run removed
// names without a process number, nor would it have told a live writer's from a dead one's. The
// temporary file takes the writers' form now, held while it is written, and the next writer of
// the archive removes what the killed one left.
TEST_F(KelpxWritingTest, AKilledCreateOrUpdateLeavesATemporaryFileThatTheNextWriterRemoves) {
  if (kSeparator != '/') {
    GTEST_SKIP() << "needs a POSIX shell to kill the run";
  }
  const std::string source = Folder("src");
  MakeTree(source, {{"a.txt", "a"}, {"b.txt", "b"}});
  const std::string archive = temp.Full("x.dat");
  // Enough to compress at the best level that the run is still at it when it is killed.
  std::string noise;
  std::mt19937 random(11);
  while (noise.size() < (8u << 20)) {
    noise += "lap " + std::to_string(random() % 100000) + (random() % 4 == 0 ? "\n" : " ");
  }
  struct Row {
    std::vector<std::string> killed;
    std::vector<std::string> next;
  } rows[] = {
      {{"create", "-q", "--force", "--layout", "n4", "--level", "best", archive, source},
       {"create", "-q", "--force", "--layout", "n4", "--method", "stored", archive, source}},
      {{"update", "-q", "--add", "--level", "best", archive, source},
       {"remove", "-q", archive, "a.txt"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.killed[0]);
    fs::remove(temp.Full("src") + "/big.bin");
    ASSERT_EQ(
        RunKelpxInProcess({"create", "-q", "--force", "--layout", "n4", archive, source}).status,
        0);
    const std::string old = Bytes(archive);
    MakeTree(source, {{"big.bin", noise}});
    std::string line = "'" KELPX_EXE "'";
    for (const std::string& argument : row.killed) {
      line += " '" + argument + "'";
    }
    // The shell waits until the run's temporary file appears, then kills the run at once.
    const std::string script = ::Tarn::Test::WriteFile(
        temp.Path(), "kill.sh",
        line + " &\npid=$!\ni=0\nwhile ! ls '" + temp.Path() +
            "' | grep -q '^~kelp' && [ $i -lt 100000 ]; do i=$((i+1)); done\nkill -9 $pid\n"
            "wait $pid\n");
    const int status = std::system(("sh '" + script + "'").c_str());
    fs::remove(script);
    ASSERT_NE(status, 0) << "the run ended before it could be killed";
    const std::vector<std::string> left = NamesIn(temp.Path());
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0], "src");
    EXPECT_EQ(left[1], "x.dat");
    EXPECT_TRUE(Extract::OutputTree::IsTemporaryName(left[2])) << left[2];
    EXPECT_TRUE(Bytes(archive) == old);

    const KelpRun next = RunKelpxInProcess(row.next);
    EXPECT_EQ(next.err, "");
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>({"src", "x.dat"}));
  }
}

// Another program changes the archive while update or remove makes the new one from it: by
// putting another archive at its name, by writing into it, or by removing it. Moving the new one
// in place then lost that change, with status 0.
TEST_F(KelpxWritingTest, AnArchiveChangedWhileItIsRewrittenIsLeftAsTheOtherProgramMadeIt) {
  if (kSeparator != '/') {
    GTEST_SKIP() << "needs a POSIX shell to change the archive while the run goes on";
  }
  const std::string source = Folder("src");
  MakeTree(source, {{"a.txt", "a"}, {"b.txt", "b"}});
  const std::string archive = temp.Full("x.dat");
  const std::string other = temp.Full("other.dat");
  MakeTree(temp.Full("other"), {{"other.txt", "another archive"}});
  ASSERT_EQ(RunKelpxInProcess({"create", "-q", "--layout", "n4", other, temp.Full("other")}).status,
            0);
  const std::string replacement = Bytes(other);
  // Enough to compress at the best level that the run is still at it when the archive changes.
  std::string noise;
  std::mt19937 random(13);
  while (noise.size() < (8u << 20)) {
    noise += "lap " + std::to_string(random() % 100000) + (random() % 4 == 0 ? "\n" : " ");
  }
  struct Row {
    std::vector<std::string> run;
    std::string change;
  } rows[] = {
      {{"update", "-q", "--add", "--level", "best", "-j", "1", archive, source}, "mv"},
      // Appended, so that the old members' bytes stay where the run reads them: only the check
      // before the move can see the change.
      {{"update", "-q", "--add", "--level", "best", "-j", "1", archive, source}, "append"},
      // Removed: the run once put the archive back, undoing the removal.
      {{"update", "-q", "--add", "--level", "best", "-j", "1", archive, source}, "rm"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.run[0] + " and " + row.change);
    fs::remove(source + "/big.bin");
    ASSERT_EQ(RunKelpxInProcess({"create", "-q", "--force", "--layout", "n4", "--method", "stored",
                                 archive, source})
                  .status,
              0);
    MakeTree(source, {{"big.bin", noise}});
    ::Tarn::Test::WriteFile(temp.Path(), "other.dat", replacement);
    const std::string made = row.change == "mv"       ? replacement
                             : row.change == "append" ? Bytes(archive) + replacement
                                                      : std::string();
    std::string line = "'" KELPX_EXE "'";
    for (const std::string& argument : row.run) {
      line += " '" + argument + "'";
    }
    // The shell waits until the run's temporary file appears, then changes the archive at once
    // and says whether the run was still going when it did.
    const std::string script = ::Tarn::Test::WriteFile(
        temp.Path(), "change.sh",
        line + " 2>'" + temp.Path() + "/err' &\npid=$!\ni=0\nwhile ! ls '" + temp.Path() +
            "' | grep -q '^~kelp' && [ $i -lt 100000 ]; do i=$((i+1)); done\n" +
            (row.change == "mv"       ? "mv '" + other + "' '"
             : row.change == "append" ? "cat '" + other + "' >>'"
                                      : std::string("rm '")) +
            archive + "'\nif kill -0 $pid 2>/dev/null; then wait $pid; echo $?; else " +
            "echo gone; fi >'" + temp.Path() + "/rc'\n");
    ASSERT_EQ(std::system(("sh '" + script + "'").c_str()), 0);
    fs::remove(script);
    const std::string rc = Bytes(temp.Full("rc"));
    fs::remove(temp.Full("rc"));
    ASSERT_NE(rc, "gone\n") << "the run ended before the archive changed";
    EXPECT_EQ(rc, "3\n");
    EXPECT_EQ(Bytes(temp.Full("err")), "kelpx: cannot replace " + archive +
                                           ": it changed while the new archive was made from it\n");
    EXPECT_EQ(fs::exists(archive), row.change != "rm");
    EXPECT_TRUE(Bytes(archive) == made);
    fs::remove(temp.Full("err"));
    fs::remove(other);
    EXPECT_EQ(NamesIn(temp.Path()), row.change == "rm"
                                        ? std::vector<std::string>({"other", "src"})
                                        : std::vector<std::string>({"other", "src", "x.dat"}));
  }
}

// Another run's temporary file beside the archive is that run's while it writes: create,
// update with its backup copy, and remove each write beside it and leave it, and take only what
// a killed run left. With the archive inside the folder it is made from, those files are no
// members either: a killed run's leftover there once stopped the next create as a refused name.
TEST_F(KelpxWritingTest, WritersOfAnArchiveLeaveALiveRunsTemporaryFileAndRemoveLeftovers) {
  for (const bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "archive inside its source folder" : "archive beside it");
    const std::string source = Folder(inside ? "in" : "src");
    MakeTree(source, {{"a.txt", "a"}, {"b.txt", "b"}});
    const std::string home = inside ? source : temp.Path();
    const std::string archive = home + kSeparator + "x.dat";
    const std::vector<std::string> others =
        inside ? std::vector<std::string>{"a.txt", "b.txt"} : std::vector<std::string>{"src"};
    const auto beside = [&](std::vector<std::string> names) {
      names.insert(names.end(), others.begin(), others.end());
      std::sort(names.begin(), names.end());
      return names;
    };
    const std::unique_ptr<Util::Os::Folder, void (*)(Util::Os::FolderHandle)> folder(
        Util::Os::OpenFolder(home.c_str()), &Util::Os::CloseFolder);
    ASSERT_NE(folder, nullptr);
    const Util::Os::FileHandle live = Util::Os::CreateInFolder(folder.get(), "~kelp99998-1.tmp");
    ASSERT_NE(live, Util::Os::InvalidFile());
    const auto write = [&](const std::vector<std::string>& arguments,
                           const std::vector<std::string>& names) {
      SCOPED_TRACE(arguments[0]);
      ::Tarn::Test::WriteFile(home, "~kelp99999-1.tmp", "left over");
      const KelpRun run = RunKelpxInProcess(arguments);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(NamesIn(home), beside(names));
    };
    write({"create", "-q", "--layout", "n4", archive, source}, {"x.dat", "~kelp99998-1.tmp"});
    const std::string created = Bytes(archive);
    MakeTree(source, {{"a.txt", "changed"}});
    write({"update", "-q", "-b", "--add", archive, source},
          {"x.dat", "x.dat.bak", "~kelp99998-1.tmp"});
    EXPECT_TRUE(Bytes(archive + ".bak") == created);
    write({"remove", "-q", archive, "b.txt"}, {"x.dat", "x.dat.bak", "~kelp99998-1.tmp"});
    const std::string out = temp.Full(inside ? "out-in" : "out");
    ASSERT_EQ(RunKelpxInProcess({"extract", "-q", "-C", out, archive}).status, 0);
    EXPECT_EQ(TreeOf(out), Tree({{"a.txt", "changed"}}));
    Util::Os::Close(live);
  }
}

}  // namespace
}  // namespace Tarn
