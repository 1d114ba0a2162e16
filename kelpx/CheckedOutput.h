// Standard output as kelpx writes it: the system's reason for the first write it refused is kept.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace Tarn {
namespace Kelpx {

// Passes everything on to `target` unchanged. A stream records only that a write failed, and by
// the time the command ends and the failure is reported the system's reason is long gone, so
// the reason of the first refused write is taken at once.
class CheckedOutput : public std::streambuf {
 public:
  explicit CheckedOutput(std::streambuf* target);
  // The error code (errno's values) of the first write `target` refused; 0 while none was.
  int FailureCode() const { return failure; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override;

 private:
  void Failed();

  std::streambuf* target;
  int failure = 0;
};

// ": " and the reason why writes to `out` fail, as far as its buffer knows one.
std::string OutputFailureReason(const std::ostream& out);

}  // namespace Kelpx
}  // namespace Tarn
