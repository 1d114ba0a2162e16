// The archive a path leads to, found as kelp finds it, and the members the patterns select.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "Util/Exception.h"
#include "Util/SPtr.h"
#include "kelpx/Messages.h"
#include "kelpx/Status.h"
#include "papy/DatFile.h"
#include "papy/FileFactory.h"

namespace Tarn {
namespace Kelpx {

struct OpenedArchive {
  Util::SPtr<Papy::FileFactory> factory;
  Util::SPtr<Papy::DatFile> archive;
  std::string game;    // the factory's game name
  std::string layout;  // "ICR2" or "N4"
};

// The game's archive for `path`, through the factory registry. A path that leads to no archive,
// an archive no game recognises or one that breaks its layout's rules throws Failure with
// kArchiveFault and a message naming it.
OpenedArchive OpenArchive(const std::string& path);

// The failure that ends a command on an archive the registry or a check refused: a Failure with
// kArchiveFault and one line naming the file in the user's words.
Failure ArchiveFailure(const Util::Exception& failure);

// Refuses, as ArchiveFailure does, an archive whose members declare more bytes than its length
// could expand to: every command checks this before it decodes a member, which could otherwise
// take minutes or fill the disk.
void CheckMemberSizes(Papy::DatFile& archive);

// Runs `read`, which reads the member `name` of `size` bytes, and returns what it returns: a
// damaged member or one too large for memory throws Failure with kArchiveFault naming it.
template <typename Read>
decltype(auto) ReadMember(const std::string& name, std::uint32_t size, Read read) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    throw Failure{kArchiveFault,
                  Shown(name) + ": no memory for its " + std::to_string(size) + " bytes"};
  } catch (const Util::Exception& damage) {
    throw Failure{kArchiveFault, Shown(name) + ": " + MemberProblem(damage)};
  }
}

// The members the patterns select, in table order, but those an exclusion selects; a pattern
// that selects nothing (before the exclusions) throws Failure with kUsageError naming every such
// pattern. An exclusion that selects nothing is no error.
std::vector<std::uint32_t> SelectedMembers(const Papy::DatFile& archive,
                                           const std::vector<std::string>& patterns,
                                           const std::vector<std::string>& excludes = {});

}  // namespace Kelpx
}  // namespace Tarn
