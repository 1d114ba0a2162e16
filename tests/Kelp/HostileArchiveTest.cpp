// Damaged and crafted archives run through the tool's own main, in process so that hundreds of
// runs stay fast under Wine: every run ends with status 0 and the tree a sound archive gives, or
// with status 1 and exactly one of the texts such an archive can bring. None crashes, hangs,
// writes outside the folder it runs in, or asks for memory that the archive cannot back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "Util/Os.h"
#include "tests/support/ArchiveWriter.h"
#include "tests/support/DclWriter.h"
#include "tests/support/GameTags.h"
#include "tests/support/InProcessKelp.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/TempDir.h"
#include "tests/support/Tree.h"

namespace Tarn {
namespace {

namespace fs = std::filesystem;
using ::Tarn::Test::DclWriter;
using ::Tarn::Test::Icr2Writer;
using ::Tarn::Test::KelpRun;
using ::Tarn::Test::largestArrayAllocation;
using ::Tarn::Test::N4Writer;
using ::Tarn::Test::NamesIn;
using ::Tarn::Test::ResetLargestAllocation;
using ::Tarn::Test::RunKelpInProcess;
using ::Tarn::Test::TempDir;
using ::Tarn::Test::Tree;
using ::Tarn::Test::TreeOf;
using Util::Os::kSeparator;

// Far more than any archive here can back (the largest expands 24 bytes from 9), far less than
// any size near 2^32.
constexpr std::size_t kAllocationBound = 1 << 20;

using Test::kTag3DO4;

// A sound archive and what it extracts to.
struct Sample {
  std::string what;
  std::string bytes;
  std::vector<std::string> names;  // every member's name, as stored
  Tree tree;                       // what a run in an empty folder writes
};

const std::string kCompressedText = "abcdefghabcdefghabcdefgh";

DclWriter BinaryStream() {
  DclWriter writer(0, 4);
  writer.Literals("abcdefgh").Copy(16, 8).End();
  return writer;
}

DclWriter CodedStream() {
  DclWriter writer(1, 6);
  writer.Literals("abcdefgh").Copy(2, 8).Copy(14, 8).End();
  return writer;
}

// The sound two-member archives that crafted cases damage one field of.
Icr2Writer Icr2Pair() {
  Icr2Writer w;
  w.Add("CAR.3DO", kTag3DO4 + "body").Add("TRACK.TRK", "track");
  return w;
}

N4Writer N4StoredPair() {
  N4Writer w;
  w.AddStored("cars\\body.3do", "body").AddStored("readme.txt", "text");
  return w;
}

N4Writer N4StoredThenCompressed() {
  N4Writer w;
  w.AddStored("cars\\body.3do", "body").AddCompressed("readme.txt", BinaryStream().String(), 24);
  return w;
}

std::vector<Sample> Samples() {
  return {
      {"ICR2",
       Icr2Pair().Bytes(),
       {"CAR.3DO", "TRACK.TRK"},
       {{"CAR.3DO", kTag3DO4 + "body"}, {"TRACK.TRK", "track"}}},
      {"N4 stored",
       N4StoredPair().Bytes(),
       {"cars\\body.3do", "readme.txt"},
       {{"cars", "<dir>"}, {"cars/body.3do", "body"}, {"readme.txt", "text"}}},
      {"N4 compressed, binary literals",
       N4Writer()
           .AddStored("first.txt", "first")
           .AddCompressed("data\\packed.bin", BinaryStream().String(), 24)
           .AddStored("last.txt", "last")
           .Bytes(),
       {"first.txt", "data\\packed.bin", "last.txt"},
       {{"first.txt", "first"},
        {"data", "<dir>"},
        {"data/packed.bin", kCompressedText},
        {"last.txt", "last"}}},
      {"N4 compressed, coded literals",
       N4Writer()
           .AddCompressed("packed.bin", CodedStream().String(), 24)
           .AddStored("last.txt", "last")
           .Bytes(),
       {"packed.bin", "last.txt"},
       {{"packed.bin", kCompressedText}, {"last.txt", "last"}}},
  };
}

class HostileArchiveTest : public ::testing::Test {
 protected:
  HostileArchiveTest()
      : sandbox(temp.Full("sandbox")),
        work(sandbox + kSeparator + "work"),
        archive(temp.Full("archives") + kSeparator + "hostile.dat"),
        expansionFailure(::Tarn::Test::AssertionText(
            "papy/CompressedSubFile.cpp",
            "result == CMP_NO_ERROR && dp.InBytesRemaining == 0 && dp.OutBytesRemaining == 0")) {
    fs::create_directory(temp.Full("archives"));
  }

