// Standard output that keeps why it failed.
#include "kelpx/CheckedOutput.h"

#include <cerrno>
#include <system_error>

namespace Tarn {
namespace Kelpx {

// No put area is set up, so single characters arrive in overflow and blocks in xsputn, and nothing
// waits here; target must outlive this buffer.
CheckedOutput::CheckedOutput(std::streambuf* targetGiven) : target(targetGiven) {}

void CheckedOutput::Failed() {
  if (failure == 0) {
    // A refusal that left no code behind is still a failed write.
    failure = errno != 0 ? errno : EIO;
  }
}

CheckedOutput::int_type CheckedOutput::overflow(int_type c) {
  // An eof argument carries no character, so success is reported without touching target.
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  // Cleared first, so that Failed cannot pick up a code left by an earlier call.
  errno = 0;
  if (traits_type::eq_int_type(target->sputc(traits_type::to_char_type(c)), traits_type::eof())) {
    Failed();
    return traits_type::eof();
  }
  return c;
}

std::streamsize CheckedOutput::xsputn(const char* bytes, std::streamsize count) {
  errno = 0;
  const std::streamsize written = target->sputn(bytes, count);
  // A short count is a failure too: 3 of 10 bytes taken records the code and returns 3.
  if (written != count) {
    Failed();
  }
  return written;
}

int CheckedOutput::sync() {
  errno = 0;
  if (target->pubsync() != 0) {
    Failed();
    return -1;
  }
  return 0;
}

std::string OutputFailureReason(const std::ostream& out) {
  const auto* checked = dynamic_cast<const CheckedOutput*>(out.rdbuf());
  // Another kind of buffer, or no recorded failure, gives EIO's message.
  const int code = checked != nullptr && checked->FailureCode() != 0 ? checked->FailureCode() : EIO;
  return ": " + std::generic_category().message(code);
}

}  // namespace Kelpx
}  // namespace Tarn
