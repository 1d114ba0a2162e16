// Binding and recognition shared by the game factories.
#include "papy/GameFileFactory.h"

#include <locale>

#include "Util/BinaryFile.h"
#include "Util/DirectoryListing.h"
#include "Util/Exception.h"
#include "Util/FileSystem.h"
#include "Util/Os.h"
#include "Util/PathName.h"
#include "papy/ArchiveFields.h"
#include "papy/FileFactoryRegistry.h"
#include "papy/ICR2DatFile.h"
#include "papy/N4DatFile.h"

namespace Tarn {
namespace Papy {

namespace {

// An N2/N3/NL replay begins with four words; the first two count the bytes after them.
constexpr std::uint32_t kReplayHeaderSize = 16;

using ArchiveFields::Get32;

std::uint32_t ReadWord32(Util::BinaryStream& stream) {
  unsigned char bytes[4];
  stream.Read(sizeof(bytes), bytes);
  return Get32(bytes);
}

bool SampleFits(const GameDescription::Sample& sample, Util::BinaryStream& file) {
  switch (sample.test) {
    case GameDescription::SampleTest::kTag:
      return ReadWord32(file) == sample.tag;
    case GameDescription::SampleTest::kReplayLength: {
      unsigned char header[kReplayHeaderSize];
      file.Read(sizeof(header), header);
      // Modulo 2^32, as the words are stored.
      return Get32(header) + Get32(header + 4) + kReplayHeaderSize == file.Size();
    }
    case GameDescription::SampleTest::kWordsOneTwo: {
      const std::uint32_t first = ReadWord32(file);
      const std::uint32_t second = ReadWord32(file);
      return first == 1 && second == 2;
    }
  }
  return false;
}

}  // namespace

GameFileFactory::GameFileFactory(const GameDescription& description, bool isDefault)
    : game(description) {
  FileFactoryRegistry::Instance().Register(this, isDefault);
}

GameFileFactory::GameFileFactory(const GameDescription& description, const PapyDirectory& directory,
                                 bool writable)
    : game(description), gameDirectory(directory) {
  // A missing archive is no error here: the driver reports that the factory has none.
  if (!directory.IsRoot()) {
    const std::string path = ArchivePath(directory);
    if (Util::IsFile(path)) {
      datFile = OpenArchive(path, writable);
    }
  }
}

GameFileFactory::GameFileFactory(const GameDescription& description, const std::string& datPath,
                                 bool writable)
    : game(description), gameDirectory(datPath), datFile(OpenArchive(datPath, writable)) {}

GameFileFactory::~GameFileFactory() = default;

std::string GameFileFactory::ArchivePath(const PapyDirectory& directory) {
  return directory.FullPath() + Util::Os::kSeparator + directory.Name() + ".dat";
}

Util::SPtr<DatFile> GameFileFactory::OpenArchive(const std::string& path, bool writable) const {
  if (game.layout == GameDescription::Layout::kIcr2) {
    return Util::SPtr<DatFile>(new ICR2DatFile(path, writable));
  }
  return Util::SPtr<DatFile>(new N4DatFile(path, writable));
}

std::string GameFileFactory::GameName() const { return game.name; }

Util::SPtr<DatFile> GameFileFactory::GetDatFile() const { return datFile; }

Util::SPtr<DatFile> GameFileFactory::GetDatFile() { return datFile; }

PapyDirectory GameFileFactory::GetDirectory() const {
  return gameDirectory.has_value() ? *gameDirectory : PapyDirectory(".");
}

void GameFileFactory::OnPurge() {}

bool GameFileFactory::AcceptsDatFile(const std::string& path) {
  if (!Util::IsFile(path)) {
    return false;
  }
  // Recognition answers; a file that cannot be opened or is too short is not this game's.
  try {
    const Util::SPtr<Util::BinaryStream> file(Util::BinaryFile::OpenRead(path));
    return game.layout == GameDescription::Layout::kIcr2 ? ICR2DatFile::HeaderFits(*file)
                                                         : N4DatFile::HeaderFits(*file);
  } catch (const Util::RuntimeError&) {
    return false;
  }
}

bool GameFileFactory::RecognizesDatFile(const std::string& path) {
  if (!AcceptsDatFile(path)) {
    return false;
  }
  if (game.layout == GameDescription::Layout::kN4) {
    return true;
  }
  // Recognition answers: an archive that cannot be opened or breaks the layout is not this
  // game's.
  try {
    ICR2DatFile archive(path, false);
    return SubFileTagFits(archive);
  } catch (const Util::RuntimeError&) {
  }
  return false;
}

bool GameFileFactory::AcceptsDatStream(const Util::SPtr<Util::BinaryStream>& file) {
  // Recognition answers, as for a path.
  try {
    file->Seek(0);
    return game.layout == GameDescription::Layout::kIcr2 ? ICR2DatFile::HeaderFits(*file)
                                                         : N4DatFile::HeaderFits(*file);
  } catch (const Util::RuntimeError&) {
    return false;
  }
}

bool GameFileFactory::RecognizesDatStream(const Util::SPtr<Util::BinaryStream>& file) {
  if (!AcceptsDatStream(file)) {
    return false;
  }
  if (game.layout == GameDescription::Layout::kN4) {
    return true;
  }
  // Recognition answers, as for a path.
  try {
    ICR2DatFile archive(file);
    return SubFileTagFits(archive);
  } catch (const Util::RuntimeError&) {
  }
  return false;
}

Util::SPtr<DatFile> GameFileFactory::OpenDatStream(
    const Util::SPtr<Util::BinaryStream>& file) const {
  if (game.layout == GameDescription::Layout::kIcr2) {
    return Util::SPtr<DatFile>(new ICR2DatFile(file));
  }
  return Util::SPtr<DatFile>(new N4DatFile(file));
}

bool GameFileFactory::SubFileTagFits(DatFile& archive) const {
  // A "3do" subfile that cannot be read gives way to the next one.
  for (std::uint32_t i = 0; i < archive.SubFileCount(); ++i) {
    if (Util::CompareNoCase(archive.SubFileExtension(i), "3do", std::locale::classic()) != 0) {
      continue;
    }
    try {
      const Util::SPtr<Util::BinaryStream> subFile = archive.OpenSubFile(i);
      return ReadWord32(*subFile) == game.subFileTag;
    } catch (const Util::RuntimeError&) {
    }
  }
  return false;
}

bool GameFileFactory::RecognizesDirectory(const PapyDirectory& directory) {
  if (!directory.IsRoot() && RecognizesDatFile(ArchivePath(directory))) {
    return true;
  }
  // Recognition answers: a listing that fails is no installation, and a sample file that cannot
  // be read gives way to the next one.
  try {
    const Util::DirectoryListing listing{Util::PathName(directory.FullPath())};
    for (std::uint32_t i = 0; i < listing.Count(); ++i) {
      if (listing.IsDirectoryAt(i)) {
        continue;
      }
      const Util::PathName entry = listing.PathAt(i);
      const GameDescription::Sample* sample = nullptr;
      for (std::size_t k = 0; k < game.sampleCount && sample == nullptr; ++k) {
        if (Util::CompareNoCase(entry.Extension(), game.samples[k].extension,
                                std::locale::classic()) == 0) {
          sample = &game.samples[k];
        }
      }
      if (sample == nullptr) {
        continue;
      }
      try {
        const Util::SPtr<Util::BinaryStream> file(Util::BinaryFile::OpenRead(entry.FullPath()));
        return SampleFits(*sample, *file);
      } catch (const Util::RuntimeError&) {
      }
    }
  } catch (const Util::RuntimeError&) {
  }
  return false;
}

}  // namespace Papy
}  // namespace Tarn
