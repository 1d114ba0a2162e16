// The operating-system layer: the few file-system calls the tool makes, with Win32's contracts.
//
// Each call keeps the arguments and results of the KERNEL32 function it stands for, so the code
// above reads the same on every build. The build links exactly one implementation: OsWin32.cpp
// forwards to KERNEL32's ANSI functions, OsPosix.cpp supplies the same behaviour on POSIX.
#pragma once

#include <cstdint>
#include <string>

namespace Tarn {
namespace Util {
namespace Os {

// An open file; opaque to everything above this layer.
struct File;
using FileHandle = File*;

// A running directory enumeration.
struct Search;
using SearchHandle = Search*;

// The invalid-handle marker (Win32's INVALID_HANDLE_VALUE).
FileHandle InvalidFile();
SearchHandle InvalidSearch();

// Desired access.
constexpr std::uint32_t kGenericRead = 0x80000000u;
constexpr std::uint32_t kGenericWrite = 0x40000000u;
// Share modes.
constexpr std::uint32_t kShareNone = 0;
constexpr std::uint32_t kShareRead = 1;
// Dispositions.
constexpr std::uint32_t kCreateNew = 1;
constexpr std::uint32_t kCreateAlways = 2;
constexpr std::uint32_t kOpenExisting = 3;
// Move methods.
constexpr std::uint32_t kFileBegin = 0;
constexpr std::uint32_t kFileCurrent = 1;

// The result of a failed position or size call, and of an attribute query for a missing name.
constexpr std::uint32_t kInvalidValue = 0xFFFFFFFFu;
constexpr std::uint32_t kAttributeDirectory = 16;
// Something that is neither a directory nor a file on a disk (FILE_ATTRIBUTE_DEVICE); on POSIX a
// FIFO, socket or device, and a link that leads nowhere.
constexpr std::uint32_t kAttributeDevice = 0x40;
// A symbolic link or another reparse point, reported for the name itself rather than followed.
constexpr std::uint32_t kAttributeReparsePoint = 0x400;

// The longest full path plus its terminating zero.
constexpr std::uint32_t kMaxPath = 260;

// The separator this platform writes into full paths ('\' on Windows, '/' on POSIX); both '/'
// and '\' are taken as separators on input everywhere.
extern const char kSeparator;
inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Whether two names that differ only in letter case always name the same entry. Every build
// finds an existing name whatever its case; on POSIX two spellings can still be two entries.
extern const bool kNamesIgnoreCase;

// GetFullPathNameA: writes the absolute form of `name` into `buffer` (of `bufferSize` bytes) and
// returns its length without the terminating zero; 0 on failure; the size needed (with the zero)
// when the buffer is too small. `*filePart` is set to the start of the last component within
// `buffer`, or to null when the full path ends with a separator. Never looks at the disk.
std::uint32_t FullPathName(const char* name, std::uint32_t bufferSize, char* buffer,
                           char** filePart);

// True when the component starting at `component` within the full path `path` stands directly in
// a root ("C:\x" on Windows, "/x" on POSIX): cutting that component away must keep the root's
// separator, or no directory is left.
bool IsEntryOfRoot(const char* path, const char* component);

// GetFileAttributesA: the attribute bits of `name`, or kInvalidValue when it cannot be found. A
// link at `name` itself is not followed: it reads kAttributeReparsePoint, with
// kAttributeDirectory when it leads to a directory.
std::uint32_t Attributes(const char* name);

// CreateFileA with no security attributes, flags 0 and no template: a handle or InvalidFile().
// Share modes hold between processes as well as within one; a refused share empties nothing.
// Only a file on a disk is opened: a pipe, a device or a FIFO is refused (GetFileType), without
// ever waiting for a peer.
FileHandle Open(const char* name, std::uint32_t access, std::uint32_t share,
                std::uint32_t disposition);

// ReadFile / WriteFile: move up to `size` bytes in one call; the count moved is stored in `*done`.
bool Read(FileHandle file, void* buffer, std::uint32_t size, std::uint32_t* done);
bool Write(FileHandle file, const void* buffer, std::uint32_t size, std::uint32_t* done);

// SetFilePointer without a high part: `distance` is signed, so from the start a target of 2^31
// or more fails; from the current position one up to 2^32 - 1 can be reached. A target before
// the start or beyond fails and leaves the position. Returns the new position or kInvalidValue.
std::uint32_t Seek(FileHandle file, std::int32_t distance, std::uint32_t moveMethod);

// GetFileSize without a high part: the length or kInvalidValue.
std::uint32_t Size(FileHandle file);

// GetFileSize with its high part: the whole length, for checks that a file can back a size.
bool LongSize(FileHandle file, std::uint64_t* size);

// What tells a file from another put at its name, and its state from a later one: the file's
// volume and number on it, its length, and the times of its last write and (POSIX) its last
// change, which no program can set back.
struct FileStamp {
  std::uint64_t volume = 0;
  std::uint64_t number = 0;
  std::uint64_t length = 0;
  std::uint64_t written = 0;
  std::uint64_t changed = 0;
  bool operator==(const FileStamp& other) const {
    return volume == other.volume && number == other.number && length == other.length &&
           written == other.written && changed == other.changed;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// GetFileInformationByHandle's identity, length and last write time.
bool Stamp(FileHandle file, FileStamp* stamp);

// SetEndOfFile: ends the file at the current position.
bool SetEnd(FileHandle file);

// CloseHandle.
void Close(FileHandle file);

// One entry of a directory enumeration (WIN32_FIND_DATAA's name and attributes).
struct FindData {
  std::uint32_t attributes;
  char fileName[kMaxPath];
};

// FindFirstFileA / FindNextFileA / FindClose over a pattern that ends in "*" (every entry of a
// directory, "." and ".." included).
SearchHandle FindFirst(const char* pattern, FindData* data);
bool FindNext(SearchHandle search, FindData* data);
void FindEnd(SearchHandle search);

// CreateDirectoryA with no security attributes: creates one directory whose parent exists.
bool MakeDirectory(const char* name);

// DeleteFileA: removes a file.
bool RemoveFile(const char* name);

// MoveFileExA with MOVEFILE_REPLACE_EXISTING: gives the file `from` the name `to` in one step,
// replacing a file (or a link, never its target) of that name. Fails, leaving both as they were,
// when `to` is a directory or a file that is open without sharing.
bool Move(const char* from, const char* to);

// Folders held open. A run writes through them, so that what it checked is what it writes
// into: on Windows a held folder cannot be renamed, replaced or removed; on POSIX it can be, but
// every name made through the handle is made in that very folder, wherever it has gone. Names
// given with a folder are one component each, and a folder's own name never passes through a
// link.
struct Folder;
using FolderHandle = Folder*;
FolderHandle InvalidFolder();

// Opens the existing directory `name` (a full path, links in it followed: the caller chose it).
// InvalidFolder() when it is no directory or cannot be opened, with LastError's reason the one a
// file's creation in it would give (a missing folder is a missing path).
FolderHandle OpenFolder(const char* name);

// Opens the entry `name` of `parent` as a folder, found whatever its case as any name is; with
// `create`, makes it first when nothing of that name stands there, as CreateDirectoryA would. A
// link or any other reparse point is never opened. InvalidFolder() when it is not opened, with
// `*found` set to what stands at the name (Attributes' bits; kInvalidValue for nothing) and
// LastError telling why, the creation's own reason when that failed.
FolderHandle OpenSubFolder(FolderHandle parent, const char* name, bool create,
                           std::uint32_t* found);

// Closes a folder handle.
void CloseFolder(FolderHandle folder);

// Stamp for a held folder: GetFileInformationByHandle on its handle. Its volume and number tell
// it from every other folder, whatever path reached it.
bool FolderStamp(FolderHandle folder, FileStamp* stamp);

// Creates the new file `name` (taken exactly as given) in `folder` for reading and writing, held
// so that no other opener or remover can take it until it is closed: CREATE_NEW with delete
// sharing only, so that the holder's own MoveInFolder can still give it its final name, and its
// holder can read back what it wrote without letting go. InvalidFile() when it cannot be
// created; LastError gives kErrorFileExists when the name is taken.
FileHandle CreateInFolder(FolderHandle folder, const char* name);

// Move within one folder: the entry `from` (exactly as given) of `folder` takes the name `to`,
// found whatever its case as Move finds it and replaced as Move replaces it. `from` may be held
// by the caller's own handle from CreateInFolder.
//
// Given `unchanged`, the move is made only when `to` still leads (links followed, as Open
// follows them) to a file on a disk whose Stamp is `unchanged`: for a writer that made the new
// file from the old one, whose change by another program meanwhile the move would lose. On
// POSIX the check is made while the file is held as a replacement holds it, so that no other
// writer of this layer can replace it between the check and the move, and where the file system
// can exchange two names in one step the move is such an exchange, checked again, so that a
// program that moves or removes the file meanwhile loses nothing either (one that writes into it
// in place can still be too late to be seen). False, `to` left as it is, with LastError
// kErrorFileChanged when it is another file, another state of it or nothing.
bool MoveInFolder(FolderHandle folder, const char* from, const char* to,
                  const FileStamp* unchanged = nullptr);

// MoveFileExA without MOVEFILE_REPLACE_EXISTING within one folder: the entry `from` (exactly as
// given) of `folder` takes the name `to` only where no entry of that name stands in any case, as
// Move finds names, checked by the system itself as the name is given. False, with
// kErrorFileExists, when one stands there; `from` is then left as it was.
bool MoveNewInFolder(FolderHandle folder, const char* from, const char* to);

// Removes the entry `name` (exactly as given) of `folder` only when it is a file on a disk, not
// a link, and nobody holds it open; false otherwise, and when it cannot be removed.
bool RemoveUnheld(FolderHandle folder, const char* name);

// FindFirstFileA over every entry of a held folder; FindNext and FindEnd go on with it.
SearchHandle FindFirstIn(FolderHandle folder, FindData* data);

// Unnamed files: a file made in a folder with no name, which a kill or a failure leaves
// nowhere, and which takes its name in one step once its bytes are all written. Only some
// systems have them; where there are none (Windows) or the folder's file system refuses them,
// CreateUnnamedInFolder fails with kErrorNotSupported and the caller writes under a name of its
// own instead.
//
// Creates an unnamed file in `folder` for writing. InvalidFile() when it cannot be made;
// LastError gives kErrorNotSupported when the system or the file system has no unnamed files.
// Given the `name` it is to take, it also fails, with kErrorFileExists, where an entry of that
// name stands in the folder in any case as NameInFolder finds names (from what this process knows
// of the folder, without asking the disk again): such a file is replaced by a move, which only a
// file written under a name of its own can make.
FileHandle CreateUnnamedInFolder(FolderHandle folder, const char* name = nullptr);

// Gives the unnamed file `file` of `folder` the name `name` (taken exactly as given), only when
// no entry of that name stands there in any case as Move finds names. With `hold`, the file is
// held from then on as CreateInFolder's files are, so that MoveInFolder can move it on; without,
// it is the finished file and may be opened by anyone. False, the file still unnamed, when the
// name is taken (kErrorFileExists) or the name cannot be given (kErrorNotSupported when the
// system cannot name an unnamed file after all: its bytes must then be written anew).
bool NameInFolder(FolderHandle folder, FileHandle file, const char* name, bool hold);

// GetCurrentProcessId: no other running process has the same.
std::uint32_t ProcessId();

// Makes standard output and standard error carry bytes unchanged ("\n" stays one character). A
// standard stream that was closed stays unusable, rather than lending its number to the next
// file opened, whose bytes the console output would then overwrite.
void SetBinaryConsole();

// Why a call failed, and what the console is: what a program needs to explain a failure in the
// system's own words and to draw a progress line only where someone watches.

// GetLastError: the code of the calling thread's last failed call of this layer (errno on
// POSIX); meaningful only right after a call that reported failure.
std::uint32_t LastError();

// The code LastError gives when a file to be created new exists already (ERROR_FILE_EXISTS;
// EEXIST on POSIX).
extern const std::uint32_t kErrorFileExists;
// The code LastError gives when a file to be opened or moved does not exist (ERROR_FILE_NOT_FOUND;
// ENOENT on POSIX).
extern const std::uint32_t kErrorFileMissing;
// The code LastError gives when a file to be replaced is no longer what the caller stamped
// (ERROR_FILE_INVALID; ESTALE on POSIX).
extern const std::uint32_t kErrorFileChanged;
// The code LastError gives when a call has no form on this system or file system
// (ERROR_NOT_SUPPORTED; EOPNOTSUPP on POSIX).
extern const std::uint32_t kErrorNotSupported;

// FormatMessageA from the system's message table: writes the text for `code` into `buffer` (of
// `bufferSize` bytes, always terminated) without a trailing line break or period and returns its
// length; 0 when the system has no text for it.
std::uint32_t ErrorText(std::uint32_t code, char* buffer, std::uint32_t bufferSize);

// The standard streams, as GetStdHandle names them.
enum class StandardStream { kOutput, kError };

// Whether the stream is a terminal (a console on Windows) rather than a file or a pipe.
bool IsTerminal(StandardStream stream);

// Whether the process is alone in a console that closes when it exits, standard output on that
// console: on Windows, GetConsoleProcessList lists the process alone, as when Explorer starts a
// console program (a console shared with cmd.exe or a script lists them too). Never on POSIX,
// where a terminal outlives the programs started in it.
bool AloneInClosingConsole();

// GetProcessAffinityMask: how many processors the process may run on, as its affinity (set by
// taskset, a container or the parent) allows, not how many the machine has; at least 1
// (sched_getaffinity on POSIX).
std::uint32_t ProcessorCount();

// Names between the archives and the system. Unlike the calls above, these stand for no call of
// KERNEL32's: Windows needs none, as its ANSI calls read names in the system's code page already.

// A member name, text of the games' code page (Windows-1252), in the form the system's calls and
// its terminal take, into `systemName`: UTF-8 on POSIX; on Windows the same bytes. False, with
// `systemName` unspecified, for a byte the code page leaves undefined.
bool SystemName(const std::string& archiveName, std::string& systemName);

// The reverse, for a name the system or the user gave: false when it cannot be spelled in the
// games' code page (on POSIX: it is not valid UTF-8, or holds a character Windows-1252 lacks).
bool ArchiveName(const std::string& systemName, std::string& archiveName);

}  // namespace Os
}  // namespace Util
}  // namespace Tarn
