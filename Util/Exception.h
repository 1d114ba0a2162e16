// The exception family every failure of the tool travels in, and the always-on assertion check.
#pragma once

#include <cstdint>
#include <string>

namespace Tarn {
namespace Util {

// Each exception keeps only the facts of its failure; Text composes the user's message anew on
// every call. The family deliberately does not derive from std::exception.
class Exception {
 public:
  virtual ~Exception() = default;
  virtual std::string Text() const = 0;
};

// Failures caused by input, files and requests.
class RuntimeError : public Exception {
 public:
  std::string Text() const override = 0;
};

// Programming errors.
class LogicError : public Exception {
 public:
  std::string Text() const override = 0;
};

class XUsage : public RuntimeError {
 public:
  explicit XUsage(const std::string& messageGiven);
  std::string Text() const override;

 private:
  std::string message;
};

class XFileFormat : public RuntimeError {
 public:
  XFileFormat(const std::string& fileNameGiven, const std::string& messageGiven);
  std::string Text() const override;
  const std::string& FileName() const { return fileName; }
  const std::string& Message() const { return message; }

 private:
  std::string fileName;
  std::string message;
};

// What the four file failures share: the file's name and the system's error code at the failing
// call (Os::LastError), 0 when the system reported none (a file that ends early, a name too long
// to resolve). The code is a fact for callers that explain failures; Text leaves it out.
class FileError : public RuntimeError {
 public:
  std::string Text() const override = 0;
  const std::string& FileName() const { return fileName; }
  std::uint32_t ErrorCode() const { return errorCode; }

 protected:
  FileError(const std::string& fileNameGiven, std::uint32_t errorCodeGiven)
      : fileName(fileNameGiven), errorCode(errorCodeGiven) {}
  std::string fileName;
  std::uint32_t errorCode;
};

class XFileOpen : public FileError {
 public:
  explicit XFileOpen(const std::string& fileNameGiven, std::uint32_t errorCodeGiven = 0);
  std::string Text() const override;
};

class XFileRead : public FileError {
 public:
  explicit XFileRead(const std::string& fileNameGiven, std::uint32_t errorCodeGiven = 0);
  std::string Text() const override;
};

class XFileWrite : public FileError {
 public:
  explicit XFileWrite(const std::string& fileNameGiven, std::uint32_t errorCodeGiven = 0);
  std::string Text() const override;
};

class XFileSeek : public FileError {
 public:
  explicit XFileSeek(const std::string& fileNameGiven, std::uint32_t errorCodeGiven = 0);
  std::string Text() const override;
};

class XAssertion : public LogicError {
 public:
  // Both texts must live for the whole run (string literals): they are kept as pointers.
  XAssertion(const char* expressionGiven, const char* fileGiven, int lineGiven);
  std::string Text() const override;

 private:
  const char* expression;
  const char* file;
  int line;
};

}  // namespace Util
}  // namespace Tarn

// Active in every build: a failed check is an ordinary exception, reported like any other.
#define UTIL_ASSERT(condition)                                        \
  do {                                                                \
    if (!(condition)) {                                               \
      throw ::Tarn::Util::XAssertion(#condition, __FILE__, __LINE__); \
    }                                                                 \
  } while (false)

// As UTIL_ASSERT, but the failure shows `text` (a string literal) in place of the condition's
// source: where a message users know names the check in words of its own, the code keeps that
// message and is free to name its values for what they hold. Keep each use on one line, since
// compilers disagree on the line of a call spread over several.
#define UTIL_ASSERT_AS(condition, text)                         \
  do {                                                          \
    if (!(condition)) {                                         \
      throw ::Tarn::Util::XAssertion(text, __FILE__, __LINE__); \
    }                                                           \
  } while (false)
