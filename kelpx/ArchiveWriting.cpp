// create, update and remove: what the new archive holds, member by member, and how it replaces
// the old one.
#include "kelpx/ArchiveWriting.h"

#include <locale>
#include <map>
#include <memory>
#include <optional>

#include "Extract/ArchiveInput.h"
#include "Extract/ReplacementFile.h"
#include "Util/BinaryFile.h"
#include "Util/Exception.h"
#include "Util/FileSystem.h"
#include "Util/Os.h"
#include "Util/PathName.h"
#include "Util/SPtr.h"
#include "kelpx/Archive.h"
#include "kelpx/MemberCompression.h"
#include "kelpx/MemberPattern.h"
#include "kelpx/Messages.h"
#include "kelpx/OwnFiles.h"
#include "kelpx/SourceTree.h"
#include "kelpx/Status.h"
#include "papy/DatWriter.h"
#include "papy/FileFactoryRegistry.h"
#include "papy/ICR2DatWriter.h"
#include "papy/N4DatWriter.h"
#include "papy/UncompressedSubFile.h"

namespace Tarn {
namespace Kelpx {

namespace {

// Bytes that are copied, not compressed, go through a buffer of this size: an old member or a
// stored file costs no block of its own size.
constexpr std::uint32_t kCopyPiece = 1u << 20;
// The most bytes an archive may hold for kelp and kelpx to read every member of it.
constexpr std::uint64_t kReadableLength = std::uint64_t{1} << 31;

// The header of a DCL stream: the literal mode, then the dictionary's code (4, 5 or 6 for 1024,
// 2048 and 4096 bytes).
constexpr std::uint32_t kStreamHeaderSize = 2;
constexpr std::uint8_t kLiteralsBinary = 0;
constexpr std::uint8_t kLiteralsAscii = 1;
constexpr std::uint8_t kSmallestDictionaryCode = 4;
constexpr std::uint8_t kLargestDictionaryCode = 6;

Papy::ImplodeLevel LevelOf(const std::string& level) {
  return level == "fast"   ? Papy::ImplodeLevel::kFast
         : level == "best" ? Papy::ImplodeLevel::kBest
                           : Papy::ImplodeLevel::kDefault;
}

// Where a member of the new archive comes from.
struct PlannedMember {
  enum class Source { kOld, kStoredFile, kCompressedFile };
  Source source = Source::kOld;
  std::uint32_t oldIndex = 0;  // kOld: the member of the old archive, copied as it is stored
  std::size_t file = 0;        // otherwise: the index in Plan::files
  std::size_t task = 0;        // kCompressedFile: the index in Plan::tasks
};

struct Plan {
  std::vector<std::string> names;  // the new table's, in order
  std::vector<PlannedMember> members;
  std::vector<SourceFile> files;
  std::vector<std::string> taskNames;
  std::vector<CompressionTask> tasks;
  std::uint32_t replaced = 0;
  std::uint32_t added = 0;
  std::uint32_t removed = 0;

  void AddOld(const std::string& name, std::uint32_t index) {
    names.push_back(name);
    PlannedMember member;
    member.oldIndex = index;
    members.push_back(member);
  }
  void AddFile(const std::string& name, const SourceFile& file, bool compress,
               const Papy::ImplodeOptions& options) {
    names.push_back(name);
    PlannedMember member;
    member.file = files.size();
    files.push_back(file);
    if (compress) {
      member.source = PlannedMember::Source::kCompressedFile;
      member.task = tasks.size();
      taskNames.push_back(name);
      tasks.push_back(CompressionTask{file.path, options});
    } else {
      member.source = PlannedMember::Source::kStoredFile;
    }
    members.push_back(member);
  }
};

// How the commands name what they read and write in messages.
struct Names {
  std::string archive;  // as the user gave it, or the archive's full path
  std::string directory;

