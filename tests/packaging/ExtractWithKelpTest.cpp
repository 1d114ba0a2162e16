// The ZIP's drop target, "Extract with Kelp.cmd", run by cmd.exe as Explorer runs it: the
// dropped paths as its arguments, kelpx.exe beside it, the user's profile (a fresh folder here)
// holding Documents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ArchiveWriter.h"
#include "tests/support/Files.h"
#include "tests/support/RunKelp.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tree.h"

namespace Tarn {
namespace {

namespace fs = std::filesystem;
using Test::KelpRun;
using Test::ReadFile;
using Test::TempDir;
using Test::Tree;
using Test::TreeOf;
using Test::WriteFile;

// What the script's "pause" waits with; cmd.exe's words vary, so only its start is compared.
const std::string kPause = "Press any key to continue";

// The summary line with its seconds replaced by "*".
std::string WithoutSeconds(std::string text) {
  std::string::size_type in = 0;
  while ((in = text.find(" bytes in ", in)) != std::string::npos) {
    const std::string::size_type s = text.find(" s\n", in);
    text.replace(in + 10, s - in - 10, "*");
    in += 10;
  }
  return text;
}

class ExtractWithKelpTest : public ::testing::Test {
 protected:
  ExtractWithKelpTest() {
    // Unpacked as the ZIP is, into a folder whose name holds a space.
    fs::create_directory(tools);
    fs::copy_file(KELP_DROP_SCRIPT, tools + "\\Extract with Kelp.cmd");
    fs::copy_file(KELPX_EXE, tools + "\\kelpx.exe");
    fs::create_directory(profile);
    // Stands in for Explorer: notes each folder it is asked to open (delayed expansion keeps a
    // "&" or ")" in the name from being read as a command).
    fs::create_directory(temp.Full("explorer"));
    WriteFile(temp.Full("explorer"), "explorer.cmd",
              "@echo off\r\nsetlocal EnableDelayedExpansion\r\nset \"folder=%~1\"\r\n>>\"" +
                  opened + "\" echo !folder!\r\n");
  }

  // Runs the script on `dropped` with standard input at its end, so that "pause" returns. The
  // script ends the batch that starts it, whose status is then the script's own (Wine's cmd.exe
  // loses it after "call" with redirections).
  KelpRun Drop(const std::vector<std::string>& dropped) {
    std::string line = "@echo off\r\nset \"USERPROFILE=" + profile +
                       "\"\r\nset \"PATH=" + temp.Full("explorer") + ";%PATH%\"\r\n\"" + tools +
                       "\\Extract with Kelp.cmd\"";
    for (const std::string& path : dropped) {
      line += " \"" + path + "\"";
    }
    line += " <nul >\"" + temp.Full("out.txt") + "\" 2>\"" + temp.Full("err.txt") + "\"\r\n";
    WriteFile(temp.Path(), "drop.cmd", line);
    const fs::path previous = fs::current_path();
    fs::current_path(temp.Path());
    const int status = std::system(::Tarn::Test::Shell::Command(temp.Full("drop.cmd")).c_str());
    fs::current_path(previous);
    return KelpRun{status, ReadFile(temp.Full("out.txt")), ReadFile(temp.Full("err.txt"))};
  }

  std::string Kelp(const std::string& name) const { return profile + "\\Documents\\Kelp\\" + name; }

  TempDir temp;
  const std::string tools = temp.Full("Kelp 1.0");
  const std::string profile = temp.Full("profile");
  const std::string opened = temp.Full("opened.txt");
};

// Names as Windows users give them: spaces, parentheses, an ampersand.
TEST_F(ExtractWithKelpTest, EachDropGoesIntoANewFolderUnderDocumentsWhichOpens) {
  const std::string game = "N4 (copy) & more";
  const std::string n4 = temp.Full(game);
  fs::create_directory(n4);
  WriteFile(n4, game + ".dat",
            ::Tarn::Test::N4Writer()
                .AddStored("readme.txt", "read me")
                .AddStored("cars\\a.3do", "a")
                .Bytes());
  const std::string gpl =
      WriteFile(temp.Path(), "gpl.dat", ::Tarn::Test::Icr2Writer().Add("CAR.3DO", "car").Bytes());

  // The same game twice, then an archive: a folder keeps its name, an archive loses ".dat".
  const KelpRun run = Drop({n4, n4 + "\\" + game + ".dat", gpl});
  EXPECT_EQ(run.status, 0);
  const std::string n4Summary = "2 written, 0 skipped, 8 bytes in * s\n\r\n";
  EXPECT_EQ(WithoutSeconds(run.out),
            "Extracting \"" + n4 + "\"\r\ninto \"" + Kelp(game) + "\"\r\n" + n4Summary +
                "Extracting \"" + n4 + "\\" + game + ".dat\"\r\ninto \"" + Kelp(game + " (2)") +
                "\"\r\n" + n4Summary + "Extracting \"" + gpl + "\"\r\ninto \"" + Kelp("gpl") +
                "\"\r\n1 written, 0 skipped, 3 bytes in * s\n\r\n" + kPause +
                run.out.substr(run.out.rfind(kPause) + kPause.size()));
  EXPECT_EQ(run.err, "");
  const Tree n4Tree = {{"readme.txt", "read me"}, {"cars", "<dir>"}, {"cars/a.3do", "a"}};
  EXPECT_EQ(TreeOf(Kelp(game)), n4Tree);
  EXPECT_EQ(TreeOf(Kelp(game + " (2)")), n4Tree);
  EXPECT_EQ(TreeOf(Kelp("gpl")), Tree({{"CAR.3DO", "car"}}));
  EXPECT_EQ(ReadFile(opened),
            Kelp(game) + "\r\n" + Kelp(game + " (2)") + "\r\n" + Kelp("gpl") + "\r\n");
}

TEST_F(ExtractWithKelpTest, AFailureIsShownAndWaitsForAKeyWithoutOpeningAFolder) {
  const std::string text = WriteFile(temp.Path(), "notes.txt", "no archive");
  const std::string missing = temp.Full("gone (old) & lost");
  const KelpRun failed = Drop({text, missing});
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failed.out, "Extracting \"" + text + "\"\r\ninto \"" + Kelp("notes") +
                            "\"\r\nExtract with Kelp: kelpx stopped with status 2.\r\n\r\n"
                            "Extract with Kelp: \"" +
                            missing + "\" does not exist.\r\n\r\n" + kPause +
                            failed.out.substr(failed.out.rfind(kPause) + kPause.size()));
  EXPECT_EQ(failed.err, "kelpx: " + text + ": not an archive of a known game\n");
  EXPECT_FALSE(fs::exists(opened));

  // Started without a drop, as a double click does: how to use it.
  const KelpRun alone = Drop({});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.out.substr(0, alone.out.find(kPause)),
            "Drop a game folder or a .dat archive on \"Extract with Kelp.cmd\" in Explorer: its "
            "files are\r\nextracted into a new folder under Documents\\Kelp, which then opens.\r\n"
            "\r\n");
  EXPECT_FALSE(fs::exists(profile + "\\Documents"));
}

}  // namespace
}  // namespace Tarn
