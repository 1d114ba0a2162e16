// The refusing bodies of the game-data kinds no factory of the tool provides.
#include "papy/FileFactory.h"

#include "Util/Exception.h"

namespace Tarn {
namespace Papy {

namespace {

// Ends every refusing body below by throwing, so a call for an unsupported kind fails at once with
// the kind's message instead of handing back an empty stream. [[noreturn]] is what lets bodies
// with a return type consist of this call alone; if it could return, they would run off their end
// without a value, which is undefined behaviour.
[[noreturn]] void Refuse(const char* message) { throw Util::XUsage(message); }

// One text per kind, shared by its open, create, remove and count operations. The header quotes
// most of these texts, so a change here needs one there too. As string literals they live as long
// as the program, so the pointer stays valid while the exception travels.
constexpr const char* kPalettes = "Palettes not supported";
constexpr const char* kCam = "CAM files not supported";
constexpr const char* kLp = "LP files not supported";
constexpr const char* kMip = "MIP files not supported";
constexpr const char* kPbf = "PBF files not supported";
constexpr const char* kPcx = "PCX files not supported";
constexpr const char* kRpy = "RPY files not supported";
constexpr const char* kSrb = "SRB files not supported";
constexpr const char* kTdo = "TDO files not supported";
constexpr const char* kTrk = "TRK files not supported";
constexpr const char* kTracks = "Tracks not supported";
constexpr const char* kStreams = "Archive streams not supported";

// 0x8000 is 32768, one more than a signed 16-bit integer holds, hence the 32-bit type.
constexpr std::int32_t kNoMipLimit = 0x8000;

}  // namespace

Util::SPtr<Util::BinaryStream> FileFactory::OpenPalette(const std::string&) { Refuse(kPalettes); }
Util::SPtr<Util::BinaryStream> FileFactory::CreatePalette(const std::string&) { Refuse(kPalettes); }
Util::SPtr<Util::BinaryStream> FileFactory::OpenDefaultPalette() { Refuse(kPalettes); }
// Throws rather than answering 0, which a caller would take for a game that has no palettes.
std::uint32_t FileFactory::PaletteCount() { Refuse(kPalettes); }

Util::SPtr<Util::BinaryStream> FileFactory::OpenCamFile(const std::string&) { Refuse(kCam); }
Util::SPtr<Util::BinaryStream> FileFactory::CreateCamFile(const std::string&) { Refuse(kCam); }

Util::SPtr<Util::BinaryStream> FileFactory::OpenLpFile(const std::string&) { Refuse(kLp); }
Util::SPtr<Util::BinaryStream> FileFactory::CreateLpFile(const std::string&) { Refuse(kLp); }
// Removal refuses as well: returning quietly would look like success.
void FileFactory::RemoveLpFile(const std::string&) { Refuse(kLp); }

Util::SPtr<Util::BinaryStream> FileFactory::OpenMipFile(const std::string&) { Refuse(kMip); }
Util::SPtr<Util::BinaryStream> FileFactory::CreateMipFile(const std::string&) { Refuse(kMip); }
// The two limits answer instead of refusing, so a caller can check a texture's size without
// handling XUsage.
std::int32_t FileFactory::MipWidthLimit() const { return kNoMipLimit; }
std::int32_t FileFactory::MipHeightLimit() const { return kNoMipLimit; }
void FileFactory::RemoveMipFile(const std::string&) { Refuse(kMip); }

Util::SPtr<Util::BinaryStream> FileFactory::OpenPbfFile(const std::string&) { Refuse(kPbf); }
Util::SPtr<Util::BinaryStream> FileFactory::CreatePbfFile(const std::string&) { Refuse(kPbf); }
void FileFactory::RemovePbfFile(const std::string&) { Refuse(kPbf); }

Util::SPtr<Util::BinaryStream> FileFactory::OpenPcxFile(const std::string&) { Refuse(kPcx); }
Util::SPtr<Util::BinaryStream> FileFactory::CreatePcxFile(const std::string&) { Refuse(kPcx); }

Util::SPtr<Util::BinaryStream> FileFactory::OpenRpyFile(const std::string&) { Refuse(kRpy); }

Util::SPtr<Util::BinaryStream> FileFactory::OpenSrbFile(const std::string&) { Refuse(kSrb); }
Util::SPtr<Util::BinaryStream> FileFactory::CreateSrbFile(const std::string&) { Refuse(kSrb); }
void FileFactory::RemoveSrbFile(const std::string&) { Refuse(kSrb); }

Util::SPtr<Util::BinaryStream> FileFactory::OpenTdoFile(const std::string&) { Refuse(kTdo); }
Util::SPtr<Util::BinaryStream> FileFactory::CreateTdoFile(const std::string&) { Refuse(kTdo); }
void FileFactory::RemoveTdoFile(const std::string&) { Refuse(kTdo); }

Util::SPtr<Util::BinaryStream> FileFactory::OpenTrkFile(const std::string&) { Refuse(kTrk); }
Util::SPtr<Util::BinaryStream> FileFactory::CreateTrkFile(const std::string&) { Refuse(kTrk); }
void FileFactory::RemoveTrkFile(const std::string&) { Refuse(kTrk); }

// Code that counts the tracks before naming them already stops here; TrackName refuses whatever
// the index, without a range check.
std::uint32_t FileFactory::TrackCount() { Refuse(kTracks); }
std::string FileFactory::TrackName(std::uint32_t) { Refuse(kTracks); }

// False, not a refusal: the registry's GameOf puts these tests to one prototype after another, and
// an exception from one would end the search before the remaining games were asked.
bool FileFactory::AcceptsDatStream(const Util::SPtr<Util::BinaryStream>&) { return false; }
bool FileFactory::RecognizesDatStream(const Util::SPtr<Util::BinaryStream>&) { return false; }
// GameOf calls this on the game it chose before returning the name, so a factory that overrides
// either test to answer true must override this too, or GameOf ends in XUsage.
Util::SPtr<DatFile> FileFactory::OpenDatStream(const Util::SPtr<Util::BinaryStream>&) const {
  Refuse(kStreams);
}

}  // namespace Papy
}  // namespace Tarn