  std::string Source(const std::string& name) const {
    return directory +
           (directory.empty() || directory.back() == Util::Os::kSeparator
                ? std::string()
                : std::string(1, Util::Os::kSeparator)) +
           Kelpx::Shown(name);
  }
};

std::string ShownFolder(const std::string& directory) {
  std::string shown = Kelpx::ShownPath(directory);
  while (shown.size() > 1 && shown.back() == Util::Os::kSeparator) {
    shown.pop_back();
  }
  return shown;
}

Failure LimitFailure(const Papy::XArchiveLimit& limit, const std::string& shownArchive) {
  return Failure{
      kArchiveFault,
      "kelpx: " + (limit.SubFileName().empty() ? shownArchive : Kelpx::Shown(limit.SubFileName())) +
          ": " + limit.Limit() + "\n"};
}

Failure ReadFailure(const std::string& shownSource, const Util::FileError& failure) {
  const std::string reason = SystemReason(failure);
  return Failure{kOutputFault, "kelpx: cannot read " + shownSource +
                                   (reason.empty() ? ": it changed while it was read" : reason) +
                                   "\n"};
}

Failure WriteFailure(const std::string& shownArchive, const Util::Exception& failure) {
  return Failure{kOutputFault,
                 "kelpx: cannot write " + shownArchive + SystemReason(failure) + "\n"};
}

Failure MemberFailure(const std::string& name, const Util::Exception& failure) {
  return Failure{kArchiveFault,
                 "kelpx: " + Kelpx::Shown(name) + ": " + MemberProblem(failure) + "\n"};
}

std::unique_ptr<Papy::DatWriter> MakeWriter(bool n4, const std::vector<std::string>& names,
                                            const std::string& shownArchive) {
  try {
    if (n4) {
      return std::make_unique<Papy::N4DatWriter>(names);
    }
    return std::make_unique<Papy::ICR2DatWriter>(names);
  } catch (const Papy::XArchiveLimit& limit) {
    throw LimitFailure(limit, shownArchive);
  }
}

// The members the patterns select among `names`; a pattern that selects none is a usage error.
std::vector<std::uint32_t> Selected(const std::vector<std::string>& names,
                                    const std::vector<std::string>& patterns) {
  std::vector<std::string> unmatched;
  std::vector<std::uint32_t> selected = SelectMembers(names, patterns, unmatched);
  if (!unmatched.empty()) {
    std::string message;
    for (const std::string& pattern : unmatched) {
      message += "kelpx: no file matches '" + Kelpx::ShownPath(pattern) + "'\n";
    }
    throw Failure{kUsageError, message};
  }
  return selected;
}

// The files of `tree` the patterns select, their names checked as the tools check them.
std::vector<SourceFile> SelectedFiles(const SourceTree& tree,
                                      const std::vector<std::string>& patterns) {
  std::vector<std::string> names;
  for (const SourceFile& file : tree.files) {
    names.push_back(file.name);
  }
  std::vector<SourceFile> files;
  for (const std::uint32_t i : Selected(names, patterns)) {
    files.push_back(tree.files[i]);
  }
  CheckSourceNames(files);
  return files;
}

// The old archive's stored bytes, copied without a look inside.
class OldMembers {
 public:
  explicit OldMembers(Papy::DatFile* archiveGiven)
      : archive(archiveGiven),
        file(archive == nullptr ? nullptr
                                : Util::BinaryFile::OpenRead(archive->Path().FullPath())) {}

  Papy::UncompressedSubFile Raw(std::uint32_t index) const {
    const Papy::DatFile::Storage storage = archive->SubFileStorage(index);
    return Papy::UncompressedSubFile(file, storage.name, storage.offset, storage.storedSize);
  }

