// The Win32 implementation of the operating-system layer: KERNEL32's ANSI functions, one to one.
#include "Util/Os.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <cstring>
#include <string>

#include "Util/CodePage.h"

namespace Tarn {
namespace Util {
namespace Os {

static_assert(kGenericRead == GENERIC_READ, "access bits are KERNEL32's");
static_assert(kGenericWrite == GENERIC_WRITE, "access bits are KERNEL32's");
static_assert(kShareNone == 0 && kShareRead == FILE_SHARE_READ, "share bits are KERNEL32's");
static_assert(kCreateNew == CREATE_NEW, "dispositions are KERNEL32's");
static_assert(kCreateAlways == CREATE_ALWAYS, "dispositions are KERNEL32's");
static_assert(kOpenExisting == OPEN_EXISTING, "dispositions are KERNEL32's");
static_assert(kFileBegin == FILE_BEGIN && kFileCurrent == FILE_CURRENT, "move methods");
static_assert(kInvalidValue == INVALID_FILE_ATTRIBUTES, "a missing name's attributes");
static_assert(kInvalidValue == INVALID_SET_FILE_POINTER, "a failed position");
static_assert(kInvalidValue == INVALID_FILE_SIZE, "a failed size");
static_assert(kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY, "the directory bit");
static_assert(kAttributeDevice == FILE_ATTRIBUTE_DEVICE, "the device bit");
static_assert(kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT, "the reparse-point bit");
static_assert(kMaxPath == MAX_PATH, "the ANSI path limit");
static_assert(sizeof(FindData::fileName) == sizeof(WIN32_FIND_DATAA::cFileName), "entry names");
// The handle types carry KERNEL32's HANDLE itself, so nothing is allocated behind them.
static_assert(sizeof(FileHandle) == sizeof(HANDLE) && sizeof(SearchHandle) == sizeof(HANDLE),
              "handles are HANDLEs");

const char kSeparator = '\\';
const bool kNamesIgnoreCase = true;

namespace {

HANDLE ToHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
HANDLE ToHandle(SearchHandle search) { return reinterpret_cast<HANDLE>(search); }

void Copy(const WIN32_FIND_DATAA& found, FindData* data) {
  data->attributes = found.dwFileAttributes;
  std::memcpy(data->fileName, found.cFileName, sizeof(data->fileName));
}

}  // namespace

FileHandle InvalidFile() { return reinterpret_cast<FileHandle>(INVALID_HANDLE_VALUE); }
SearchHandle InvalidSearch() { return reinterpret_cast<SearchHandle>(INVALID_HANDLE_VALUE); }

std::uint32_t FullPathName(const char* name, std::uint32_t bufferSize, char* buffer,
                           char** filePart) {
  return GetFullPathNameA(name, bufferSize, buffer, filePart);
}

bool IsEntryOfRoot(const char* path, const char* component) {
  // A drive's root is "C:\": its separator stands 1 before the component, the colon 2 before.
  return component - path > 2 && component[-2] == ':';
}

std::uint32_t Attributes(const char* name) { return GetFileAttributesA(name); }

FileHandle Open(const char* name, std::uint32_t access, std::uint32_t share,
                std::uint32_t disposition) {
  const HANDLE file = CreateFileA(name, access, share, nullptr, disposition, 0, nullptr);
  // A named pipe or a character device opens like a file, but swallows what is written to it
  // or makes a read wait for a peer.
  if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return InvalidFile();
  }
  return reinterpret_cast<FileHandle>(file);
}

bool Read(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t* done) {
  DWORD count = 0;
  const BOOL ok = ReadFile(ToHandle(file), buffer, size, &count, nullptr);
  *done = count;
  return ok != FALSE;
}

bool Write(FileHandle file, const void* buffer, std::uint32_t size, std::uint32_t* done) {
  DWORD count = 0;
  const BOOL ok = WriteFile(ToHandle(file), buffer, size, &count, nullptr);
  *done = count;
  return ok != FALSE;
}

std::uint32_t Seek(FileHandle file, std::int32_t distance, std::uint32_t moveMethod) {
  return SetFilePointer(ToHandle(file), distance, nullptr, moveMethod);
}

std::uint32_t Size(FileHandle file) { return GetFileSize(ToHandle(file), nullptr); }

bool LongSize(FileHandle file, std::uint64_t* size) {
  DWORD high = 0;
  SetLastError(NO_ERROR);
  const DWORD low = GetFileSize(ToHandle(file), &high);
  // A low part of all ones is also a valid length; only the error code tells them apart.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    return false;
  }
  *size = std::uint64_t{high} << 32 | low;
  return true;
}

namespace {

bool StampOfHandle(HANDLE handle, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(handle, &information) == FALSE) {
    return false;
  }
  stamp->volume = information.dwVolumeSerialNumber;
  stamp->number = std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
  stamp->length = std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
  stamp->written = std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32 |
                   information.ftLastWriteTime.dwLowDateTime;
  stamp->changed = 0;
  return true;
}

}  // namespace

