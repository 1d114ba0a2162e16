// File-system queries and case-insensitive name comparison.
#pragma once

#include <locale>
#include <string>
#include <vector>

#include "Util/Os.h"

namespace Tarn {
namespace Util {

// An existing name that is a file whose bytes can be read: not a directory, FIFO, socket or
// device, nor a link that leads nowhere.
bool IsFile(const std::string& path);
// An existing directory.
bool IsDirectory(const std::string& path);
// An existing directory that is no link.
bool IsPlainDirectory(const std::string& path);
// Anything at all of that name, a link that leads nowhere included.
bool Exists(const std::string& path);
// A symbolic link or another reparse point stands at the name itself.
bool IsLink(const std::string& path);
// Creates one directory whose parent exists; false when it could not.
bool MakeDirectory(const std::string& path);
// Creates the folder `fullPath` (a full path, a separator at its end or not) and every missing
// folder above it; a level that someone else makes meanwhile counts as made. Throws XFileOpen
// naming the first level that could not be made, with the reason its creation failed (a file
// standing at a level above makes the level below it fail); a file standing at `fullPath` itself is
// left for the caller to find.
void MakeFolders(const std::string& fullPath);
// The folders that hold `path`, from the top down, as its prefixes that end before a separator
// (either kind): "a", "a/b" for "a/b/c". Only prefixes of `shortest` characters or more, never
// the empty one, so that a caller can leave out the folders up to a root of its own.
std::vector<std::string> ParentFolders(const std::string& path,
                                       std::string::size_type shortest = 1);
// Removes a file; false when it could not.
bool RemoveFile(const std::string& path);
// Gives the file `from` the name `to`, replacing what stood there (a link itself, never its
// target); false, with both as they were, when it could not.
bool MoveReplacing(const std::string& from, const std::string& to);
// Os::Stamp of the file at `path`, opened for reading for it (links followed); false when it
// cannot be opened or stamped.
bool StampAt(const std::string& path, Os::FileStamp* stamp);
// Lower-cased by the locale's classification (the classic locale folds only A to Z).
std::string ToLower(const std::string& text, const std::locale& locale);
// 0 when equal ignoring case; else the difference of the first differing lower-cased characters
// as signed 8-bit values, or of the lengths when one text is a prefix of the other.
int CompareNoCase(const std::string& a, const std::string& b, const std::locale& locale);

}  // namespace Util
}  // namespace Tarn
