// The folder that subfiles are written into, and the rules every written name must pass there.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Util/Exception.h"
#include "Util/Os.h"

namespace Tarn {
namespace Extract {

// Everything a run writes goes through one OutputTree. It holds the folders it writes into
// open, from the root down, each checked as it is opened: a file is made in the folder that was
// checked, whatever is renamed or swapped for a link meanwhile.
class OutputTree {
 public:
  // `root` is the folder written into, as given ("." for kelp). Throws Util::XUsage when that
  // folder cannot be named exactly (see CheckRoot), the path-name assertion when it cannot be
  // resolved at all, and Util::XFileOpen naming the root when it cannot be opened. With
  // `createAllLevels` the root and every missing folder below it are created; without it only
  // the one folder that directly holds a file, as kelp always has.
  explicit OutputTree(const std::string& root, bool createAllLevels = false);
  // A tree that only names and checks targets, for a run that writes nothing: its root need not
  // exist, nothing is opened or made, and Write and RemoveLeftovers find no folder.
  static std::unique_ptr<OutputTree> NamesOnly(const std::string& root);
  // A tree for another thread of the same run: a record of folders of its own, and this tree's
  // root as it was opened, so that a root renamed or swapped for a link since cannot lead that
  // thread's files elsewhere.
  std::unique_ptr<OutputTree> Beside() const;

  // Makes Write keep a file that stands at a name (kelpx extract -k); trees made Beside keep
  // them too.
  void KeepExisting() { keepExisting = true; }
  ~OutputTree();
  OutputTree(const OutputTree&) = delete;
  OutputTree& operator=(const OutputTree&) = delete;

  // Throws the Util::XUsage the constructor throws for a root that cannot be named exactly (on
  // POSIX: its full path holds a backslash, which every name handed to the system would read as
  // a separator), so that a caller can check before it makes anything.
  static void CheckRoot(const std::string& root);

  // The root's full path, ending with the platform's separator.
  const std::string& Root() const { return root; }

  // The full path that `subFileName` (the archive's bytes) is written to, in the system's form
  // (see Util::Os::SystemName). Throws the refusal (Util::XUsage, naming the
  // subfile) when the name may not be written here: see IsPlainFileName, and a name whose full
  // path lies outside the root or would not resolve to itself again.
  std::string Target(const std::string& subFileName) const;
  // Whether `subFileName` passes the rules of a name and resolves to the root folder itself
  // (as "sub\.." does), which no file can be written as.
  bool NamesRoot(const std::string& subFileName) const;

  // Writes `size` bytes as the file `subFileName` names. The bytes go to a file in the same
  // folder that has no name (where the system has such files) or a temporary one, held by this
  // run alone, until it is complete: it then takes the final name in one step when nothing
  // stands there, or is moved over what stands there: a link,
  // FIFO or device standing there is replaced, never written through; a file with other hard
  // links gets a new body and the other names keep the old bytes; and on any failure the old
  // file stays as it was. A folder between the root and the file that is a link refuses the
  // subfile before anything is written. Throws Util::XFileOpen or Util::XFileWrite naming the
  // final file's full path with the system's reason (that of a folder's creation when the
  // folder could not be made), or, when every level is created, Util::XFileOpen naming the
  // folder that could not be, with the reason its creation failed.
  //
  // Given `pieceWritten`, the bytes go to the system in pieces of kWritePiece, each told as it
  // is written, so that writing a large file can be shown as it goes; every byte is told once,
  // even when a fallback writes the file again.
  //
  // After KeepExisting, a file that stands at the name is kept instead, also one that another
  // program makes while the bytes are written: Write then writes nothing there and returns
  // false. Otherwise it returns true.
  using PieceWritten = std::function<void(std::uint32_t count)>;
  static constexpr std::uint32_t kWritePiece = 1u << 20;
  bool Write(const std::string& subFileName, const char* bytes, std::uint32_t size,
             const PieceWritten& pieceWritten = nullptr);
  // Write for the `target` that Target gave for `subFileName`, which the caller has already
  // checked: resolving the name once more would cost a many-small-file run a tenth of its time.
  bool Write(const std::string& subFileName, const std::string& target, const char* bytes,
             std::uint32_t size, const PieceWritten& pieceWritten = nullptr);

