// Game recognition by registered prototypes, and the cache of the factories it makes.
#include "papy/FileFactoryRegistry.h"

#include <cstdlib>
#include <locale>

#include "Util/Exception.h"
#include "Util/FileSystem.h"
#include "Util/PathName.h"

namespace Tarn {
namespace Papy {

namespace {

// Passes of decreasing strictness: a game that recognises the archive's contents, then the
// default game if it takes the header, then any game that takes the header. So an archive of a
// known layout whose contents nobody recognises still finds the default game first. Null when no
// game takes it.
template <typename Registrations, typename Recognizes, typename Accepts>
FileFactory* Chosen(const Registrations& registrations, Recognizes recognizes, Accepts accepts) {
  for (const auto& registration : registrations) {
    if (recognizes(*registration.factory)) {
      return registration.factory;
    }
  }
  for (const auto& registration : registrations) {
    if (registration.isDefault && accepts(*registration.factory)) {
      return registration.factory;
    }
  }
  for (const auto& registration : registrations) {
    if (accepts(*registration.factory)) {
      return registration.factory;
    }
  }
  return nullptr;
}

}  // namespace

FileFactoryRegistry* FileFactoryRegistry::instance = nullptr;

// Registered during static initialisation, so the registry and everything it caches (factories,
// archives, open archive files) are released at exit whoever made the first call. The prototypes
// are not the registry's, so the order of this and of their destruction does not matter.
const int FileFactoryRegistry::cleanUpRegistered =
    std::atexit(&FileFactoryRegistry::DestroyInstance);

FileFactoryRegistry::FileFactoryRegistry() = default;

FileFactoryRegistry::~FileFactoryRegistry() = default;

FileFactoryRegistry& FileFactoryRegistry::Instance() {
  if (instance == nullptr) {
    instance = new FileFactoryRegistry;
  }
  return *instance;
}

void FileFactoryRegistry::DestroyInstance() {
  delete instance;
  instance = nullptr;
}

void FileFactoryRegistry::Register(FileFactory* factory, bool isDefault) {
  registrations.push_back(Registration{factory, isDefault});
}

const Util::SPtr<FileFactory>& FileFactoryRegistry::Find(const PapyDirectory& directory,
                                                         bool writable) {
  return Find(directory.FullPath(), writable);
}

const Util::SPtr<FileFactory>& FileFactoryRegistry::Store(const std::string& key,
                                                          const Util::SPtr<FileFactory>& bound,
                                                          bool writable) {
  CacheEntry& entry = cache[key];
  entry.factory = bound;
  entry.writable = writable;
  return entry.factory;
}

void FileFactoryRegistry::Purge() {
  bool removed = true;
  while (removed) {
    removed = false;
    for (auto entry = cache.begin(); entry != cache.end(); ++entry) {
      if (entry->second.factory.IsUnique()) {
        cache.erase(entry);
        removed = true;
        break;
      }
    }
  }
  for (auto& entry : cache) {
    entry.second.factory->OnPurge();
  }
}

std::string FileFactoryRegistry::GameOf(const Util::SPtr<Util::BinaryStream>& archive) {
  FileFactory* const chosen = Chosen(
      registrations,
      [&archive](FileFactory& factory) { return factory.RecognizesDatStream(archive); },
      [&archive](FileFactory& factory) { return factory.AcceptsDatStream(archive); });
  if (chosen == nullptr) {
    return std::string();
  }
  chosen->OpenDatStream(archive);
  return chosen->GameName();
}

const Util::SPtr<FileFactory>& FileFactoryRegistry::Find(const std::string& path, bool writable) {
  // The text exactly as given: a relative name is not looked up under its full path.
  const auto cached = cache.find(path);
  if (cached != cache.end()) {
    if (!writable || cached->second.writable) {
      return cached->second.factory;
    }
    // Asked for writing where only reading was given: made anew, and the old entry stays gone
    // even when what follows fails.
    cache.erase(cached);
  }

  if (Util::IsFile(path)) {
    FileFactory* const chosen = Chosen(
        registrations, [&path](FileFactory& factory) { return factory.RecognizesDatFile(path); },
        [&path](FileFactory& factory) { return factory.AcceptsDatFile(path); });
    if (chosen == nullptr) {
      throw XDatFileNotRecognized(path);
    }
    const Util::SPtr<FileFactory> bound = chosen->CreateForDatFile(path, writable);
    const Util::SPtr<DatFile> archive = bound->GetDatFile();
    const PapyDirectory directory = bound->GetDirectory();
    // An installation's own archive is filed under its directory, where a later search for the
    // installation finds it.
    if (archive.IsNull() || Util::CompareNoCase(archive->Path().BaseName(), directory.Name(),
                                                std::locale::classic()) == 0) {
      return Store(directory.FullPath(), bound, writable);
    }
    return Store(path, bound, writable);
  }

  // Not an existing file: the directory the path designates, which may not exist yet. Whatever
  // no game recognises is taken as an installation of the default game, usually without an
  // archive, which the driver then reports.
  const PapyDirectory directory(path);
  try {
    for (const Registration& registration : registrations) {
      if (registration.factory->RecognizesDirectory(directory)) {
        const Util::SPtr<FileFactory> bound =
            registration.factory->CreateForDirectory(directory, writable);
        return Store(directory.FullPath(), bound, writable);
      }
    }
  } catch (const Util::XFileOpen&) {
    // A game that claims the directory but whose archive cannot be opened yields to the default
    // game, whose own attempt then decides.
  }
  // The default game is taken without being asked; the first one registered as default wins.
  for (const Registration& registration : registrations) {
    if (registration.isDefault) {
      const Util::SPtr<FileFactory> bound =
          registration.factory->CreateForDirectory(directory, writable);
      return Store(directory.FullPath(), bound, writable);
    }
  }
  // Without a default game a directory that nobody recognises has no answer: the registrations
  // are wrong, which is a programming error.
  UTIL_ASSERT(false);
}

}  // namespace Papy
}  // namespace Tarn
