// The whole of a stream as text, for comparing a member's bytes in one expectation.
#pragma once

#include <string>

#include "Util/BinaryStream.h"
#include "Util/SPtr.h"

namespace Tarn {
namespace Test {

// Size() bytes read from where the stream stands, as a stream just opened does.
inline std::string ReadAll(Util::BinaryStream& stream) {
  std::string text(stream.Size(), '\0');
  stream.Read(stream.Size(), &text[0]);
  return text;
}

inline std::string ReadAll(const Util::SPtr<Util::BinaryStream>& stream) {
  return ReadAll(*stream);
}

}  // namespace Test
}  // namespace Tarn
