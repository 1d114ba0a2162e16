// test and extract: every selected member read whole, checked, and for extract written out.
#include "kelpx/Extraction.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "Util/BinaryStream.h"
#include "Util/Exception.h"
#include "Util/Os.h"
#include "Util/SPtr.h"
#include "kelpx/Messages.h"
#include "kelpx/Progress.h"
#include "kelpx/Status.h"

namespace Tarn {
namespace Kelpx {

namespace {

// Stored members are read in pieces of this size: testing one needs no block of its size.
constexpr std::uint32_t kPiece = 1u << 20;

std::uint64_t TotalSize(const Papy::DatFile& archive, const std::vector<std::uint32_t>& members) {
  std::uint64_t total = 0;
  for (const std::uint32_t i : members) {
    total += archive.SubFileSize(i);
  }
  return total;
}

bool ShowsProgress(const Options& options) {
  return !options.quiet && Util::Os::IsTerminal(Util::Os::StandardStream::kError);
}

std::string Count(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Opening a compressed member expands it, so the one read below only copies from memory; a
// stored member's bytes come from the archive file piece by piece.
void ReadThrough(Papy::DatFile& archive, std::uint32_t index, std::vector<char>& piece) {
  const Util::SPtr<Util::BinaryStream> member = archive.OpenSubFile(index);
  std::uint32_t left = member->Size();
  while (left > 0) {
    const std::uint32_t count = left < kPiece ? left : kPiece;
    if (piece.size() < count) {
      piece.resize(count);
    }
    member->Read(count, piece.data());
    left -= count;
  }
}

}  // namespace

int TestMembers(Papy::DatFile& archive, const std::vector<std::uint32_t>& members,
                const Options& options, std::ostream& out, std::ostream& err) {
  const std::uint64_t totalBytes = TotalSize(archive, members);
  ProgressLine progress(err, ShowsProgress(options), members.size(), totalBytes);
  std::vector<char> piece;
  std::uint64_t damaged = 0;
  for (const std::uint32_t i : members) {
    try {
      ReadThrough(archive, i, piece);
    } catch (const Util::Exception& failure) {
      progress.Clear();
      out << std::flush;
      err << "kelpx: " << Shown(archive.SubFileStorage(i).name) << ": " << MemberProblem(failure)
          << "\n";
      ++damaged;
    }
    progress.Advance(archive.SubFileSize(i));
  }
  progress.Clear();
  if (!options.quiet) {
    out << Count(members.size(), "member", "members") << ", " << Count(totalBytes, "byte", "bytes")
        << ": " << (damaged == 0 ? std::string("all sound") : std::to_string(damaged) + " damaged")
        << "\n";
  }
  return damaged == 0 ? kSuccess : kArchiveFault;
}

int ExtractMembers(Papy::DatFile&, const std::vector<std::uint32_t>&, const Options&, std::ostream&,
                   std::ostream& err) {
  err << "kelpx: extract is not built yet\n";
  return kOutputFault;
}

}  // namespace Kelpx
}  // namespace Tarn
