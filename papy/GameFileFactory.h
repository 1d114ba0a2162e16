// What the three game factories share: a bound directory and archive, and the recognition of an
// installation by its archive's header, its sample subfiles and the sample files beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Util/SPtr.h"
#include "papy/DatFile.h"
#include "papy/FileFactory.h"
#include "papy/PapyDirectory.h"

namespace Tarn {
namespace Papy {

// A tag is the first four bytes of a file read as one little-endian word; the codes are written
// with their first character in the most significant byte, so on disk they stand reversed.
constexpr std::uint32_t kTag3DO4 = 0x33444F34u;
constexpr std::uint32_t kTag3DO3 = 0x33444F33u;
constexpr std::uint32_t kTagRPLY = 0x52504C59u;

// What a game's archive and installation look like.
struct GameDescription {
  enum class Layout { kIcr2, kN4 };
  enum class SampleTest {
    kTag,           // the file's tag is `tag`
    kReplayLength,  // words 0 and 1 plus 16 give the file's size
    kWordsOneTwo,   // the first two words are 1 and 2
  };
  struct Sample {
    const char* extension;
    SampleTest test;
    std::uint32_t tag;
  };

  const char* name;
  Layout layout;
  // ICR2 games: the tag the archive's first readable "3do" subfile must carry. N4 archives are
  // recognised by their header alone.
  std::uint32_t subFileTag;
  // Sample files in a directory, by extension (matched without regard to case), in the order
  // they are tested.
  Sample samples[2];
  std::size_t sampleCount;
};

class GameFileFactory : public FileFactory {
 public:
  ~GameFileFactory() override;

  std::string GameName() const override;
  Util::SPtr<DatFile> GetDatFile() const override;
  Util::SPtr<DatFile> GetDatFile() override;
  // A prototype's is the current directory, resolved at each call.
  PapyDirectory GetDirectory() const override;
  void OnPurge() override;
  // The header probe of the game's layout (ICR2DatFile::HeaderFits, N4DatFile::HeaderFits).
  bool AcceptsDatFile(const std::string& path) override;
  // The header probe; for ICR2 games also the tag of the first "3do" subfile that can be read.
  bool RecognizesDatFile(const std::string& path) override;
  // The archive named after the directory (unless it is a root), else the first sample file that
  // can be read: it decides, yes or no, and no further file is examined.
  bool RecognizesDirectory(const PapyDirectory& directory) override;
  bool AcceptsDatStream(const Util::SPtr<Util::BinaryStream>& file) override;
  bool RecognizesDatStream(const Util::SPtr<Util::BinaryStream>& file) override;
  // The archive read as the game's layout, as a bound factory's archive is.
  Util::SPtr<DatFile> OpenDatStream(const Util::SPtr<Util::BinaryStream>& file) const override;

  // The archive of an installation: its full path, a separator, its name and ".dat".
  static std::string ArchivePath(const PapyDirectory& directory);

 protected:
  // A prototype: without an archive, registered with the single registry. It resolves nothing,
  // so it can be a static object: nothing that may fail runs before main.
  GameFileFactory(const GameDescription& description, bool isDefault);
  // Bound to `directory` and to its archive when that is a file; a root has none.
  GameFileFactory(const GameDescription& description, const PapyDirectory& directory,
                  bool writable);
  // Bound to the archive `datPath`, which must open, and the directory holding it.
  GameFileFactory(const GameDescription& description, const std::string& datPath, bool writable);

 private:
  Util::SPtr<DatFile> OpenArchive(const std::string& path, bool writable) const;
  // Whether the ICR2 archive's first readable "3do" subfile carries the game's tag.
  bool SubFileTagFits(DatFile& archive) const;

  const GameDescription& game;
  // Empty in a prototype, which stands for no installation.
  std::optional<PapyDirectory> gameDirectory;
  Util::SPtr<DatFile> datFile;
};

}  // namespace Papy
}  // namespace Tarn
