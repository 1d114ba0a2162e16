// cat: each member read as extract reads it and copied to standard output piece by piece.
#include "kelpx/Cat.h"

#include <new>
#include <string>

#include "Util/BinaryStream.h"
#include "Util/Exception.h"
#include "Util/SPtr.h"
#include "kelpx/Archive.h"
#include "kelpx/Messages.h"
#include "kelpx/Status.h"

namespace Tarn {
namespace Kelpx {

namespace {

// A stored member goes out in pieces of this size, so a large one needs no block of its size; a
// compressed one is expanded whole when it is opened.
constexpr std::uint32_t kPiece = 1u << 20;

}  // namespace

int WriteMembers(Papy::DatFile& archive, const std::vector<std::uint32_t>& members,
                 std::ostream& out, std::ostream& err) {
  CheckMemberSizes(archive);
  std::vector<char> piece;
  for (const std::uint32_t i : members) {
    std::string problem;
    try {
      const Util::SPtr<Util::BinaryStream> member = archive.OpenSubFile(i);
      std::uint32_t left = member->Size();
      while (left > 0) {
        const std::uint32_t count = left < kPiece ? left : kPiece;
        piece.resize(count);
        member->Read(count, piece.data());
        if (!out.write(piece.data(), count)) {
          return kOutputFault;  // the run's end reports the stream with the system's reason
        }
        left -= count;
      }
    } catch (const Util::Exception& damage) {
      problem = MemberProblem(damage);
    } catch (const std::bad_alloc&) {
      problem = "no memory for its " + std::to_string(archive.SubFileSize(i)) + " bytes";
    }
    if (!problem.empty()) {
      out << std::flush;
      err << "kelpx: " << Shown(archive.SubFileStorage(i).name) << ": " << problem << "\n";
      return kArchiveFault;
    }
  }
  out.flush();
  return out ? kSuccess : kOutputFault;
}

}  // namespace Kelpx
}  // namespace Tarn
