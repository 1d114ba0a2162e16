// The exception family every failure of the tool travels in, and the always-on assertion check.
#pragma once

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

 private:
  std::string fileName;
  std::string message;
};

class XFileOpen : public RuntimeError {
 public:
  explicit XFileOpen(const std::string& fileNameGiven);
  std::string Text() const override;

 private:
  std::string fileName;
};

class XFileRead : public RuntimeError {
 public:
  explicit XFileRead(const std::string& fileNameGiven);
  std::string Text() const override;

 private:
  std::string fileName;
};

class XFileWrite : public RuntimeError {
 public:
  explicit XFileWrite(const std::string& fileNameGiven);
  std::string Text() const override;

 private:
  std::string fileName;
};

class XFileSeek : public RuntimeError {
 public:
  explicit XFileSeek(const std::string& fileNameGiven);
  std::string Text() const override;

 private:
  std::string fileName;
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