  // Removes the temporary files that killed runs left in the folder `subFileName` would be
  // written into, once per folder, when that folder exists and passes the checks Write makes.
  // Only files are removed, no link, only of a name that Write makes, and only when nobody holds
  // them: a run still writing keeps its own.
  void RemoveLeftovers(const std::string& subFileName);

  // Whether `fileName` (a last component) is exactly a name Write gives its temporary files, so
  // that one left by a killed run can be told from the user's files.
  static bool IsTemporaryName(const std::string& fileName);

  // The rules of Write's temporary files, for other writers that put a file in place by a move,
  // so that their leftovers are recognised and removed as Write's are.
  //
  // A name IsTemporaryName takes, of this process and unique within it, of at most `room`
  // characters (what the folder's full path leaves below the path limit); empty when none fits.
  // `taken` asks for another number than the thread's last, when a file of that one stands in
  // the way.
  static std::string TemporaryName(std::string::size_type room, bool taken);
  // Removes from `folder` every file, not a link, whose name IsTemporaryName takes and that
  // nobody holds: a run still writing keeps its own.
  static void RemoveLeftoversIn(Util::Os::FolderHandle folder);

 private:
  // The full path `subFileName` resolves to under the root, in the system's form, before the
  // containment test; throws the refusal for a name the rules do not pass.
  std::string Resolved(const std::string& subFileName) const;
  OutputTree(const std::string& root, bool createAllLevels, bool openRoot);
  struct Sibling {};
  OutputTree(const OutputTree& run, Sibling);

  struct FolderCloser {
    void operator()(Util::Os::FolderHandle folder) const { Util::Os::CloseFolder(folder); }
  };
  using HeldFolder = std::unique_ptr<Util::Os::Folder, FolderCloser>;

  // The folder `directory` (the full path of `subFileName`'s folder), opened level by level
  // from the root, with the levels the rules allow created; null when it is missing or a file
  // stands in its way, which the file's creation then reports. `*made` tells whether a level was
  // created.
  Util::Os::FolderHandle FolderOf(const std::string& subFileName, const std::string& directory,
                                  bool create, bool* made);
  // How far one Write has told its pieces.
  struct Told {
    const PieceWritten& piece;
    std::uint32_t through;
  };
  // Write's bytes into `target` in `folder`: into an unnamed file where the system has them,
  // otherwise (and on a system that cannot name one after all) under a temporary name.
  bool WriteReplacing(Util::Os::FolderHandle folder, const std::string& target, const char* bytes,
                      std::uint32_t size, Told& told);
  bool WriteUnderTemporaryName(Util::Os::FolderHandle folder, const std::string& target,
                               const char* bytes, std::uint32_t size, Told& told);
  // Gives the file written under `temporary` its final name, over what stands there unless
  // existing files are kept.
  bool Move(Util::Os::FolderHandle folder, const std::string& temporary,
            const std::string& finalName) const;
  // The bytes into `file`, in pieces when they are told; false when the system wrote fewer.
  static bool WriteAll(Util::Os::FileHandle file, const char* bytes, std::uint32_t size,
                       Told& told);
  Util::XUsage Refusal(const std::string& subFileName) const;

  std::string root;
  bool isCurrentDirectory;
  bool createAllLevels;
  bool keepExisting = false;
  std::shared_ptr<Util::Os::Folder> rootFolder;  // shared by the trees of one run
  // Folders below the root opened so far, by full path; a bounded number, so that a run over
  // many folders keeps few descriptors open.
  std::map<std::string, HeldFolder> heldFolders;
  // Folders whose leftovers are gone, by full path and as the members spell them.
  std::set<std::string> cleanedFolders;
  std::set<std::string> cleanedSpellings;
  // The folder of the file Write is writing, kept for its room.
  std::string directoryOfWrite;
};

}  // namespace Extract
}  // namespace Tarn