bool Stamp(FileHandle file, FileStamp* stamp) { return StampOfHandle(ToHandle(file), stamp); }

bool SetEnd(FileHandle file) { return SetEndOfFile(ToHandle(file)) != FALSE; }

void Close(FileHandle file) { CloseHandle(ToHandle(file)); }

SearchHandle FindFirst(const char* pattern, FindData* data) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(pattern, &found);
  if (search != INVALID_HANDLE_VALUE) {
    Copy(found, data);
  }
  return reinterpret_cast<SearchHandle>(search);
}

bool FindNext(SearchHandle search, FindData* data) {
  WIN32_FIND_DATAA found;
  if (FindNextFileA(ToHandle(search), &found) == FALSE) {
    return false;
  }
  Copy(found, data);
  return true;
}

void FindEnd(SearchHandle search) { FindClose(ToHandle(search)); }

bool MakeDirectory(const char* name) { return CreateDirectoryA(name, nullptr) != FALSE; }

bool RemoveFile(const char* name) { return DeleteFileA(name) != FALSE; }

bool Move(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// A held folder: its handle, opened without delete sharing so that nobody can rename, replace
// or remove the folder while it is held, and its full path, ending with a separator, to which
// names are joined (KERNEL32's ANSI functions take paths, not a directory handle).
struct Folder {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string path;
  Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
  }
};