  Papy::DatFile* archive;
  Util::SPtr<Util::BinaryStream> file;
};

// Writes the whole archive the plan describes into `temporary` and returns its length. Every
// file is read as `own` opens it, so that none of the archive's own files is read as a member.
std::uint64_t WriteArchive(const Plan& plan, Papy::DatWriter& writer,
                           Extract::ReplacementFile& temporary, const OldMembers& old,
                           const OwnFiles& own, unsigned jobs, bool verbose, const Names& shown,
                           std::ostream& out) {
  MemberCompression compression(plan.taskNames, plan.tasks, own, jobs);
  std::vector<char> piece(kCopyPiece);
  const auto writing = [&shown](auto step) {
    try {
      step();
    } catch (const Papy::XArchiveLimit& limit) {
      throw LimitFailure(limit, shown.archive);
    } catch (const Util::FileError& failure) {
      throw WriteFailure(shown.archive, failure);
    }
  };
  // The readers seek with the platform's signed 32-bit call: no member's bytes can be read from
  // 2 GiB on, so an archive written past that would not come back.
  const auto begin = [&](const std::string& name, bool compressed, std::uint32_t size,
                         std::uint32_t storedSize) {
    if (writer.Length() + storedSize > kReadableLength) {
      throw LimitFailure(
          Papy::XArchiveLimit(name, "the archive would pass 2 GiB, beyond what kelp reads back"),
          shown.archive);
    }
    writing([&] { writer.Begin(compressed, size, storedSize); });
  };
  writing([&] { writer.Start(temporary.File()); });
  for (std::size_t k = 0; k < plan.members.size(); ++k) {
    const PlannedMember& member = plan.members[k];
    const std::string& name = plan.names[k];
    if (member.source == PlannedMember::Source::kOld) {
      const Papy::DatFile::Storage storage = old.archive->SubFileStorage(member.oldIndex);
      Papy::UncompressedSubFile raw = old.Raw(member.oldIndex);
      begin(name, storage.compressed, old.archive->SubFileSize(member.oldIndex),
            storage.storedSize);
      for (std::uint32_t left = storage.storedSize; left > 0;) {
        const std::uint32_t count = left < kCopyPiece ? left : kCopyPiece;
        try {
          raw.Read(count, piece.data());
        } catch (const Util::Exception& failure) {
          throw MemberFailure(storage.name, failure);
        }
        writing([&] { writer.Append(piece.data(), count); });
        left -= count;
      }
      continue;
    }
    const std::string shownSource = shown.Source(plan.files[member.file].name);
    if (member.source == PlannedMember::Source::kCompressedFile) {
      CompressedMember compressed;
      try {
        compressed = compression.Take(member.task);
      } catch (const Papy::XArchiveLimit& limit) {
        throw LimitFailure(limit, shown.archive);
      } catch (const Util::FileError& failure) {
        throw ReadFailure(shownSource, failure);
      } catch (const std::bad_alloc&) {
        throw Failure{kOutputFault, "kelpx: " + shownSource + ": no memory to compress it\n"};
      }
      begin(name, compressed.compressed, compressed.size,
            static_cast<std::uint32_t>(compressed.bytes.size()));
      writing([&] {
        writer.Append(compressed.bytes.data(), static_cast<std::uint32_t>(compressed.bytes.size()));
      });
    } else {
      Util::SPtr<Util::BinaryFile> file;
      std::uint64_t length = 0;
      try {
        file = own.OpenSource(plan.files[member.file].path);
        length = file->LongSize();
      } catch (const Util::FileError& failure) {
        throw ReadFailure(shownSource, failure);
      }
      if (length > 0xFFFFFFFFu) {
        throw LimitFailure(Papy::XArchiveLimit(name, "a member must hold less than 4 GiB"),
                           shown.archive);
      }
      const auto size = static_cast<std::uint32_t>(length);
      begin(name, false, size, size);
      for (std::uint32_t left = size; left > 0;) {
        const std::uint32_t count = left < kCopyPiece ? left : kCopyPiece;
        try {
          file->Read(count, piece.data());
        } catch (const Util::FileError& failure) {
          throw ReadFailure(shownSource, failure);
        }
        writing([&] { writer.Append(piece.data(), count); });
        left -= count;
      }
    }
    if (verbose) {
      out << Kelpx::Shown(name) << "\n";
    }
  }
  writing([&] { writer.Finish(); });
  return writer.Length();
}

std::uint64_t LengthOf(const std::string& path) {
  try {
    const Util::SPtr<Util::BinaryFile> file(Util::BinaryFile::OpenRead(path));
    return file->LongSize();
  } catch (const Util::FileError&) {
    return 0;
  }
}

// The game the registry takes the new archive for, empty when none. Read through the writer's
// own handle: the file is held until it stands in place, and nobody, this process included, can
// open it by its name meanwhile.
std::string GameOf(Extract::ReplacementFile& temporary) {
  try {
    return Papy::FileFactoryRegistry::Instance().GameOf(temporary.Stream());
  } catch (const Util::Exception&) {
    return std::string();
  }
}

// The state of the file at `path`, when it can be read.
std::optional<Util::Os::FileStamp> StampOf(const std::string& path) {
  Util::Os::FileStamp stamp;
  return Util::StampAt(path, &stamp) ? std::optional<Util::Os::FileStamp>(stamp) : std::nullopt;
}

Failure ChangedFailure(const std::string& shownArchive) {
  return Failure{kOutputFault, "kelpx: cannot replace " + shownArchive +
                                   ": it changed while the new archive was made from it\n"};
}

// Moves the new archive in place. A backup is a copy of the old archive made first, under a
// temporary name of its own: the archive's name holds a whole archive at every moment, and a
// target that cannot be replaced (held open by the game) refuses the same way with or without
// one. Given `unchanged`, the archive is replaced only while it is still the file the new one was
// made from, and so is the backup: another program may have put another archive at the name,
// or written into this one, meanwhile, and a move would lose that change, or keep bytes read
// half before and half after it.
void Commit(Extract::ReplacementFile& temporary, const std::string& archivePath, bool backup,
            const std::string& shownArchive, const Util::Os::FileStamp* unchanged = nullptr) {
  const auto same = [&] {
    if (unchanged == nullptr) {
      return true;
    }
    const std::optional<Util::Os::FileStamp> now = StampOf(archivePath);
    return now && *now == *unchanged;
  };
  if (backup) {
    const std::string backupPath = archivePath + ".bak";
    const std::string shownBackup = Kelpx::ShownPath(backupPath);
    try {
      Extract::ReplacementFile copy(backupPath);
      // Before and after the copy, so that the backup holds the very bytes the new archive was
      // made from, and an older backup stays when it cannot.
      if (!same()) {
        throw ChangedFailure(shownArchive);
      }
      const Util::SPtr<Util::BinaryFile> old(Util::BinaryFile::OpenRead(archivePath));
      std::vector<char> piece(kCopyPiece);
      for (std::uint64_t left = old->LongSize(); left > 0;) {
        const std::uint32_t count =
            left < kCopyPiece ? static_cast<std::uint32_t>(left) : kCopyPiece;
        old->Read(count, piece.data());
        copy.File().Write(count, piece.data());
        left -= count;
      }
      if (!same()) {
        throw ChangedFailure(shownArchive);
      }
      copy.Commit();
    } catch (const Util::FileError& failure) {
      throw Failure{kOutputFault, "kelpx: cannot keep the old archive as " + shownBackup +
                                      SystemReason(failure) + "\n"};
    }
  }
  try {
    temporary.Commit(unchanged);
  } catch (const Util::FileError& failure) {
    if (unchanged != nullptr && failure.ErrorCode() == Util::Os::kErrorFileChanged) {
      throw ChangedFailure(shownArchive);
    }
    throw Failure{kOutputFault,
                  "kelpx: cannot replace " + shownArchive + SystemReason(failure) + "\n"};
  }
}

std::string Summary(std::uint32_t written, const Plan& plan, std::uint64_t before,
                    std::uint64_t after) {
  return std::to_string(written) + " written, " + std::to_string(plan.replaced) + " replaced, " +
         std::to_string(plan.added) + " added, " + std::to_string(plan.removed) + " removed, " +
         std::to_string(before) + (before == 1 ? " byte" : " bytes") + " before, " +
         std::to_string(after) + " after\n";
}

// The new archive's file, beside the old one, known to `own` from then on: a link to its name
// made meanwhile would otherwise read it, half written, as a member of itself.
std::unique_ptr<Extract::ReplacementFile> MakeTemporary(const std::string& archivePath,
                                                        const std::string& shownArchive,
                                                        OwnFiles& own) {
  std::unique_ptr<Extract::ReplacementFile> temporary;
  try {
    temporary = std::make_unique<Extract::ReplacementFile>(archivePath);
  } catch (const Util::FileError& failure) {
    throw WriteFailure(shownArchive, failure);
  }
  if (temporary->Made()) {
    own.Add(*temporary->Made());
  }
  return temporary;
}

// Whether member `index` holds exactly the bytes of `file`. Reads both in pieces; a compressed
// member is expanded once, as its stream is opened.
bool SameBytes(Papy::DatFile& archive, std::uint32_t index, const SourceFile& file,
               const OwnFiles& own, const std::string& shownSource, std::vector<char>& ours,
               std::vector<char>& theirs) {
  Util::SPtr<Util::BinaryFile> source;
  std::uint64_t length = 0;
  try {
    source = own.OpenSource(file.path);
    length = source->LongSize();
  } catch (const Util::FileError& failure) {
    throw ReadFailure(shownSource, failure);
  }
  const std::uint32_t size = archive.SubFileSize(index);
  if (length != size) {
    return false;
  }
  const std::string name = archive.SubFileStorage(index).name;
  Util::SPtr<Util::BinaryStream> member;
  try {
    member = archive.OpenSubFile(index);
  } catch (const Util::Exception& failure) {
    throw MemberFailure(name, failure);
  }
  ours.resize(kCopyPiece);
  theirs.resize(kCopyPiece);
  for (std::uint32_t left = size; left > 0;) {
    const std::uint32_t count = left < kCopyPiece ? left : kCopyPiece;
    try {
      member->Read(count, ours.data());
    } catch (const Util::Exception& failure) {
      throw MemberFailure(name, failure);
    }
    try {
      source->Read(count, theirs.data());
    } catch (const Util::FileError& failure) {
      throw ReadFailure(shownSource, failure);
    }
    if (std::char_traits<char>::compare(ours.data(), theirs.data(), count) != 0) {
      return false;
    }
    left -= count;
  }
  return true;
}

// The literal mode and dictionary of a compressed member's old stream, from its header.
Papy::ImplodeOptions OldStreamOptions(Papy::DatFile& archive, std::uint32_t index,
                                      Papy::ImplodeLevel level) {
  // A handle of its own, closed again at once: the old archive must be closed when it is
  // replaced.
  const OldMembers old(&archive);
  const Papy::DatFile::Storage storage = archive.SubFileStorage(index);
  unsigned char header[kStreamHeaderSize] = {0xFF, 0xFF};
  try {
    if (storage.storedSize >= kStreamHeaderSize) {
      old.Raw(index).Read(kStreamHeaderSize, header);
    }
  } catch (const Util::Exception& failure) {
    throw MemberFailure(storage.name, failure);
  }
  if ((header[0] != kLiteralsBinary && header[0] != kLiteralsAscii) ||
      header[1] < kSmallestDictionaryCode || header[1] > kLargestDictionaryCode) {
    throw Failure{kArchiveFault, "kelpx: " + Kelpx::Shown(storage.name) +
                                     ": its compressed data are damaged: no stream header\n"};
  }
  Papy::ImplodeOptions options;
  options.literals =
      header[0] == kLiteralsAscii ? Papy::ImplodeLiterals::kAscii : Papy::ImplodeLiterals::kBinary;
  options.dictionarySize = 64u << header[1];
  options.level = level;
  return options;
}

// The archive that update and remove change, and what they need of it once it is closed.
struct OldArchive {
  std::unique_ptr<OpenedArchive> opened;
  std::string path;
  std::string game;
  bool n4 = false;
  std::optional<Util::Os::FileStamp> stamp;  // as it was when it was opened
};

OldArchive OpenOld(const std::string& given) {
  OldArchive old;
  // Taken before the archive is read where the file is known beforehand: another archive put at
  // its name between the reading and a later stamp would pass for the one read.
  const std::string named = Util::PathName(Extract::WithoutTrailingSeparators(given)).FullPath();
  const std::optional<Util::Os::FileStamp> before =
      Util::IsFile(named) ? StampOf(named) : std::nullopt;
  old.opened = std::make_unique<OpenedArchive>(OpenArchive(given));
  old.path = old.opened->archive->Path().FullPath();
  old.game = old.opened->game;
  old.n4 = old.opened->layout == "N4";
  old.stamp = before && old.path == named ? before : StampOf(old.path);
  CheckMemberSizes(*old.opened->archive);
  return old;
}

// Writes the plan over the old archive: closes the old one first (Windows moves nothing over a
// file that is open without delete sharing, and the registry keeps one open), makes sure the new
// one is taken for the same game, and moves it in place.
std::uint64_t Rewrite(const Plan& plan, OldArchive& old, OwnFiles& own, const Options& options,
                      const Names& shown, std::ostream& out) {
  const std::unique_ptr<Papy::DatWriter> writer = MakeWriter(old.n4, plan.names, shown.archive);
  const std::unique_ptr<Extract::ReplacementFile> temporary =
      MakeTemporary(old.path, shown.archive, own);
  std::uint64_t after = 0;
  {
    const OldMembers members(old.opened->archive.Get());
    after = WriteArchive(plan, *writer, *temporary, members, own, options.jobs, options.verbose,
                         shown, out);
  }
  old.opened.reset();
  Papy::FileFactoryRegistry::Instance().Purge();
  const std::string game = GameOf(*temporary);
  if (game != old.game) {
    throw Failure{kArchiveFault,
                  "kelpx: " + shown.archive + ": refused: the new archive would be " +
                      (game.empty() ? std::string("recognised as no game") : "taken for " + game) +
                      ", not " + old.game + "\n"};
  }
  // An archive that could not be stamped as it was opened was being replaced at that moment.
  if (!old.stamp) {
    throw ChangedFailure(shown.archive);
  }
  Commit(*temporary, old.path, options.writing.backup, shown.archive, &*old.stamp);
  return after;
}

}  // namespace

int CreateArchive(const Options& options, std::ostream& out, std::ostream& err) {
  const WritingOptions& writing = options.writing;
  const bool n4 = writing.layout == "n4";
  if (!n4 && writing.method == "dcl") {
    throw Failure{kUsageError,
                  "kelpx: an ICR2 archive holds stored members only; --method dcl needs "
                  "--layout n4\n"};
  }
  const bool compress = n4 && writing.method != "stored";
  Names shown{Kelpx::ShownPath(options.path), ShownFolder(writing.directory)};
  const std::string archivePath = Util::PathName(options.path).FullPath();
  if (Util::IsDirectory(archivePath)) {
    throw Failure{kOutputFault, "kelpx: cannot write " + shown.archive + ": it is a folder\n"};
  }
  if (Util::Exists(archivePath) && !writing.force) {
    throw Failure{kUsageError, "kelpx: " + shown.archive + " exists; --force replaces it\n"};
  }

  // The archive an overwrite replaces, whatever name reaches it in the tree.
  OwnFiles own;
  own.AddFileAt(archivePath);
  const SourceTree tree = ListSourceTree(writing.directory, own);
  std::vector<SourceFile> files = SelectedFiles(tree, options.patterns);
  SortForArchive(files);
  Papy::ImplodeOptions implode;
  implode.literals =
      writing.literals == "ascii" ? Papy::ImplodeLiterals::kAscii : Papy::ImplodeLiterals::kBinary;
  implode.dictionarySize = writing.dictionary;
  implode.level = LevelOf(writing.level);
  Plan plan;
  for (const SourceFile& file : files) {
    plan.AddFile(file.name, file, compress, implode);
  }
  plan.added = static_cast<std::uint32_t>(files.size());
  const std::unique_ptr<Papy::DatWriter> writer = MakeWriter(n4, plan.names, shown.archive);
  if (!options.quiet) {
    const std::vector<std::string> folders = FoldersWithoutFiles(
        files, options.patterns.empty() ? tree.folders : std::vector<std::string>());
    for (const std::string& folder : folders) {
      err << "kelpx: note: folder " << Kelpx::Shown(folder)
          << " holds no file of its own: kelp does not make it\n";
    }
  }

  const std::uint64_t before = Util::Exists(archivePath) ? LengthOf(archivePath) : 0;
  const std::unique_ptr<Extract::ReplacementFile> temporary =
      MakeTemporary(archivePath, shown.archive, own);
  const std::uint64_t after = WriteArchive(plan, *writer, *temporary, OldMembers(nullptr), own,
                                           options.jobs, options.verbose, shown, out);
  Commit(*temporary, archivePath, false, shown.archive);
  if (!options.quiet) {
    out << Summary(writer->SubFileCount(), plan, before, after);
  }
  return kSuccess;
}

int UpdateArchive(const Options& options, std::ostream& out, std::ostream& /*err*/) {
  const WritingOptions& writing = options.writing;
  OldArchive old = OpenOld(options.path);
  Papy::DatFile& archive = *old.opened->archive;
  Names shown{Kelpx::ShownPath(old.path), ShownFolder(writing.directory)};
  const std::uint64_t before = LengthOf(old.path);

  OwnFiles own;
  own.AddFileAt(old.path);
  own.AddFileAt(old.path + ".bak");
  const SourceTree tree = ListSourceTree(writing.directory, own);
  std::vector<SourceFile> files = SelectedFiles(tree, options.patterns);
  std::map<std::string, std::size_t> byKey;
  for (std::size_t k = 0; k < files.size(); ++k) {
    byKey[NameKey(files[k].name)] = k;
  }

  const Papy::ImplodeLevel level = LevelOf(writing.level);
  std::vector<char> used(files.size(), 0);
  // The comparisons' pieces, taken once: a fresh megabyte per member costs more than the member.
  std::vector<char> ours;
  std::vector<char> theirs;
  Plan plan;
  for (std::uint32_t i = 0; i < archive.SubFileCount(); ++i) {
    const Papy::DatFile::Storage storage = archive.SubFileStorage(i);
    const auto found = byKey.find(NameKey(storage.name));
    if (found == byKey.end()) {
      plan.AddOld(storage.name, i);
      continue;
    }
    const SourceFile& file = files[found->second];
    used[found->second] = 1;
    if (SameBytes(archive, i, file, own, shown.Source(file.name), ours, theirs)) {
      plan.AddOld(storage.name, i);
      continue;
    }
    const bool compress = old.n4 && storage.compressed;
    plan.AddFile(storage.name, file, compress,
                 compress ? OldStreamOptions(archive, i, level) : Papy::ImplodeOptions());
    ++plan.replaced;
  }
  if (writing.add) {
    std::vector<SourceFile> added;
    for (std::size_t k = 0; k < files.size(); ++k) {
      if (used[k] == 0) {
        added.push_back(files[k]);
      }
    }
    SortForArchive(added);
    Papy::ImplodeOptions implode;
    implode.level = level;
    for (const SourceFile& file : added) {
      plan.AddFile(file.name, file, old.n4, implode);
      ++plan.added;
    }
  }
  if (plan.added > 0) {
    CheckNoFolderIsAFile(plan.names);
  }
  if (plan.replaced == 0 && plan.added == 0) {
    if (!options.quiet) {
      out << "nothing changed, nothing written: " << archive.SubFileCount() << " members, "
          << before << " bytes\n";
    }
    return kSuccess;
  }
  const std::uint64_t after = Rewrite(plan, old, own, options, shown, out);
  if (!options.quiet) {
    out << Summary(static_cast<std::uint32_t>(plan.names.size()), plan, before, after);
  }
  return kSuccess;
}

int RemoveMembers(const Options& options, std::ostream& out, std::ostream& /*err*/) {
  OldArchive old = OpenOld(options.path);
  Papy::DatFile& archive = *old.opened->archive;
  Names shown{Kelpx::ShownPath(old.path), std::string()};
  const std::uint64_t before = LengthOf(old.path);
  const std::vector<std::uint32_t> selected = SelectedMembers(archive, options.patterns);
  std::vector<char> dropped(archive.SubFileCount(), 0);
  for (const std::uint32_t i : selected) {
    dropped[i] = 1;
  }
  Plan plan;
  std::vector<std::string> removedNames;
  for (std::uint32_t i = 0; i < archive.SubFileCount(); ++i) {
    const std::string name = archive.SubFileStorage(i).name;
    if (dropped[i] != 0) {
      removedNames.push_back(name);
      ++plan.removed;
    } else {
      plan.AddOld(name, i);
    }
  }
  OwnFiles none;  // nothing is read from files
  const std::uint64_t after = Rewrite(plan, old, none, options, shown, out);
  if (options.verbose) {
    for (const std::string& name : removedNames) {
      out << Kelpx::Shown(name) << "\n";
    }
  }
  if (!options.quiet) {
    out << Summary(static_cast<std::uint32_t>(plan.names.size()), plan, before, after);
  }
  return kSuccess;
}

}  // namespace Kelpx
}  // namespace Tarn
