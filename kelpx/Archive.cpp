// Finding the archive and selecting its members.
#include "kelpx/Archive.h"

#include <algorithm>
#include <iterator>

#include "Extract/ArchiveInput.h"
#include "Util/Exception.h"
#include "kelpx/MemberPattern.h"
#include "kelpx/Messages.h"
#include "kelpx/Status.h"
#include "papy/FileFactoryRegistry.h"

namespace Tarn {
namespace Kelpx {

namespace {

// Leads a command from a path to an opened archive, and from patterns to the indexes of its
// members. OpenArchive and CheckMemberSizes catch the library's exceptions and pass them through
// ArchiveFailure, which picks the wording by the exception's type, so that callers get a Failure
// with its exit status and finished text. SelectedMembers throws the same type for patterns
// without a match.
Failure ArchiveFailure(const std::string& message) {
  return Failure{kArchiveFault, "kelpx: " + message + "\n"};
}

}  // namespace

// The first cast that succeeds decides the wording, so a type derived from another one tested here
// must come before it.
Failure ArchiveFailure(const Util::Exception& failure) {
  if (const auto* unknown = dynamic_cast<const Papy::XDatFileNotRecognized*>(&failure)) {
    return ArchiveFailure(ShownPath(unknown->FileName()) + ": not an archive of a known game");
  }
  if (const auto* format = dynamic_cast<const Util::XFileFormat*>(&failure)) {
    return ArchiveFailure(ShownPath(format->FileName()) +
                          ": damaged archive: " + format->Message());
  }
  if (const auto* open = dynamic_cast<const Util::XFileOpen*>(&failure)) {
    return ArchiveFailure("cannot open " + ShownPath(open->FileName()) + SystemReason(failure));
  }
  if (const auto* file = dynamic_cast<const Util::FileError*>(&failure)) {
    // Code 0 means the system reported no error: the read ran out of bytes, which is blamed on the
    // archive and not on the disk.
    if (file->ErrorCode() == 0) {
      return ArchiveFailure(ShownPath(file->FileName()) +
                            ": damaged archive: it ends inside its table");
    }
    return ArchiveFailure("cannot read " + ShownPath(file->FileName()) + SystemReason(failure));
  }
  return ArchiveFailure(OneLine(failure));
}

void CheckMemberSizes(Papy::DatFile& archive) {
  try {
    Extract::CheckDeclaredSizes(archive, archive.SubFileCount());
  } catch (const Util::Exception& failure) {
    throw ArchiveFailure(failure);
  }
}

OpenedArchive OpenArchive(const std::string& path) {
  OpenedArchive opened;
  try {
    opened.factory =
        Papy::FileFactoryRegistry::Instance().Find(Extract::WithoutTrailingSeparators(path), false);
  } catch (const Util::Exception& failure) {
    throw ArchiveFailure(failure);
  }
  opened.archive = opened.factory->GetDatFile();
  // A factory may be found and still hold no archive, so this comes before the layout is asked of
  // it.
  if (opened.archive.IsNull()) {
    throw ArchiveFailure(ShownPath(path) + ": no game archive found");
  }
  opened.game = opened.factory->GameName();
  opened.layout = opened.archive->Layout();
  return opened;
}

std::vector<std::uint32_t> SelectedMembers(const Papy::DatFile& archive,
                                           const std::vector<std::string>& patterns,
                                           const std::vector<std::string>& excludes) {
  std::vector<std::string> names;
  names.reserve(archive.SubFileCount());
  for (std::uint32_t i = 0; i < archive.SubFileCount(); ++i) {
    // No name is skipped, so a position in this list is also the member's index in the archive.
    names.push_back(archive.SubFileStorage(i).name);
  }
  std::vector<std::string> unmatched;
  std::vector<std::uint32_t> selected = SelectMembers(names, patterns, unmatched);
  if (!unmatched.empty()) {
    std::string message;
    for (const std::string& pattern : unmatched) {
      message += "kelpx: no member matches '" + ShownPath(pattern) + "'\n";
    }
    throw Failure{kUsageError, message};
  }
  if (!excludes.empty()) {
    std::vector<std::string> unused;
    const std::vector<std::uint32_t> excluded = SelectMembers(names, excludes, unused);
    std::vector<std::uint32_t> kept;
    // Needs both lists in ascending order and keeps that order: 0, 2, 5 without 2, 3 leaves 0, 5.
    std::set_difference(selected.begin(), selected.end(), excluded.begin(), excluded.end(),
                        std::back_inserter(kept));
    selected.swap(kept);
  }
  return selected;
}

}  // namespace Kelpx
}  // namespace Tarn
