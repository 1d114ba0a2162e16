// Composition of the exception texts.
#include "Util/Exception.h"

#include <sstream>

namespace Tarn {
namespace Util {

XUsage::XUsage(const std::string& messageGiven) : message(messageGiven) {}

// Returned exactly as given: unlike the other texts here, no line break is added at the end.
std::string XUsage::Text() const { return message; }

XFileFormat::XFileFormat(const std::string& fileNameGiven, const std::string& messageGiven)
    : fileName(fileNameGiven), message(messageGiven) {}

std::string XFileFormat::Text() const {
  // Only strings are inserted, so the global locale cannot alter this text and none is set.
  std::ostringstream text;
  text << "A possible error was found in file " << fileName << "\n" << message << "\n";
  return text.str();
}

XFileOpen::XFileOpen(const std::string& fileNameGiven, std::uint32_t errorCodeGiven)
    : FileError(fileNameGiven, errorCodeGiven) {}

std::string XFileOpen::Text() const { return "Couldn't open " + fileName + "\n"; }

XFileRead::XFileRead(const std::string& fileNameGiven, std::uint32_t errorCodeGiven)
    : FileError(fileNameGiven, errorCodeGiven) {}

// Reads the same for a system failure and for a file that ended early; only ErrorCode() can tell
// them apart, being 0 for the latter.
std::string XFileRead::Text() const { return "Couldn't read from " + fileName + "\n"; }

XFileWrite::XFileWrite(const std::string& fileNameGiven, std::uint32_t errorCodeGiven)
    : FileError(fileNameGiven, errorCodeGiven) {}

// BinaryFile::Truncate reports its failures through this type too.
std::string XFileWrite::Text() const { return "Couldn't write to " + fileName + "\n"; }

XFileSeek::XFileSeek(const std::string& fileNameGiven, std::uint32_t errorCodeGiven)
    : FileError(fileNameGiven, errorCodeGiven) {}

// Also what a BinaryFile reports when its position or size cannot be obtained, not just a refused
// move.
std::string XFileSeek::Text() const { return "Couldn't seek in " + fileName + "\n"; }

XAssertion::XAssertion(const char* expressionGiven, const char* fileGiven, int lineGiven)
    : expression(expressionGiven), file(fileGiven), line(lineGiven) {}

std::string XAssertion::Text() const {
  // The classic locale keeps the line number free of digit grouping.
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << "Assertion failure at " << file << ": " << line << "\n" << expression << "\n";
  return text.str();
}

}  // namespace Util
}  // namespace Tarn