  // Every text a run over this archive may end with, whatever is damaged in it.
  std::set<std::string> PossibleTexts(const std::vector<std::string>& names) const {
    std::set<std::string> texts = {".DAT file not found", expansionFailure};
    for (const char* message :
         {"DAT file not recognized", "ICR2 dat file subfile count error",
          "ICR2 dat file subfile type not 5", "ICR2 dat file subfile size mismatch",
          "N4 dat file reserved not zero", "N4 dat file subfile type error",
          "N4 dat file unknown compression method", "N4 dat file compressed size error",
          "N4 dat file subfile count mismatch", "subfile sizes exceed what the archive can hold"}) {
      texts.insert("A possible error was found in file " + archive + "\n" + message + "\n");
    }
    std::vector<std::string> streams = names;
    streams.push_back(archive);
    for (const std::string& stream : streams) {
      texts.insert("Couldn't read from " + stream + "\n");
      texts.insert("Couldn't seek in " + stream + "\n");
    }
    for (const std::string& name : names) {
      texts.insert("Refusing to write subfile " + name +
                   ": not a file name inside the current directory\n");
    }
    return texts;
  }

  // Runs kelp over `bytes` from an empty sandbox/work and checks what every run must hold: one
  // of the possible texts, nothing outside work, no block beyond what the archive backs.
  // Returns the run and leaves the tree in `written`.
  KelpRun RunOver(const std::string& bytes, const std::vector<std::string>& names, Tree* written) {
    std::error_code ignored;
    fs::remove_all(sandbox, ignored);
    fs::create_directories(work);
    ::Tarn::Test::WriteFile(temp.Full("archives"), "hostile.dat", bytes);

    ResetLargestAllocation();
    const KelpRun run = RunKelpInProcess(work, {archive});
    EXPECT_LT(largestArrayAllocation, kAllocationBound);

    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status;
    if (run.status == 0) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(PossibleTexts(names).count(run.err), 1u) << run.err;
    }
    EXPECT_EQ(NamesIn(temp.Path()), std::vector<std::string>({"archives", "sandbox"}));
    EXPECT_EQ(NamesIn(sandbox), std::vector<std::string>({"work"}));
    *written = TreeOf(work);
    return run;
  }

  // A failed run leaves only whole files of the sound archive behind.
  static void ExpectPartOf(const Tree& written, const Tree& sound) {
    for (const auto& entry : written) {
      const auto found = sound.find(entry.first);
      EXPECT_TRUE(found != sound.end() && found->second == entry.second) << entry.first;
    }
  }

  // A run over a damaged copy of `sample` ends in the sound tree or in a documented failure.
  void ExpectSoundOrRefused(const Sample& sample, const std::string& bytes) {
    Tree written;
    const KelpRun run = RunOver(bytes, sample.names, &written);
    if (run.status == 0) {
      EXPECT_EQ(written, sample.tree);
    } else {
      ExpectPartOf(written, sample.tree);
    }
  }

