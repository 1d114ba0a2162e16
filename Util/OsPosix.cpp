// The POSIX implementation of the operating-system layer: Win32's contracts over open(2) & co.
#include "Util/Os.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
  std::string prefix;  // the directory's name and a separator, to look entries up by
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

// Appends the components of `text` to `components`, folding "." and "..": Win32 resolves them
// textually, so ".." leaves a symbolic link's parent, not its target's, and stops at the root.
void AddComponents(const std::string& text, bool backslashSeparates,
                   std::vector<std::string>* components) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '/' && !(backslashSeparates && text[end] == '\\')) {
      ++end;
    }
    const std::string component = text.substr(start, end - start);
    if (component == "..") {
      if (!components->empty()) {
        components->pop_back();
      }
    } else if (!component.empty() && component != ".") {
      components->push_back(component);
    }
    start = end + 1;
  }
}

// Whether `name` names a directory, as FindFirstFileA's attributes would say.
bool IsDirectoryEntry(const std::string& name, unsigned char type) {
  if (type != DT_UNKNOWN && type != DT_LNK) {
    return type == DT_DIR;
  }
  struct stat status;
  return stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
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
  data->attributes = IsDirectoryEntry(search->prefix + entry->d_name, entry->d_type)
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
  std::vector<std::string> components;
  if (!IsSeparator(*name)) {
    const std::string current = CurrentDirectory();
    if (current.empty()) {
      return 0;
    }
    // The current directory is the kernel's own text: a backslash in it is part of a name.
    AddComponents(current, false, &components);
  }
  AddComponents(name, true, &components);

  std::string full;
  for (const std::string& component : components) {
    full += kSeparator;
    full += component;
  }
  const bool endsWithSeparator = components.empty() || IsSeparator(name[std::strlen(name) - 1]);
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
    *filePart = endsWithSeparator ? nullptr : buffer + (full.size() - components.back().size());
  }
  return length;
}

bool IsEntryOfRoot(const char* path, const char* component) { return component == path + 1; }

std::uint32_t Attributes(const char* name) {
  const std::string native = NativeName(name);
  struct stat status;
  if (lstat(native.c_str(), &status) != 0) {
    return kInvalidValue;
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
  // Extraction mostly creates files that do not exist yet: trying that first spares such a file
  // the emptying, and a file this call made can be nothing but an empty regular file.
  bool created = false;
  if (disposition == kCreateAlways) {
    file->fd = open(native.c_str(), flags | O_EXCL, 0666);
    created = file->fd >= 0;
  }
  if (!created) {
    file->fd = open(native.c_str(), flags, 0666);
    created = disposition == kCreateNew && file->fd >= 0;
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
  search->prefix = directory;
  search->dir = opendir(directory.c_str());
  if (search->dir == nullptr || !NextEntry(search.get(), data)) {
    return InvalidSearch();
  }
  return search.release();
}

bool FindNext(SearchHandle search, FindData* data) { return NextEntry(search, data); }

void FindEnd(SearchHandle search) { delete search; }

bool MakeDirectory(const char* name) { return mkdir(NativeName(name).c_str(), 0777) == 0; }

bool RemoveFile(const char* name) { return unlink(NativeName(name).c_str()) == 0; }

bool Move(const char* from, const char* to) {
  const std::string source = NativeName(from);
  const std::string target = NativeName(to);
  // Most moves name a file that does not exist yet: one call settles those.
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) {
    return false;
  }
  // rename(2) ignores the flock(2) locks that stand for share modes here; MoveFileExA refuses to
  // replace a file that is open without sharing. Holding the exclusive lock across the rename
  // keeps a second writer from taking the file meanwhile. Only a regular file is opened for it:
  // a link, FIFO or device standing at the name is replaced without being touched.
  struct stat status;
  int held = -1;
  if (lstat(target.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    held = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (held >= 0 && flock(held, LOCK_EX | LOCK_NB) != 0) {
      close(held);
      return false;
    }
  }
  const bool moved = rename(source.c_str(), target.c_str()) == 0;
  if (held >= 0) {
    close(held);
  }
  return moved;
}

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

}  // namespace Os
}  // namespace Util
}  // namespace Tarn
