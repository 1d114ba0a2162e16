// The one place that turns a path into a game: registered prototypes, recognition passes and a
// cache of the factories made.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Util/BinaryStream.h"
#include "Util/Exception.h"
#include "Util/SPtr.h"
#include "papy/FileFactory.h"
#include "papy/PapyDirectory.h"

namespace Tarn {
namespace Papy {

// A file no game takes for its archive. Its text is XFileFormat's ("DAT file not recognized"),
// so it is reported as any other archive fault; a caller that words failures its own way tells
// it from a damaged archive by its type.
class XDatFileNotRecognized : public Util::XFileFormat {
 public:
  explicit XDatFileNotRecognized(const std::string& fileNameGiven)
      : XFileFormat(fileNameGiven, "DAT file not recognized") {}
};

// The registry knows no game by name: the games, their order and the default come from the
// registrations alone. The tool uses the single Instance(); a registry of its own can be made
// for other sets of prototypes.
class FileFactoryRegistry {
 public:
  FileFactoryRegistry();
  ~FileFactoryRegistry();
  FileFactoryRegistry(const FileFactoryRegistry&) = delete;
  FileFactoryRegistry& operator=(const FileFactoryRegistry&) = delete;

  // Made on the first call and destroyed at process exit, with the factories it still caches.
  static FileFactoryRegistry& Instance();

  // The prototype is neither owned nor checked.
  void Register(FileFactory* factory, bool isDefault);

  // The factory for `path`. An existing file is an archive: the first prototype that recognises
  // it, else the first default one whose header probe accepts it, else the first one that
  // accepts it; none gives XDatFileNotRecognized (path as given). Anything else
  // is a directory: the first prototype that recognises it, else the first default one. An
  // XFileOpen while the prototypes are asked about a directory hands it to the default.
  //
  // Results are cached by path text: directories, and archives named after the directory that
  // holds them, under the directory's full path; other archives under `path` as given. A cached
  // factory is returned without a look at the disk unless `writable` is asked of one made
  // without it. The reference lasts until that entry is replaced or purged: copy it at once.
  const Util::SPtr<FileFactory>& Find(const std::string& path, bool writable);
  const Util::SPtr<FileFactory>& Find(const PapyDirectory& directory, bool writable);

  // The game an archive that is open already would be found for, read through `archive` alone:
  // the prototype Find would choose for a file of its bytes, once its layout has read the whole
  // table, as Find's bound factory does (that reading's failures pass to the caller, as Find's
  // do); empty when no game takes it. For an archive that nobody else may open, such as one
  // being written. Nothing is cached.
  std::string GameOf(const Util::SPtr<Util::BinaryStream>& archive);

  // Drops the factories that only the cache still holds, then calls OnPurge on the others.
  void Purge();

 private:
  struct CacheEntry {
    Util::SPtr<FileFactory> factory;
    bool writable = false;
  };
  struct Registration {
    FileFactory* factory;
    bool isDefault;
  };

  const Util::SPtr<FileFactory>& Store(const std::string& key, const Util::SPtr<FileFactory>& bound,
                                       bool writable);

  // Ordered byte-wise: letter case counts.
  std::map<std::string, CacheEntry> cache;
  std::vector<Registration> registrations;

  static FileFactoryRegistry* instance;
  static const int cleanUpRegistered;
  static void DestroyInstance();
};

}  // namespace Papy
}  // namespace Tarn
