// The interface through which the tool reaches one game's files.
#pragma once

#include <cstdint>
#include <string>

#include "Util/BinaryStream.h"
#include "Util/SPtr.h"
#include "papy/DatFile.h"
#include "papy/PapyDirectory.h"

namespace Tarn {
namespace Papy {

// A factory is either a prototype, one static object per game that the registry asks whether a
// path belongs to the game, or a bound factory that a prototype made for one installation or
// archive. The interface reserves operations for kinds of game data beyond the archive; their
// bodies here refuse with XUsage naming the kind, and no game of the tool provides them.
class FileFactory {
 public:
  FileFactory() = default;
  FileFactory(const FileFactory&) = delete;
  FileFactory& operator=(const FileFactory&) = delete;

  // A new factory of the same game bound to `directory`, with the game's archive there when it
  // exists (opened for writing when `writable`); a missing archive leaves GetDatFile empty. Reads
  // nothing of this object, so a prototype can serve.
  virtual Util::SPtr<FileFactory> CreateForDirectory(const PapyDirectory& directory,
                                                     bool writable) const = 0;
  // A new factory of the same game whose archive is the file `datPath` and whose directory holds
  // it. Failures to open or read the archive pass to the caller.
  virtual Util::SPtr<FileFactory> CreateForDatFile(const std::string& datPath,
                                                   bool writable) const = 0;
  virtual ~FileFactory() = default;
  virtual std::string GameName() const = 0;
  // The bound archive; empty when there is none.
  virtual Util::SPtr<DatFile> GetDatFile() const = 0;
  virtual Util::SPtr<DatFile> GetDatFile() = 0;

  // "Palettes not supported".
  virtual Util::SPtr<Util::BinaryStream> OpenPalette(const std::string& name);
  virtual Util::SPtr<Util::BinaryStream> CreatePalette(const std::string& name);
  virtual Util::SPtr<Util::BinaryStream> OpenDefaultPalette();
  virtual std::uint32_t PaletteCount();
  // "CAM files not supported".
  virtual Util::SPtr<Util::BinaryStream> OpenCamFile(const std::string& name);
  virtual Util::SPtr<Util::BinaryStream> CreateCamFile(const std::string& name);
  // "LP files not supported".
  virtual Util::SPtr<Util::BinaryStream> OpenLpFile(const std::string& name);
  virtual Util::SPtr<Util::BinaryStream> CreateLpFile(const std::string& name);
  virtual void RemoveLpFile(const std::string& name);
  // "MIP files not supported".
  virtual Util::SPtr<Util::BinaryStream> OpenMipFile(const std::string& name);
  virtual Util::SPtr<Util::BinaryStream> CreateMipFile(const std::string& name);
  // The largest texture sides a game takes; 32768 unless a game says otherwise.
  virtual std::int32_t MipWidthLimit() const;
  virtual std::int32_t MipHeightLimit() const;
  // "MIP files not supported".
  virtual void RemoveMipFile(const std::string& name);
  // "PBF files not supported".
  virtual Util::SPtr<Util::BinaryStream> OpenPbfFile(const std::string& name);
  virtual Util::SPtr<Util::BinaryStream> CreatePbfFile(const std::string& name);
  virtual void RemovePbfFile(const std::string& name);
  // "PCX files not supported".
  virtual Util::SPtr<Util::BinaryStream> OpenPcxFile(const std::string& name);
  virtual Util::SPtr<Util::BinaryStream> CreatePcxFile(const std::string& name);
  // "RPY files not supported".
  virtual Util::SPtr<Util::BinaryStream> OpenRpyFile(const std::string& name);
  // "SRB files not supported".
  virtual Util::SPtr<Util::BinaryStream> OpenSrbFile(const std::string& name);
  virtual Util::SPtr<Util::BinaryStream> CreateSrbFile(const std::string& name);
  virtual void RemoveSrbFile(const std::string& name);
  // "TDO files not supported".
  virtual Util::SPtr<Util::BinaryStream> OpenTdoFile(const std::string& name);
  virtual Util::SPtr<Util::BinaryStream> CreateTdoFile(const std::string& name);
  virtual void RemoveTdoFile(const std::string& name);
  // "TRK files not supported".
  virtual Util::SPtr<Util::BinaryStream> OpenTrkFile(const std::string& name);
  virtual Util::SPtr<Util::BinaryStream> CreateTrkFile(const std::string& name);
  virtual void RemoveTrkFile(const std::string& name);
  // "Tracks not supported".
  virtual std::uint32_t TrackCount();
  virtual std::string TrackName(std::uint32_t index);

  virtual PapyDirectory GetDirectory() const = 0;
  // Called by the registry's Purge on every factory still in use.
  virtual void OnPurge() = 0;
  // A cheap test: `path` is an existing file whose first header bytes fit this game's layout.
  virtual bool AcceptsDatFile(const std::string& path) = 0;
  // A stricter test that may look inside the archive.
  virtual bool RecognizesDatFile(const std::string& path) = 0;
  virtual bool RecognizesDirectory(const PapyDirectory& directory) = 0;
  // The three recognitions depend on their argument alone and answer false, never throw, when
  // what they examine cannot be read; only programming errors (XAssertion) pass through.

  // For an archive that is open already and that nobody else may open (one being written, held
  // by its writer): the two file tests and CreateForDatFile's reading of the archive, through
  // `file` alone, from its start. The tests answer as their path forms do for a file of the same
  // bytes, and false here for a factory that cannot read streams; OpenDatStream's failures pass
  // to the caller, XUsage here.
  virtual bool AcceptsDatStream(const Util::SPtr<Util::BinaryStream>& file);
  virtual bool RecognizesDatStream(const Util::SPtr<Util::BinaryStream>& file);
  virtual Util::SPtr<DatFile> OpenDatStream(const Util::SPtr<Util::BinaryStream>& file) const;
};

}  // namespace Papy
}  // namespace Tarn