  TempDir temp;
  const std::string sandbox;
  const std::string work;
  const std::string archive;
  const std::string expansionFailure;
};

TEST_F(HostileArchiveTest, SoundSamplesExtractWhole) {
  for (const Sample& sample : Samples()) {
    SCOPED_TRACE(sample.what);
    Tree written;
    const KelpRun run = RunOver(sample.bytes, sample.names, &written);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(written, sample.tree);
  }
}

// Tables may point members at each other's bytes, a stream may run on past the size its member
// declares or carry bytes after its end code, and a name may fill its whole field: none of that
// breaks a layout's rules, and each member comes out as its record describes it.
TEST_F(HostileArchiveTest, CraftedTablesWithinTheRulesExtractAsTheirRecordsSay) {
  Icr2Writer sharing;
  sharing.Add("A.BIN", "shared").Add("B.BIN", "");
  const std::uint32_t icr2Data = 2 + 2 * 27;
  sharing.Record(0).offset = sharing.Record(1).offset = icr2Data;
  sharing.Record(1).size = 4;
  const std::string stream = BinaryStream().String();
  N4Writer storedOverCompressed;
  storedOverCompressed.AddCompressed("packed.bin", stream, 24).AddStored("raw.bin", "");
  const std::uint32_t n4Data = 10 + (15 + 11) + (15 + 8);
  storedOverCompressed.Record(1).offset = n4Data;
  storedOverCompressed.Record(1).size = storedOverCompressed.Record(1).compressedSize =
      static_cast<std::uint32_t>(stream.size());
  Icr2Writer fullName;
  fullName.Add("ABCDEFGHIJKLM", "thirteen");
  const struct {
    std::string what;
    std::string bytes;
    Tree tree;
  } rows[] = {
      {"ICR2 members sharing their bytes",
       sharing.Bytes(),
       {{"A.BIN", "shared"}, {"B.BIN", "shar"}}},
      {"N4 stored member over a compressed one's bytes",
       storedOverCompressed.Bytes(),
       {{"packed.bin", kCompressedText}, {"raw.bin", stream}}},
      {"N4 stream that expands past its size",
       N4Writer().AddCompressed("packed.bin", stream, 20).Bytes(),
       {{"packed.bin", kCompressedText.substr(0, 20)}}},
      {"N4 stream with bytes after its end code",
       N4Writer().AddCompressed("packed.bin", stream + "junk", 24).Bytes(),
       {{"packed.bin", kCompressedText}}},
      {"ICR2 name filling its field", fullName.Bytes(), {{"ABCDEFGHIJKLM", "thirteen"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Tree written;
    const KelpRun run = RunOver(row.bytes, {}, &written);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(written, row.tree);
  }
}

TEST_F(HostileArchiveTest, EveryTruncationEndsInADocumentedFailure) {
  for (const Sample& sample : Samples()) {
    for (std::size_t length = 0; length < sample.bytes.size(); ++length) {
      SCOPED_TRACE(sample.what + " cut to " + std::to_string(length) + " bytes");
      Tree written;
      const KelpRun run = RunOver(sample.bytes.substr(0, length), sample.names, &written);
      // Every sample ends with the last member's last byte, so no cut leaves a sound archive.
      EXPECT_EQ(run.status, 1);
      ExpectPartOf(written, sample.tree);
    }
  }
}

// The format carries no checksum: a damaged literal still decodes, to other bytes of the right
// length. Every other run must end in a documented failure with only sound files written.
TEST_F(HostileArchiveTest, EveryDamagedCompressedByteEndsInBytesOfTheSizeOrAFailure) {
  const std::vector<Sample> samples = Samples();
  const std::string streams[] = {BinaryStream().String(), CodedStream().String()};
  const std::string members[] = {"data/packed.bin", "packed.bin"};
  for (int s = 0; s < 2; ++s) {
    const Sample& sample = samples[2 + static_cast<std::size_t>(s)];
    const std::string::size_type at = sample.bytes.find(streams[s]);
    ASSERT_NE(at, std::string::npos);
    for (std::size_t i = 0; i < streams[s].size(); ++i) {
      const auto original = static_cast<unsigned char>(sample.bytes[at + i]);
      std::vector<unsigned char> values = {0x00, 0xFF};
      for (int bit = 0; bit < 8; ++bit) {
        values.push_back(static_cast<unsigned char>(original ^ (1u << bit)));
      }
      for (const unsigned char value : values) {
        if (value == original) {
          continue;
        }
        SCOPED_TRACE(sample.what + ": byte " + std::to_string(i) + " set to " +
                     std::to_string(value));
        std::string bytes = sample.bytes;
        bytes[at + i] = static_cast<char>(value);
        Tree written;
        const KelpRun run = RunOver(bytes, sample.names, &written);
        if (run.status == 0) {
          Tree expected = sample.tree;
          EXPECT_EQ(written.at(members[s]).size(), kCompressedText.size());
          expected[members[s]] = written.at(members[s]);
          EXPECT_EQ(written, expected);
        } else {
          ExpectPartOf(written, sample.tree);
        }
      }
    }
  }
}

TEST_F(HostileArchiveTest, CountsAtTheEdgesOfSixteenBits) {
  const std::vector<Sample> samples = Samples();
  const std::uint16_t counts[] = {0, 1, 0x7FFF, 0x8000, 0xFFFF};
  for (const std::uint16_t count : counts) {
    SCOPED_TRACE("count " + std::to_string(count));
    {
      SCOPED_TRACE("ICR2");
      Icr2Writer w = Icr2Pair();
      w.count = count;
      Tree written;
      const KelpRun run = RunOver(w.Bytes(), samples[0].names, &written);
      if (count == 1) {
        // One record is read; the second is left as data.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(written, Tree({{"CAR.3DO", kTag3DO4 + "body"}}));
      } else {
        EXPECT_EQ(run.status, 1);
        ExpectPartOf(written, samples[0].tree);
      }
    }
    {
      SCOPED_TRACE("N4");
      N4Writer w = N4StoredPair();
      w.negatedCount = count;
      Tree written;
      const KelpRun run = RunOver(w.Bytes(), samples[1].names, &written);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(written, Tree());
    }
  }
}

// Sizes and offsets near 2^32, and offset + size past it: each is refused with a documented
// text, and no block of the declared size is ever asked for.
TEST_F(HostileArchiveTest, SizesAndOffsetsNearTheTopOfThirtyTwoBits) {
  const std::uint32_t values[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu};
  const std::vector<Sample> samples = Samples();
  std::vector<std::pair<std::string, std::function<std::string(std::uint32_t)>>> cases = {
      {"ICR2 size",
       [](std::uint32_t v) {
         Icr2Writer w = Icr2Pair();
         w.Record(1).size = v;
         return w.Bytes();
       }},
      {"ICR2 offset",
       [](std::uint32_t v) {
         Icr2Writer w = Icr2Pair();
         w.Record(1).offset = v;
         return w.Bytes();
       }},
      {"ICR2 offset + size past 2^32",
       [](std::uint32_t v) {
         Icr2Writer w = Icr2Pair();
         w.Record(1).offset = v;
         w.Record(1).size = 0x20;
         return w.Bytes();
       }},
      {"N4 stored size",
       [](std::uint32_t v) {
         N4Writer w = N4StoredPair();
         w.Record(1).size = v;
         w.Record(1).compressedSize = v;
         return w.Bytes();
       }},
      {"N4 stored offset + size past 2^32",
       [](std::uint32_t v) {
         N4Writer w = N4StoredPair();
         w.Record(1).offset = v;
         w.Record(1).size = 0x20;
         w.Record(1).compressedSize = 0x20;
         return w.Bytes();
       }},
      {"N4 compressed size",
       [](std::uint32_t v) {
         N4Writer w = N4StoredThenCompressed();
         w.Record(1).compressedSize = v;
         return w.Bytes();
       }},
      {"N4 expanded size",
       [](std::uint32_t v) {
         N4Writer w = N4StoredThenCompressed();
         w.Record(1).size = v;
         return w.Bytes();
       }},
      {"N4 compressed offset",
       [](std::uint32_t v) {
         N4Writer w = N4StoredThenCompressed();
         w.Record(1).offset = v;
         return w.Bytes();
       }},
  };
  for (const auto& crafted : cases) {
    for (const std::uint32_t value : values) {
      SCOPED_TRACE(crafted.first + " " + std::to_string(value));
      const bool icr2 = crafted.first.compare(0, 4, "ICR2") == 0;
      const Sample& sample = samples[icr2 ? 0 : 1];
      Tree written;
      const KelpRun run = RunOver(crafted.second(value), sample.names, &written);
      EXPECT_EQ(run.status, 1);
      // Sizes the archive could never expand to stop the run before anything is written;
      // otherwise the first member is sound and comes out whole.
      if (run.err == "A possible error was found in file " + archive +
                         "\nsubfile sizes exceed what the archive can hold\n") {
        EXPECT_EQ(written, Tree());
      } else {
        EXPECT_EQ(written, icr2 ? Tree({{"CAR.3DO", kTag3DO4 + "body"}})
                                : Tree({{"cars", "<dir>"}, {"cars/body.3do", "body"}}));
      }
    }
  }
}

// A stored member declaring 4 GiB in a 33-byte archive made kelp allocate a block of that size
// before reading a byte. Beyond what the archive could expand to, the run now stops before
// anything; within that bound, the member's last byte is read before its block is taken.
TEST_F(HostileArchiveTest, AStoredSizeTheArchiveCannotBackIsRefusedBeforeItsBlock) {
  const std::string exceeds = "A possible error was found in file " + archive +
                              "\nsubfile sizes exceed what the archive can hold\n";
  const struct {
    std::uint32_t size;
    std::size_t padding;
    std::string error;
  } rows[] = {
      {0xFFFFFFF0u, 0, exceeds},
      {2u << 20, 16u << 10, "Couldn't read from CAR.3DO\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size);
    Icr2Writer w;
    w.Add("CAR.3DO", kTag3DO4);
    w.Record(0).size = row.size;
    const std::string bytes = w.Bytes() + std::string(row.padding, '\0');
    Tree written;
    const KelpRun run = RunOver(bytes, {"CAR.3DO"}, &written);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, row.error);
    EXPECT_EQ(written, Tree());
  }
}

// Directory entries may all point at the same bytes: an archive of a few kilobytes wrote a
// gigabyte and reported success. Sizes past what the archive could expand to stop the run
// before anything is written.
TEST_F(HostileArchiveTest, MembersSharingTheirBytesCannotFillTheDisk) {
  constexpr std::uint32_t kShared = 64 * 1024;
  constexpr std::size_t kMembers = 1000;
  N4Writer n4;
  Icr2Writer icr2;
  for (std::size_t i = 0; i < kMembers; ++i) {
    n4.AddStored("m" + std::to_string(i), "");
    icr2.Add("M" + std::to_string(i) + ".BIN", "");
  }
  n4.trailer = icr2.trailer = std::string(kShared, 'x');
  const std::uint32_t n4Shared = static_cast<std::uint32_t>(n4.Bytes().size()) - kShared;
  const std::uint32_t icr2Shared = static_cast<std::uint32_t>(icr2.Bytes().size()) - kShared;
  for (std::size_t i = 0; i < kMembers; ++i) {
    n4.Record(i).size = n4.Record(i).compressedSize = kShared;
    n4.Record(i).offset = n4Shared;
    icr2.Record(i).size = kShared;
    icr2.Record(i).offset = icr2Shared;
  }
  for (const std::string& bytes : {n4.Bytes(), icr2.Bytes()}) {
    Tree written;
    const KelpRun run = RunOver(bytes, {}, &written);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "A possible error was found in file " + archive +
                           "\nsubfile sizes exceed what the archive can hold\n");
    EXPECT_EQ(written, Tree());
  }
}

}  // namespace
}  // namespace Tarn
