// extract --dry-run: each target compared with what stands at its place.
#include "kelpx/DryRun.h"

#include <locale>
#include <memory>
#include <set>
#include <string>

#include "Extract/OutputTree.h"
#include "Util/BinaryFile.h"
#include "Util/BinaryStream.h"
#include "Util/Exception.h"
#include "Util/FileSystem.h"
#include "Util/SPtr.h"
#include "kelpx/Archive.h"
#include "kelpx/Messages.h"
#include "kelpx/Status.h"
#include "papy/SubFileBlock.h"

namespace Tarn {
namespace Kelpx {

namespace {

// Whether the file `path` holds exactly `size` bytes equal to `bytes`.
bool HoldsTheSame(const std::string& path, const char* bytes, std::uint32_t size) {
  try {
    const Util::SPtr<Util::BinaryFile> file(Util::BinaryFile::OpenRead(path));
    if (file->Size() != size) {
      return false;
    }
    std::string existing(size, '\0');
    file->Read(size, &existing[0]);
    return existing.compare(0, size, bytes, size) == 0;
  } catch (const Util::Exception&) {
    return false;  // what cannot be read cannot be the same; extract would replace it
  }
}

// The first level of `target` below `root` (root itself excluded) that stands in the way of
// writing it: a file where a folder must be, or a folder where the file must be; empty if none.
std::string InTheWay(const std::string& root, const std::string& target) {
  for (const std::string& level : Util::ParentFolders(target, root.size())) {
    if (Util::Exists(level) && !Util::IsDirectory(level)) {
      return level;
    }
  }
  return Util::IsDirectory(target) ? target : std::string();
}

}  // namespace

int ListExtraction(Papy::DatFile& archive, const std::vector<std::uint32_t>& members,
                   const Options& options, std::ostream& out, std::ostream& err) {
  const std::string root = options.directory.empty() ? std::string(".") : options.directory;
  if (Util::Exists(root) && !Util::IsDirectory(root)) {
    throw Failure{kOutputFault, "kelpx: cannot extract into " + ShownPath(options.directory) +
                                    ": not a folder\n"};
  }
  std::unique_ptr<Extract::OutputTree> tree;
  try {
    // Without creating a level: the folder may be missing, and then every file is new.
    tree = Extract::OutputTree::NamesOnly(root);
  } catch (const Util::Exception& failure) {
    throw Failure{kOutputFault, "kelpx: " + OneLine(failure) + "\n"};
  }
  CheckMemberSizes(archive);

  // A name written earlier in the run stands there by the time a later member of that name
  // comes: it is replaced. Names differing only in letter case are one file, as extract takes
  // them.
  std::set<std::string> planned;
  Papy::SubFileBlock block;
  int status = kSuccess;
  for (const std::uint32_t i : members) {
    const std::string name = archive.SubFileStorage(i).name;
    std::string message;
    int failure = kSuccess;
    try {
      const std::string target = tree->Target(name);
      const std::string key = Util::ToLower(target, std::locale::classic());
      const bool earlier = planned.count(key) != 0;
      if (options.keep && !earlier && Util::Exists(target)) {
        continue;
      }
      const std::uint32_t size = ReadMember(name, archive.SubFileSize(i), [&] {
        const Util::SPtr<Util::BinaryStream> member = archive.OpenSubFile(i);
        const std::uint32_t read = member->Size();
        member->Read(read, block.Room(read));
        return read;
      });
      const std::string blocker = earlier ? std::string() : InTheWay(tree->Root(), target);
      if (!blocker.empty()) {
        throw Failure{kOutputFault,
                      "cannot create " + Shown(name) + ": " + ShownPath(blocker) +
                          (Util::IsDirectory(blocker) ? " is a folder" : " is a file")};
      }
      const char* kind = earlier                                     ? "replace"
                         : !Util::Exists(target)                     ? "new"
                         : HoldsTheSame(target, block.Bytes(), size) ? "same"
                                                                     : "replace";
      planned.insert(key);
      out << kind << std::string(8 - std::char_traits<char>::length(kind), ' ') << Shown(name)
          << "\n";
    } catch (const Failure& memberFailure) {
      failure = memberFailure.status;
      message = memberFailure.message;
    } catch (const Util::XUsage&) {
      failure = kArchiveFault;
      message = RefusedName(name);
    }
    if (failure != kSuccess) {
      out << std::flush;
      err << "kelpx: " << message << "\n";
      status = status > failure ? status : failure;
      if (!options.keepGoing) {
        return status;
      }
    }
  }
  return status;
}

}  // namespace Kelpx
}  // namespace Tarn