namespace {

// Opens `path` itself, never what a reparse point at it leads to, as a held folder. Share modes
// bind only handles that may read, write or delete, so it is opened to list its entries; a
// rename inside it may open it for writing, so read and write are shared, and delete is not.
FolderHandle HoldFolder(const std::string& path, DWORD flags, std::uint32_t* found) {
  std::string name = path;
  // "C:\" is a root; any other folder is opened by its name without the separator.
  if (name.size() > 3 && name.back() == '\\') {
    name.pop_back();
  }
  const HANDLE handle = CreateFileA(name.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *found = GetFileAttributesA(name.c_str());
    SetLastError(error);
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(handle, &information) == FALSE ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
          FILE_ATTRIBUTE_DIRECTORY) {
    *found = information.dwFileAttributes;
    CloseHandle(handle);
    // What creating a file below it would have reported.
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  Folder* const folder = new Folder;
  folder->handle = handle;
  folder->path = name + (name.back() == '\\' ? "" : "\\");
  return folder;
}

}  // namespace

FolderHandle InvalidFolder() { return nullptr; }

FolderHandle OpenFolder(const char* name) {
  std::uint32_t found = 0;
  const FolderHandle folder = HoldFolder(name, 0, &found);
  // A folder that is not there is a path not found, as the creation of a file in it reports it.
  if (folder == nullptr && GetLastError() == ERROR_FILE_NOT_FOUND) {
    SetLastError(ERROR_PATH_NOT_FOUND);
  }
  return folder;
}

FolderHandle OpenSubFolder(FolderHandle parent, const char* name, bool create,
                           std::uint32_t* found) {
  *found = kInvalidValue;
  const std::string path = parent->path + name;
  if (create && CreateDirectoryA(path.c_str(), nullptr) == FALSE &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    return nullptr;  // the creation's own reason
  }
  return HoldFolder(path, FILE_FLAG_OPEN_REPARSE_POINT, found);
}

void CloseFolder(FolderHandle folder) { delete folder; }

bool FolderStamp(FolderHandle folder, FileStamp* stamp) {
  return StampOfHandle(folder->handle, stamp);
}

FileHandle CreateInFolder(FolderHandle folder, const char* name) {
  const HANDLE file =
      CreateFileA((folder->path + name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  return reinterpret_cast<FileHandle>(file);
}

bool MoveInFolder(FolderHandle folder, const char* from, const char* to,
                  const FileStamp* unchanged) {
  const std::string target = folder->path + to;
  if (unchanged != nullptr) {
    // Checked just before the move, with every kind of sharing so that the check itself stands
    // in nobody's way; the file is let go again, since no move replaces a file held open.
    const HANDLE file = CreateFileA(target.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    FileStamp now;
    const bool same = file != INVALID_HANDLE_VALUE && GetFileType(file) == FILE_TYPE_DISK &&
                      StampOfHandle(file, &now) && now == *unchanged;
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
    }
    if (!same) {
      SetLastError(ERROR_FILE_INVALID);
      return false;
    }
  }
  return MoveFileExA((folder->path + from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) !=
         FALSE;
}

bool MoveNewInFolder(FolderHandle folder, const char* from, const char* to) {
  if (MoveFileExA((folder->path + from).c_str(), (folder->path + to).c_str(), 0) != FALSE) {
    return true;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    SetLastError(ERROR_FILE_EXISTS);
  }
  return false;
}

bool RemoveUnheld(FolderHandle folder, const char* name) {
  // Opened without sharing, a file another process holds is refused; the reparse point itself
  // is what is opened, and only a plain file is removed, through the handle that checked it.
  const HANDLE file = CreateFileA((folder->path + name).c_str(), DELETE | FILE_READ_ATTRIBUTES, 0,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information;
  FILE_DISPOSITION_INFO disposition = {TRUE};
  const bool removed =
      GetFileType(file) == FILE_TYPE_DISK &&
      GetFileInformationByHandle(file, &information) != FALSE &&
      (information.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0 &&
      SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)) !=
          FALSE;
  const DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return removed;
}

SearchHandle FindFirstIn(FolderHandle folder, FindData* data) {
  return FindFirst((folder->path + "*").c_str(), data);
}

// The platform list has no unnamed files: the caller writes under a temporary name.
FileHandle CreateUnnamedInFolder(FolderHandle, const char*) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return InvalidFile();
}

bool NameInFolder(FolderHandle, FileHandle, const char*, bool) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

std::uint32_t ProcessId() { return GetCurrentProcessId(); }

void SetBinaryConsole() {
  // The C runtime turns "\n" into "\r\n" on text-mode streams; the tool's output is exact bytes.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::uint32_t LastError() { return GetLastError(); }

const std::uint32_t kErrorFileMissing = ERROR_FILE_NOT_FOUND;
const std::uint32_t kErrorFileExists = ERROR_FILE_EXISTS;
const std::uint32_t kErrorNotSupported = ERROR_NOT_SUPPORTED;
const std::uint32_t kErrorFileChanged = ERROR_FILE_INVALID;

std::uint32_t ErrorText(std::uint32_t code, char* buffer, std::uint32_t bufferSize) {
  if (bufferSize == 0 || code == 0) {
    return 0;
  }
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, buffer, bufferSize, nullptr);
  if (length == 0) {
    buffer[0] = '\0';
    return 0;
  }
  // The system's texts end with a period and a line break; a message goes on after them.
  while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r' ||
                        buffer[length - 1] == ' ' || buffer[length - 1] == '.')) {
    --length;
  }
  buffer[length] = '\0';
  return length;
}

bool IsTerminal(StandardStream stream) {
  const HANDLE handle =
      GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

bool AloneInClosingConsole() {
  // Room for two: whether there is a second is all that matters. No console at all gives 0.
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1 && IsTerminal(StandardStream::kOutput);
}

std::uint32_t ProcessorCount() {
  // The mask covers the process's processor group, which is where its threads run.
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0) {
    return 1;
  }
  std::uint32_t count = 0;
  for (; process != 0; process &= process - 1) {
    ++count;
  }
  return count > 0 ? count : 1;
}

// Names between the archives and the system: the ANSI calls read the archive's bytes in the
// system's code page already, so they pass unchanged but for the bytes the games' code page
// leaves undefined, which no system would show alike.

bool SystemName(const std::string& archiveName, std::string& systemName) {
  for (const char c : archiveName) {
    if (!IsWindows1252Character(c)) {
      return false;
    }
  }
  systemName = archiveName;
  return true;
}

bool ArchiveName(const std::string& systemName, std::string& archiveName) {
  archiveName = systemName;
  return true;
}

}  // namespace Os
}  // namespace Util
}  // namespace Tarn
