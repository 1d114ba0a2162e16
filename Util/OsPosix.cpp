// The POSIX implementation of the operating-system layer: Win32's contracts over open(2) & co.
#include "Util/Os.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "Util/CodePage.h"
#include "Util/NameCase.h"

namespace Tarn {
namespace Util {
namespace Os {

const char kSeparator = '/';
const bool kNamesIgnoreCase = false;

// What KERNEL32 reports for an ordinary file with no other attribute (FILE_ATTRIBUTE_NORMAL).
constexpr std::uint32_t kAttributeNormal = 0x80;
static_assert((kAttributeNormal & kAttributeDirectory) == 0 && kAttributeNormal != kInvalidValue,
              "a file's attributes must read as present and not a directory");

// Each handle owns its descriptor or stream, so no path out of Open or FindFirst leaks one.
struct File {
  int fd = -1;
  // A regular file opened only to read keeps its position here and is read with pread(2): a
  // seek then costs no call, and an archive's subfiles are each one seek and one read.
  // Otherwise -1, and the kernel's position is used.
  std::int64_t position = -1;
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() {
    if (fd >= 0) {
      close(fd);  // also drops the share-mode lock
    }
  }
};

struct Search {
  DIR* dir = nullptr;
  // Where entries are looked up: a directory's name and a separator, relative to `at` (the
  // current directory, or a held folder's descriptor with an empty prefix).
  int at = AT_FDCWD;
  std::string prefix;
  Search() = default;
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  ~Search() {
    if (dir != nullptr) {
      closedir(dir);
    }
  }
};

namespace {

// Closes `fd` without losing the reason of the call that failed before it.
void CloseKeepingReason(int fd) {
  const int error = errno;
  close(fd);
  errno = error;
}

// Names reaching this layer may be written with either separator; the kernel knows only '/'.
std::string NativeName(const char* name) {
  std::string native(name);
  for (char& c : native) {
    if (c == '\\') {
      c = '/';
    }
  }
  return native;
}

std::string CurrentDirectory() {
  std::vector<char> buffer(kMaxPath);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      return std::string();
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

// Appends the components of `text` to the full path `full` ('/' before each), folding "." and
// "..": Win32 resolves them textually, so ".." leaves a symbolic link's parent, not its
// target's, and stops at the root. No component holds a '/', so the last one starts after the
// last '/'. Built in place, as every member's name is resolved.
void AddComponents(const char* text, bool backslashSeparates, std::string* full) {
  for (const char* start = text;;) {
    const char* end = start;
    while (*end != '\0' && *end != '/' && !(backslashSeparates && *end == '\\')) {
      ++end;
    }
    const std::size_t length = static_cast<std::size_t>(end - start);
    if (length == 2 && start[0] == '.' && start[1] == '.') {
      const std::size_t last = full->rfind('/');
      if (last != std::string::npos) {
        full->resize(last);
      }
    } else if (length != 0 && !(length == 1 && start[0] == '.')) {
      *full += kSeparator;
      full->append(start, length);
    }
    if (*end == '\0') {
      return;
    }
    start = end + 1;
  }
}

// Whether `name` names a directory, as FindFirstFileA's attributes would say.
bool IsDirectoryEntry(int at, const std::string& name, unsigned char type) {
  if (type != DT_UNKNOWN && type != DT_LNK) {
    return type == DT_DIR;
  }
  struct stat status;
  return fstatat(at, name.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode);
}

// Letter case. Windows finds an existing name whatever its case, so a game copied from a Windows
// disc may spell its files any way; every name-taking call here does the same. Each component
// is looked up exactly first, which costs nothing when it exists (the kernel's own call is tried
// with the name as given); only when no entry of that spelling exists is its directory's listing
// asked for one equal ignoring case. Only the text handed to the kernel changes: full paths,
// containment and messages keep the spelling given.

bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

using Found = NameCase::Found;

NameCase::Identity IdentityOf(const struct stat& status) {
  return NameCase::Identity{static_cast<std::uint64_t>(status.st_dev),
                            static_cast<std::uint64_t>(status.st_ino)};
}

NameCase::Stamp StampOf(const struct stat& status) {
  constexpr std::int64_t kNanoseconds = 1000000000;
  NameCase::Stamp stamp;
  stamp.id = IdentityOf(status);
  stamp.modified =
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * kNanoseconds + status.st_mtim.tv_nsec;
  stamp.changed =
      static_cast<std::int64_t>(status.st_ctim.tv_sec) * kNanoseconds + status.st_ctim.tv_nsec;
  return stamp;
}

// Every directory this process has looked into, reached by a path or held; never destroyed:
// exit-time actions registered before its first use may still open files.
NameCase& Names() {
  static NameCase* const names = new NameCase;
  return *names;
}

// A reader of the directory `path` relative to `at`, for the listings; `path` must outlive it.
NameCase::Reader ReaderOf(int at, const char* path) {
  return [at, path](NameCase::Stamp* stamp, std::vector<std::string>* names) {
    const int fd = openat(at, *path == '\0' ? "." : path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), closedir);
    struct stat status;
    if (dir == nullptr) {
      close(fd);
      return false;
    }
    // The state is taken before the entries are read: a change made meanwhile moves it again.
    if (fstat(fd, &status) != 0) {
      return false;
    }
    *stamp = StampOf(status);
    while (const dirent* entry = readdir(dir.get())) {
      names->emplace_back(entry->d_name);
    }
    return true;
  };
}

// The entry that `name` finds in the directory `prefix` (empty or ending with a separator; its
// state `status`) when the kernel found none of that exact spelling.
Found VariantIn(const std::string& prefix, const struct stat& status, const std::string& name,
                std::string* onDisk) {
  if (!S_ISDIR(status.st_mode)) {
    return Found::kNothing;
  }
  Names().Compare(StampOf(status));
  const auto exists = [&prefix](const std::string& spelling) {
    struct stat entry;
    return lstat((prefix + spelling).c_str(), &entry) == 0;
  };
  return Names().FindVariant(IdentityOf(status), name, ReaderOf(AT_FDCWD, prefix.c_str()), exists,
                             onDisk);
}

// `native`, which the kernel has just found missing, as it exists on disk: each component that
// has no entry of its exact spelling is replaced by its first case variant, if any. From the
// first component that has neither, or that cannot be looked into, the rest stays as given, and
// the kernel's call reports it. "." and ".." are left to the kernel, and so is every symbolic
// link met by its exact name.
std::string OnDisk(const std::string& native) {
  // Mostly only the last components differ from the disk: the longest beginning that exists as
  // written is found from the end, and only the rest is looked up component by component. The
  // component after it is known missing already: the kernel found no longer beginning.
  std::size_t start = !native.empty() && native[0] == '/' ? 1 : 0;
  struct stat status;
  bool stated = false;
  bool missing = true;
  for (std::size_t slash = native.rfind('/', native.size() - 1);
       slash != std::string::npos && slash > 0; slash = native.rfind('/', slash - 1)) {
    if (lstat(native.substr(0, slash).c_str(), &status) == 0) {
      start = slash + 1;
      stated = !S_ISLNK(status.st_mode);
      break;
    }
    if (!IsMissing(errno)) {
      missing = false;  // nothing is known of the components after the root
      break;
    }
  }
  std::string resolved = native.substr(0, start);
  while (start < native.size()) {
    std::size_t end = native.find('/', start);
    if (end == std::string::npos) {
      end = native.size();
    }
    const std::string component = native.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") {
      resolved += component;
      stated = false;
    } else {
      struct stat entry;
      std::string variant;
      if (!missing && lstat((resolved + component).c_str(), &entry) == 0) {
        resolved += component;
        // The next component is looked up in what this one leads to.
        stated = !S_ISLNK(entry.st_mode);
        status = entry;
      } else if ((missing || IsMissing(errno)) &&
                 (stated || stat(resolved.empty() ? "." : resolved.c_str(), &status) == 0) &&
                 VariantIn(resolved, status, component, &variant) == Found::kOtherCase) {
        resolved += variant;
        stated = false;
      } else {
        return resolved + native.substr(start);
      }
    }
    missing = false;
    if (end < native.size() && (resolved.empty() || resolved.back() != '/')) {
      resolved += '/';
    }
    start = end + 1;
  }
  return resolved;
}

// Where the entry `native` is, or goes when it is made. Its directory is found as any name is;
// its last component is the entry of that name in any case when there is one, else the name as
// given.
struct Target {
  std::string path;              // what the kernel is given
  std::string name;              // its last component
  NameCase::Identity directory;  // its directory's, when `listed`
  bool listed = false;           // whether that directory was found
  bool kept = false;             // whether its listing was known before
  Found found = Found::kNothing;
  NameCase::Reservation reservation;  // the name, held while it is made
  const char* Path() const { return path.c_str(); }
};

// With `reserve`, the name is held for this thread's creation before it is looked up.
Target Locate(const std::string& native, bool reserve) {
  Target target;
  target.path = native;
  const std::size_t slash = native.rfind('/');
  const std::size_t last = slash == std::string::npos ? 0 : slash + 1;
  target.name = native.substr(last);
  // "", "." and "..": nothing to make, and the kernel's answer stands.
  if (target.name.size() <= 2 && target.name.find_first_not_of('.') == std::string::npos) {
    target.found = Found::kExact;
    return target;
  }
  const std::string prefix = native.substr(0, last);
  std::string directory = prefix;
  struct stat status;
  bool found = stat(prefix.empty() ? "." : prefix.c_str(), &status) == 0;
  if (!found && IsMissing(errno) && !prefix.empty()) {
    directory = OnDisk(prefix);
    found = directory != prefix && stat(directory.c_str(), &status) == 0;
  }
  if (!found || !S_ISDIR(status.st_mode)) {
    return target;  // the kernel's call reports it
  }
  target.directory = IdentityOf(status);
  target.listed = true;
  Names().Compare(StampOf(status));
  if (reserve) {
    target.reservation = Names().Reserve(target.directory, target.name);
  }
  std::string entry;
  target.found = Names().Find(target.directory, target.name, ReaderOf(AT_FDCWD, directory.c_str()),
                              &entry, &target.kept);
  if (target.found == Found::kOtherCase) {
    target.name = entry;
  }
  if (target.found == Found::kOtherCase || directory != prefix) {
    target.path = directory + target.name;
  }
  return target;
}

// Takes an entry this process just removed or moved away out of its directory's listing.
void NoteRemoved(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t last = slash == std::string::npos ? 0 : slash + 1;
  struct stat status;
  if (stat(last == 0 ? "." : path.substr(0, last).c_str(), &status) == 0) {
    Names().Changing(IdentityOf(status)).Removed(path.substr(last));
  }
}

// Whether a kept listing's word that the target exists is out of date. Such answers are rare
// (a name made twice, or in two cases), so the kernel is asked before one is acted on.
bool IsStale(const Target& target) {
  struct stat status;
  return target.kept && lstat(target.Path(), &status) != 0 && IsMissing(errno);
}

// Makes the entry `native` by `create` (given where it goes; true when the entry exists now) and
// enters it into its directory's listing. When a kept listing proves out of date (its directory
// is gone or another, or `create` finds IsStale), it is read again and the entry tried once
// more. `create` may look nothing up itself: it runs while the name is reserved.
template <typename Create>
bool CreateEntry(const std::string& native, Create create) {
  for (int attempt = 0;; ++attempt) {
    const Target target = Locate(native, true);
    if (create(target)) {
      if (target.listed && target.found != Found::kExact) {
        Names().Changing(target.directory).Added(target.name);
      }
      return true;
    }
    if (attempt > 0 || !target.kept || !(IsMissing(errno) || errno == ESTALE)) {
      return false;
    }
    // A name missing beside a directory that is still the one listed (the file to move, say) is
    // no fault of its listing; a directory replaced meanwhile is found anew.
    const int error = errno;
    const std::size_t slash = target.path.rfind('/');
    struct stat status;
    if (error != ESTALE &&
        stat(slash == std::string::npos ? "." : target.path.substr(0, slash + 1).c_str(),
             &status) == 0 &&
        IdentityOf(status) == target.directory) {
      errno = error;
      return false;
    }
    Names().Forget(target.directory);
  }
}

FileStamp FileStampOf(const struct stat& status) {
  const auto nanoseconds = [](const struct timespec& time) {
    return static_cast<std::uint64_t>(time.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(time.tv_nsec);
  };
  FileStamp stamp;
  stamp.volume = static_cast<std::uint64_t>(status.st_dev);
  stamp.number = static_cast<std::uint64_t>(status.st_ino);
  stamp.length = static_cast<std::uint64_t>(status.st_size);
  stamp.written = nanoseconds(status.st_mtim);
  stamp.changed = nanoseconds(status.st_ctim);
  return stamp;
}

bool NextEntry(Search* search, FindData* data) {
  const dirent* entry = readdir(search->dir);
  if (entry == nullptr) {
    return false;
  }
  const std::size_t length = std::strlen(entry->d_name);
  if (length >= sizeof(data->fileName)) {
    return false;
  }
  std::memcpy(data->fileName, entry->d_name, length + 1);
  data->attributes = IsDirectoryEntry(search->at, search->prefix + entry->d_name, entry->d_type)
                         ? kAttributeDirectory
                         : kAttributeNormal;
  return true;
}

}  // namespace

FileHandle InvalidFile() { return nullptr; }
SearchHandle InvalidSearch() { return nullptr; }

std::uint32_t FullPathName(const char* name, std::uint32_t bufferSize, char* buffer,
                           char** filePart) {
  if (name == nullptr || *name == '\0') {
    return 0;
  }
  // Every member's name is resolved, twice: the text keeps its room from one to the next.
  thread_local std::string full;
  full.clear();
  if (!IsSeparator(*name)) {
    const std::string current = CurrentDirectory();
    if (current.empty()) {
      return 0;
    }
    // The current directory is the kernel's own text: a backslash in it is part of a name.
    AddComponents(current.c_str(), false, &full);
  }
  AddComponents(name, true, &full);

  const bool endsWithSeparator = full.empty() || IsSeparator(name[std::strlen(name) - 1]);
  const std::size_t lastComponent = full.rfind('/') + 1;
  if (endsWithSeparator) {
    full += kSeparator;
  }

  if (full.size() >= kInvalidValue) {
    return 0;
  }
  const auto length = static_cast<std::uint32_t>(full.size());
  if (length >= bufferSize) {
    return length + 1;
  }
  // GetFullPathNameA works within MAX_PATH whatever the buffer; keep that limit for large buffers.
  if (length >= kMaxPath) {
    return 0;
  }
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  if (filePart != nullptr) {
    *filePart = endsWithSeparator ? nullptr : buffer + lastComponent;
  }
  return length;
}

bool IsEntryOfRoot(const char* path, const char* component) { return component == path + 1; }

std::uint32_t Attributes(const char* name) {
  std::string native = NativeName(name);
  struct stat status;
  if (lstat(native.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      Names().Compare(StampOf(status));
    }
  } else {
    const int error = errno;
    if (!IsMissing(error)) {
      return kInvalidValue;
    }
    std::string onDisk = OnDisk(native);
    // Unchanged, it is the name the kernel just found missing.
    if (onDisk == native) {
      errno = error;
      return kInvalidValue;
    }
    native = std::move(onDisk);
    if (lstat(native.c_str(), &status) != 0) {
      return kInvalidValue;
    }
  }
  std::uint32_t link = 0;
  // GetFileAttributesA reports a link itself; what it leads to decides only the directory bit.
  if (S_ISLNK(status.st_mode)) {
    link = kAttributeReparsePoint;
    if (stat(native.c_str(), &status) != 0) {
      return link | kAttributeDevice;
    }
  }
  if (S_ISDIR(status.st_mode)) {
    return link | kAttributeDirectory;
  }
  // A FIFO, socket or device is nothing a file's bytes can be read from or written to.
  if (!S_ISREG(status.st_mode)) {
    return link | kAttributeDevice;
  }
  return link != 0 ? link : kAttributeNormal;
}

FileHandle Open(const char* name, std::uint32_t access, std::uint32_t share,
                std::uint32_t disposition) {
  // Non-blocking, so that a FIFO without a peer fails at once instead of waiting; the flag is
  // cleared once the descriptor proves to be a regular file.
  int flags = O_CLOEXEC | O_NONBLOCK;
  if (access == kGenericRead) {
    flags |= O_RDONLY;
  } else if (access == kGenericWrite) {
    flags |= O_WRONLY;
  } else if (access == (kGenericRead | kGenericWrite)) {
    flags |= O_RDWR;
  } else {
    return InvalidFile();
  }
  // No O_TRUNC: CREATE_ALWAYS must not empty a file that another opener's share mode protects,
  // so the emptying waits until the lock below is held.
  if (disposition == kCreateNew) {
    flags |= O_CREAT | O_EXCL;
  } else if (disposition == kCreateAlways) {
    flags |= O_CREAT;
  } else if (disposition != kOpenExisting) {
    return InvalidFile();
  }

  auto file = std::make_unique<File>();
  const std::string native = NativeName(name);
  bool created = false;
  if (disposition == kOpenExisting) {
    file->fd = open(native.c_str(), flags, 0666);
    if (file->fd < 0 && IsMissing(errno)) {
      const int error = errno;  // what the caller learns when no other spelling exists either
      const std::string onDisk = OnDisk(native);
      if (onDisk != native) {
        file->fd = open(onDisk.c_str(), flags, 0666);
      } else {
        errno = error;
      }
    }
  } else {
    // A name that exists in another case is that file, as on Windows: CREATE_NEW fails on it,
    // CREATE_ALWAYS empties it and keeps its spelling.
    CreateEntry(native, [&](const Target& target) {
      // Extraction mostly creates files that do not exist yet: trying that first spares such a
      // file the emptying, and a file this call made can be nothing but an empty regular file.
      if (target.found == Found::kNothing) {
        file->fd = open(target.Path(), flags | O_EXCL, 0666);
        created = file->fd >= 0;
      } else if ((disposition == kCreateNew || target.found == Found::kOtherCase) &&
                 IsStale(target)) {
        errno = ESTALE;
        return false;
      } else if (disposition == kCreateNew) {
        errno = EEXIST;
        return false;
      }
      if (!created && disposition == kCreateAlways) {
        file->fd = open(target.Path(), flags, 0666);
      }
      return file->fd >= 0;
    });
  }
  if (file->fd < 0) {
    return InvalidFile();
  }
  const int fd = file->fd;
  struct stat status;
  // CreateFileA refuses a directory unless asked for backup semantics, and a disk file is all
  // this layer opens (GetFileType): anything else reached through open(2) is refused. A file
  // this call made is a new regular file. O_NONBLOCK stays set: it changes nothing for regular
  // files.
  bool ok = created || (fstat(fd, &status) == 0 && S_ISREG(status.st_mode));
  if (ok && (access & kGenericWrite) == 0) {
    file->position = 0;
  }
  // POSIX has no share modes. flock(2) emulates them: its locks belong to each open file
  // description, so they also part two opens within one process, and they hold between
  // processes that lock alike. A shared lock is a reader that lets readers in; any other open
  // excludes everyone, as Win32 refuses a second opener whenever either side writes or shares
  // nothing.
  const bool sharedRead = access == kGenericRead && (share & kShareRead) != 0;
  ok = ok && flock(fd, (sharedRead ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0;
  ok = ok && (disposition != kCreateAlways || created || ftruncate(fd, 0) == 0);
  return ok ? file.release() : InvalidFile();
}

// read(2) and write(2) may move less than asked (Linux stops near 2 GiB, signals interrupt);
// ReadFile and WriteFile on a disk file move everything, so both loop until done.
bool Read(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t* done) {
  std::uint32_t total = 0;
  while (total < size) {
    char* const to = static_cast<char*>(buffer) + total;
    const ssize_t count = file->position >= 0
                              ? pread(file->fd, to, size - total, file->position + total)
                              : read(file->fd, to, size - total);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      *done = total;
      return false;
    }
    if (count == 0) {
      break;  // the end of the file: ReadFile succeeds with the bytes it found
    }
    total += static_cast<std::uint32_t>(count);
  }
  if (file->position >= 0) {
    file->position += total;
  }
  *done = total;
  return true;
}

bool Write(FileHandle file, const void* buffer, std::uint32_t size, std::uint32_t* done) {
  std::uint32_t total = 0;
  while (total < size) {
    const ssize_t count = write(file->fd, static_cast<const char*>(buffer) + total, size - total);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      *done = total;
      return false;
    }
    total += static_cast<std::uint32_t>(count);
  }
  *done = total;
  return true;
}

std::uint32_t Seek(FileHandle file, std::int32_t distance, std::uint32_t moveMethod) {
  std::int64_t base = 0;
  if (moveMethod == kFileCurrent) {
    base = file->position >= 0 ? file->position : lseek(file->fd, 0, SEEK_CUR);
    if (base < 0) {
      return kInvalidValue;
    }
  } else if (moveMethod != kFileBegin) {
    return kInvalidValue;
  }
  // Without a high part the distance is signed and the result must fit in 32 bits: a target
  // before the start, or at 2^32 and beyond, fails and leaves the position where it was.
  const std::int64_t target = base + distance;
  if (target < 0 || target > static_cast<std::int64_t>(kInvalidValue)) {
    return kInvalidValue;
  }
  if (file->position >= 0) {
    file->position = target;
  } else if (lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    return kInvalidValue;
  }
  return static_cast<std::uint32_t>(target);
}

std::uint32_t Size(FileHandle file) {
  struct stat status;
  // GetFileSize without a high part would hand back the low half of a larger size; refusing it
  // keeps a 4 GiB file from passing for a small one.
  if (fstat(file->fd, &status) != 0 || status.st_size < 0 ||
      status.st_size >= static_cast<off_t>(kInvalidValue)) {
    return kInvalidValue;
  }
  return static_cast<std::uint32_t>(status.st_size);
}

bool LongSize(FileHandle file, std::uint64_t* size) {
  struct stat status;
  if (fstat(file->fd, &status) != 0 || status.st_size < 0) {
    return false;
  }
  *size = static_cast<std::uint64_t>(status.st_size);
  return true;
}

namespace {

bool StampOfDescriptor(int fd, FileStamp* stamp) {
  struct stat status;
  if (fstat(fd, &status) != 0 || status.st_size < 0) {
    return false;
  }
  *stamp = FileStampOf(status);
  return true;
}

}  // namespace

bool Stamp(FileHandle file, FileStamp* stamp) { return StampOfDescriptor(file->fd, stamp); }

bool SetEnd(FileHandle file) {
  const off_t position = lseek(file->fd, 0, SEEK_CUR);
  return position >= 0 && ftruncate(file->fd, position) == 0;
}

void Close(FileHandle file) { delete file; }

SearchHandle FindFirst(const char* pattern, FindData* data) {
  // FindFirstFileA takes a pattern; every caller lists a whole directory with "<dir>\*", so the
  // pattern's last component must be "*" and the directory before it is read as a whole.
  std::string directory = NativeName(pattern);
  const std::size_t slash = directory.rfind('/');
  const std::size_t star = slash == std::string::npos ? 0 : slash + 1;
  if (directory.compare(star, std::string::npos, "*") != 0) {
    return InvalidSearch();
  }
  directory.erase(star);
  if (directory.empty()) {
    directory = "./";
  }
  auto search = std::make_unique<Search>();
  search->dir = opendir(directory.c_str());
  if (search->dir == nullptr && IsMissing(errno)) {
    const int error = errno;
    const std::string onDisk = OnDisk(directory);
    if (onDisk != directory) {
      directory = onDisk;
      search->dir = opendir(directory.c_str());
    } else {
      errno = error;
    }
  }
  struct stat status;
  if (search->dir != nullptr && fstat(dirfd(search->dir), &status) == 0) {
    Names().Compare(StampOf(status));
  }
  search->prefix = directory;
  if (search->dir == nullptr || !NextEntry(search.get(), data)) {
    return InvalidSearch();
  }
  return search.release();
}

bool FindNext(SearchHandle search, FindData* data) { return NextEntry(search, data); }

void FindEnd(SearchHandle search) { delete search; }

bool MakeDirectory(const char* name) {
  std::string native = NativeName(name);
  while (native.size() > 1 && native.back() == '/') {
    native.pop_back();
  }
  // CreateDirectoryA fails when the name exists in any case.
  return CreateEntry(native, [](const Target& target) {
    if (target.found != Found::kNothing) {
      errno = IsStale(target) ? ESTALE : EEXIST;
      return false;
    }
    return mkdir(target.Path(), 0777) == 0;
  });
}

bool RemoveFile(const char* name) {
  const std::string native = NativeName(name);
  std::string removed = native;
  if (unlink(native.c_str()) != 0) {
    const int error = errno;
    if (!IsMissing(error)) {
      return false;
    }
    removed = OnDisk(native);
    if (removed == native) {
      errno = error;
      return false;
    }
    if (unlink(removed.c_str()) != 0) {
      return false;
    }
  }
  NoteRemoved(removed);
  return true;
}

namespace {

// Gives `source` the name of `target`, replacing what stands there, as MoveFileExA does.
bool MoveOnto(const std::string& source, const Target& target) {
  // Most moves name a file that does not exist yet: one call settles those.
  if (target.found == Found::kNothing &&
      renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.Path(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (target.found == Found::kNothing && errno != EEXIST && errno != EINVAL && errno != ENOSYS) {
    return false;
  }
  // rename(2) ignores the flock(2) locks that stand for share modes here; MoveFileExA refuses to
  // replace a file that is open without sharing. Holding the exclusive lock across the rename
  // keeps a second writer from taking the file meanwhile. Only a regular file is opened for it:
  // a link, FIFO or device standing at the name is replaced without being touched.
  struct stat status;
  int held = -1;
  if (lstat(target.Path(), &status) == 0 && S_ISREG(status.st_mode)) {
    held = open(target.Path(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (held >= 0 && flock(held, LOCK_EX | LOCK_NB) != 0) {
      close(held);
      return false;
    }
  }
  const bool moved = rename(source.c_str(), target.Path()) == 0;
  if (held >= 0) {
    CloseKeepingReason(held);
  }
  return moved;
}

}  // namespace

bool Move(const char* from, const char* to) {
  // Both names are found whatever their case: the file moved, and a file it replaces, whose
  // spelling the moved file then takes.
  std::string source = NativeName(from);
  const std::string native = NativeName(to);
  for (int round = 0; round < 2; ++round) {
    bool sourceMissing = false;
    bool removed = false;
    const bool moved = CreateEntry(native, [&](const Target& target) {
      if (target.found == Found::kOtherCase && IsStale(target)) {
        errno = ESTALE;
        return false;
      }
      const bool ontoItself = source == target.Path();
      if (!MoveOnto(source, target)) {
        const int error = errno;
        struct stat status;
        sourceMissing = IsMissing(error) && lstat(source.c_str(), &status) != 0;
        errno = error;
        return false;
      }
      // Mostly a file moves within its directory, whose listing is at hand.
      const std::size_t slash = source.rfind('/');
      const std::string_view into(target.Path());
      removed = ontoItself;
      if (!removed && target.listed && slash != std::string::npos && into.size() > slash &&
          into[slash] == '/' && into.compare(0, slash, source, 0, slash) == 0 &&
          into.find('/', slash + 1) == std::string_view::npos) {
        Names().Changing(target.directory).Removed(source.substr(slash + 1));
        removed = true;
      }
      return true;
    });
    if (moved) {
      if (!removed) {
        NoteRemoved(source);
      }
      return true;
    }
    if (!sourceMissing || round > 0) {
      return false;
    }
    // The file moved is looked up as any existing name, in what is known of its directory.
    const int error = errno;
    std::string onDisk = Locate(source, false).path;
    if (onDisk == source) {
      errno = error;
      return false;
    }
    source = std::move(onDisk);
  }
  return false;
}

// Held folders. Their descriptors are what every name is made relative to (openat, mkdirat,
// renameat), so a folder moved or swapped for a link after it was opened cannot redirect a byte.
struct Folder {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  // Set once its file system has refused an unnamed file, so that it is not asked again.
  std::atomic<bool> refusesUnnamed{false};
  Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    if (fd >= 0) {
      close(fd);
    }
  }
};

namespace {

// A held folder's names are found in the same listings as names given by path: they are kept by
// the directory's identity, which a held folder keeps when its path no longer leads to it.
NameCase::Identity IdentityOf(const Folder& folder) {
  return NameCase::Identity{static_cast<std::uint64_t>(folder.device),
                            static_cast<std::uint64_t>(folder.inode)};
}

// What `name` finds in `folder`, its listing read from the descriptor when not kept.
Found FindIn(const Folder& folder, const std::string& name, std::string* onDisk) {
  bool kept = false;
  return Names().Find(IdentityOf(folder), name, ReaderOf(folder.fd, "."), onDisk, &kept);
}

// The entry that `name` finds in `folder` when none of its exact spelling exists.
Found VariantInFolder(const Folder& folder, const std::string& name, std::string* onDisk) {
  const auto exists = [&folder](const std::string& spelling) {
    struct stat status;
    return fstatat(folder.fd, spelling.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  };
  return Names().FindVariant(IdentityOf(folder), name, ReaderOf(folder.fd, "."), exists, onDisk);
}

// Attributes' answer for the entry `name` of the directory `at`, without following a link.
std::uint32_t EntryAttributes(int at, const char* name) {
  struct stat status;
  if (fstatat(at, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return kInvalidValue;
  }
  if (S_ISLNK(status.st_mode)) {
    return kAttributeReparsePoint |
           (fstatat(at, name, &status, 0) == 0 && S_ISDIR(status.st_mode) ? kAttributeDirectory
                                                                          : 0);
  }
  if (S_ISDIR(status.st_mode)) {
    return kAttributeDirectory;
  }
  return S_ISREG(status.st_mode) ? kAttributeNormal : kAttributeDevice;
}

// Takes `fd` as a held folder, noting what it is; null (the descriptor closed) when it is none.
FolderHandle HoldFolder(int fd) {
  if (fd < 0) {
    return nullptr;
  }
  auto folder = std::make_unique<Folder>();
  folder->fd = fd;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode)) {
    return nullptr;
  }
  folder->device = status.st_dev;
  folder->inode = status.st_ino;
  Names().Compare(StampOf(status));
  return folder.release();
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A writer holds its file's lock from its creation to just after its move, and a replacement
// holds the file it replaces across its own move, so a replacement of a name that another run
// writes at the same moment meets a lock for the few instants between the two calls, longer
// only when that run is not scheduled meanwhile. A holder that keeps a file open keeps it for
// far longer than the wait allowed here, growing from the first pause to the last.
constexpr useconds_t kFirstLockPause = 100;
constexpr useconds_t kLastLockPause = 50000;
constexpr useconds_t kLongestLockWait = 1000000;

// Replaces the entry `to` of the directory `at` by its entry `from`, as MoveOnto does for names
// given by path; given `unchanged`, only while `to` leads to the file of that stamp.
bool ReplaceInFolder(int at, const char* from, const char* to, const FileStamp* unchanged) {
  struct stat status;
  int held = -1;
  if (unchanged != nullptr) {
    // What the stamp was taken of is what the name leads to: a link is followed here, and it is
    // still the link that the move replaces. Nothing but a file on a disk is opened for it.
    // A name that leads nowhere is a file gone: changed, like one put in its place.
    const auto reason = [] { return IsMissing(errno) || errno == ELOOP ? ESTALE : errno; };
    int error = ESTALE;
    if (fstatat(at, to, &status, 0) != 0) {
      error = reason();
    } else if (S_ISREG(status.st_mode)) {
      held = openat(at, to, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (held < 0) {
        error = reason();
      } else if (fstat(held, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(held);
        held = -1;
      }
    }
    if (held < 0) {
      errno = error;
      return false;
    }
  } else if (fstatat(at, to, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)) {
    held = openat(at, to, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  }
  if (held >= 0) {
    useconds_t waited = 0;
    for (useconds_t pause = kFirstLockPause; held >= 0 && flock(held, LOCK_EX | LOCK_NB) != 0;
         pause = pause * 2 < kLastLockPause ? pause * 2 : kLastLockPause) {
      if (errno != EWOULDBLOCK || waited >= kLongestLockWait) {
        close(held);
        errno = EACCES;
        return false;
      }
      usleep(pause);
      waited += pause;
    }
  }
  if (unchanged != nullptr) {
    // Checked under the lock: another writer replacing the file held it across its own move, so
    // the state seen now is the last, and the name must still lead to it.
    struct stat named;
    const bool same = fstat(held, &status) == 0 && FileStampOf(status) == *unchanged &&
                      fstatat(at, to, &named, 0) == 0 && named.st_dev == status.st_dev &&
                      named.st_ino == status.st_ino;
    if (!same) {
      close(held);
      errno = ESTALE;
      return false;
    }
    // A program that takes no lock may still move or remove the file between the check and a
    // move. Exchanged in one step instead, the two names show what stood at `to` at that very
    // moment: the file checked is then removed, and anything else is given its name back.
    if (renameat2(at, from, at, to, RENAME_EXCHANGE) == 0) {
      struct stat replaced;
      const bool checked = fstatat(at, from, &replaced, 0) == 0 &&
                           replaced.st_dev == status.st_dev && replaced.st_ino == status.st_ino;
      if (checked) {
        unlinkat(at, from, 0);
      } else {
        renameat2(at, from, at, to, RENAME_EXCHANGE);
      }
      close(held);
      errno = ESTALE;
      return checked;
    }
    if (errno != EINVAL && errno != ENOSYS) {
      const int error = errno;
      close(held);
      errno = IsMissing(error) ? ESTALE : error;
      return false;
    }
  }
  const bool moved = renameat(at, from, at, to) == 0;
  if (held >= 0) {
    CloseKeepingReason(held);
  }
  return moved;
}

}  // namespace

FolderHandle InvalidFolder() { return nullptr; }

FolderHandle OpenFolder(const char* name) {
  // Every writing thread holds some dozens of folders open. Windows sets no low bound on a
  // process's handles, but descriptors past the soft limit (often 1024) are refused, so that
  // limit is raised to the hard one, once, as the first folder is held.
  static const bool raised = [] {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) {
      return false;
    }
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
  }();
  static_cast<void>(raised);
  return HoldFolder(open(NativeName(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

FolderHandle OpenSubFolder(FolderHandle parent, const char* name, bool create,
                           std::uint32_t* found) {
  *found = kInvalidValue;
  std::string entry = name;
  int fd = openat(parent->fd, name, kFolderFlags);
  if (fd < 0 && errno == ENOENT) {
    const int error = errno;
    // Two spellings of one new folder made at once by two threads must not both be made.
    NameCase::Reservation reservation;
    if (create) {
      reservation = Names().Reserve(IdentityOf(*parent), entry);
    }
    std::string variant;
    if (VariantInFolder(*parent, entry, &variant) == Found::kOtherCase) {
      entry = variant;
      fd = openat(parent->fd, entry.c_str(), kFolderFlags);
    } else if (create) {
      NameCase::Change change = Names().Changing(IdentityOf(*parent));
      if (mkdirat(parent->fd, name, 0777) != 0 && errno != EEXIST) {
        return nullptr;  // the creation's own reason
      }
      change.Added(entry);
      fd = openat(parent->fd, name, kFolderFlags);
    } else {
      errno = error;
    }
  }
  if (fd < 0) {
    // O_NOFOLLOW refuses a link (ELOOP), O_DIRECTORY anything else that is no directory.
    const int error = errno;
    *found = EntryAttributes(parent->fd, entry.c_str());
    errno = error == ELOOP ? ENOTDIR : error;
    return nullptr;
  }
  return HoldFolder(fd);
}

void CloseFolder(FolderHandle folder) { delete folder; }

bool FolderStamp(FolderHandle folder, FileStamp* stamp) {
  return StampOfDescriptor(folder->fd, stamp);
}

FileHandle CreateInFolder(FolderHandle folder, const char* name) {
  auto file = std::make_unique<File>();
  // Its name is one of the writer's own, which no lookup asks for and no listing needs.
  const NameCase::Change change = Names().Changing(IdentityOf(*folder));
  file->fd = openat(folder->fd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (file->fd < 0) {
    return InvalidFile();
  }
  // Between the creation and the lock a remover may take the new file for a dead run's; it then
  // holds the lock itself, or has removed the name, which the move finds.
  if (flock(file->fd, LOCK_EX | LOCK_NB) != 0) {
    errno = EEXIST;
    return InvalidFile();
  }
  return file.release();
}

bool MoveInFolder(FolderHandle folder, const char* from, const char* to,
                  const FileStamp* unchanged) {
  const std::string name = to;
  std::string onDisk;
  Found found = Found::kNothing;
  {
    // Most moves name a file that does not exist yet: one call settles those, the name held
    // meanwhile as any new name is. A file that must still stand there is looked for whatever
    // the listing says.
    const NameCase::Reservation reservation = Names().Reserve(IdentityOf(*folder), name);
    found = FindIn(*folder, name, &onDisk);
    if (found == Found::kNothing && unchanged == nullptr) {
      NameCase::Change change = Names().Changing(IdentityOf(*folder));
      if (renameat2(folder->fd, from, folder->fd, to, RENAME_NOREPLACE) == 0) {
        change.Added(name);
        return true;
      }
      if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) {
        return false;
      }
    }
  }
  struct stat status;
  if (found == Found::kOtherCase && fstatat(folder->fd, to, &status, AT_SYMLINK_NOFOLLOW) != 0 &&
      IsMissing(errno)) {
    // Only a variant stands there: it is replaced, and keeps its spelling, unless it has gone.
    found = VariantInFolder(*folder, name, &onDisk);
  } else if (found == Found::kOtherCase) {
    found = Found::kExact;  // the exact spelling exists after all, and is taken first
  }
  const NameCase::Change change = Names().Changing(IdentityOf(*folder));
  return ReplaceInFolder(folder->fd, from, found == Found::kOtherCase ? onDisk.c_str() : to,
                         unchanged);
}

bool MoveNewInFolder(FolderHandle folder, const char* from, const char* to) {
  const std::string name = to;
  const NameCase::Reservation reservation = Names().Reserve(IdentityOf(*folder), name);
  std::string onDisk;
  const Found found = FindIn(*folder, name, &onDisk);
  struct stat status;
  // A kept listing may be out of date: what it says stands there is asked of the disk.
  if (found != Found::kNothing &&
      fstatat(folder->fd, found == Found::kOtherCase ? onDisk.c_str() : to, &status,
              AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  NameCase::Change change = Names().Changing(IdentityOf(*folder));
  bool moved = renameat2(folder->fd, from, folder->fd, to, RENAME_NOREPLACE) == 0;
  if (!moved && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the flag: a second name is made only where none stands, and the
    // first is given up once the second holds the file.
    moved = linkat(folder->fd, from, folder->fd, to, 0) == 0;
    if (moved) {
      unlinkat(folder->fd, from, 0);
    }
  }
  if (moved) {
    change.Added(name);
  }
  return moved;
}

bool RemoveUnheld(FolderHandle folder, const char* name) {
  const int fd = openat(folder->fd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat held;
  struct stat named;
  NameCase::Change change = Names().Changing(IdentityOf(*folder));
  // Removed only while its lock is held here, and only when the name still leads to the file
  // locked: its writer, were it alive, would hold that lock itself.
  const bool removed =
      fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      fstatat(folder->fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
      named.st_ino == held.st_ino && unlinkat(folder->fd, name, 0) == 0;
  const int error = errno;
  close(fd);
  if (removed) {
    change.Removed(name);
  }
  errno = error;
  return removed;
}

SearchHandle FindFirstIn(FolderHandle folder, FindData* data) {
  const int fd = openat(folder->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return InvalidSearch();
  }
  auto search = std::make_unique<Search>();
  search->dir = fdopendir(fd);
  if (search->dir == nullptr) {
    close(fd);
    return InvalidSearch();
  }
  search->at = fd;
  if (!NextEntry(search.get(), data)) {
    return InvalidSearch();
  }
  return search.release();
}

FileHandle CreateUnnamedInFolder(FolderHandle folder, const char* name) {
#ifdef O_TMPFILE
  if (name != nullptr) {
    std::string onDisk;
    if (FindIn(*folder, name, &onDisk) != Found::kNothing) {
      errno = EEXIST;
      return InvalidFile();
    }
  }
  if (!folder->refusesUnnamed) {
    auto file = std::make_unique<File>();
    file->fd = openat(folder->fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file->fd >= 0) {
      return file.release();
    }
    // A kernel without O_TMPFILE takes it for O_DIRECTORY (EISDIR); a file system without it
    // says so or finds the flags invalid.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return InvalidFile();
    }
    folder->refusesUnnamed = true;
  }
#endif
  errno = EOPNOTSUPP;
  return InvalidFile();
}

bool NameInFolder(FolderHandle folder, FileHandle file, const char* name, bool hold) {
  const std::string entry = name;
  const NameCase::Reservation reservation = Names().Reserve(IdentityOf(*folder), entry);
  // A spelling of the name in another case is a file that stands there, for Move to replace.
  std::string onDisk;
  if (FindIn(*folder, entry, &onDisk) != Found::kNothing) {
    errno = EEXIST;
    return false;
  }
  // Locked before it has a name, so no remover can ever take it.
  if (hold && flock(file->fd, LOCK_EX | LOCK_NB) != 0) {
    return false;
  }
  NameCase::Change change = Names().Changing(IdentityOf(*folder));
  // Naming the descriptor itself (AT_EMPTY_PATH) costs no path walk, but needs a privilege that
  // most processes lack; its link in /proc needs none. Once refused, the process stops asking.
  static std::atomic<bool> emptyPathRefused{false};
  bool named = false;
  if (!emptyPathRefused) {
    named = linkat(file->fd, "", folder->fd, name, AT_EMPTY_PATH) == 0;
    if (!named && (errno == ENOENT || errno == EPERM)) {
      emptyPathRefused = true;
    }
  }
  if (!named && emptyPathRefused) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", file->fd);
    named = linkat(AT_FDCWD, path, folder->fd, name, AT_SYMLINK_FOLLOW) == 0;
    if (!named && errno == ENOENT) {
      folder->refusesUnnamed = true;
      errno = EOPNOTSUPP;
    }
  }
  if (!named) {
    const int error = errno;
    if (hold) {
      flock(file->fd, LOCK_UN);
    }
    errno = error;
    return false;
  }
  change.Added(entry);
  return true;
}

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(getpid()); }

void SetBinaryConsole() {
  // POSIX streams carry bytes unchanged already. A closed standard stream gets /dev/null opened
  // for reading only, so writes to it still fail and nothing else takes its number.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int placeholder = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (placeholder >= 0 && placeholder != fd) {
        close(placeholder);  // a lower stream was open after all; nothing to hold
      }
    }
  }
}

std::uint32_t LastError() { return static_cast<std::uint32_t>(errno); }

const std::uint32_t kErrorFileMissing = ENOENT;
const std::uint32_t kErrorFileExists = EEXIST;
const std::uint32_t kErrorNotSupported = EOPNOTSUPP;
const std::uint32_t kErrorFileChanged = ESTALE;

// The system error texts come from the C++ library: strerror is not thread-safe, and strerror_r
// comes in two incompatible forms.
std::uint32_t ErrorText(std::uint32_t code, char* buffer, std::uint32_t bufferSize) {
  if (bufferSize == 0 || code == 0) {
    return 0;
  }
  const std::string text = std::generic_category().message(static_cast<int>(code));
  const std::size_t length = text.size() < bufferSize ? text.size() : bufferSize - 1;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<std::uint32_t>(length);
}

bool IsTerminal(StandardStream stream) {
  return isatty(stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

bool AloneInClosingConsole() { return false; }

std::uint32_t ProcessorCount() {
  // A fixed set covers 1024 processors; a machine with more refuses it, and then its online
  // processors are the best count there is.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    return count > 0 ? static_cast<std::uint32_t>(count) : 1;
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::uint32_t>(online) : 1;
}

// Names between the archives and the system: the games' code page on one side, UTF-8, what a
// Linux system and its terminals speak, on the other.

bool SystemName(const std::string& archiveName, std::string& systemName) {
  bool ascii = true;
  for (const char c : archiveName) {
    if (!IsWindows1252Character(c)) {
      return false;
    }
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  // Most names are plain ASCII, which both sides spell alike: no conversion character by
  // character for them.
  if (ascii) {
    systemName = archiveName;
  } else {
    systemName = Windows1252ToUtf8(archiveName);
  }
  return true;
}

bool ArchiveName(const std::string& systemName, std::string& archiveName) {
  return Utf8ToWindows1252(systemName, archiveName);
}

}  // namespace Os
}  // namespace Util
}  // namespace Tarn
