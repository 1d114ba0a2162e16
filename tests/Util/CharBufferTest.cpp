// The byte stream over a borrowed block: bounds, access and the block shared with its owner.
#include "Util/CharBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Util/Exception.h"

namespace Tarn {
namespace Util {
namespace {

// The text of the exception `action` throws, or "" when it throws none of the family.
std::string TextOf(const std::function<void()>& action) {
  // An exception outside the family is not caught here and leaves the helper. The "" of a call
  // that threw nothing cannot pass for a refusal, since each text expected below is non-empty.
  try {
    action();
  } catch (const Exception& e) {
    return e.Text();
  }
  return "";
}

TEST(CharBufferTest, ReadsUpToTheEndAndNoFurther) {
  // No terminating NUL follows the four bytes, so the strings compared below are built with an
  // explicit length.
  const char block[] = {'a', 'b', 'c', 'd'};
  CharBuffer stream("dir", 4, block);
  char bytes[5] = {};
  stream.Read(1, bytes);
  stream.Read(3, bytes + 1);
  EXPECT_EQ("abcd", std::string(bytes, 4));
  EXPECT_TRUE(stream.AtEnd());
  // At position 4 of 4 a read of zero bytes still fits, so it must not throw.
  stream.Read(0, bytes);

  stream.Seek(2);
  // Two bytes remain from position 2. A request for three is refused whole, not cut short to "cd".
  EXPECT_EQ("Couldn't read from dir\n", TextOf([&] { stream.Read(3, bytes); }));
  // A refused read moves nothing.
  EXPECT_EQ(2u, stream.Position());
  stream.Read(2, bytes);
  EXPECT_EQ("cd", std::string(bytes, 2));
}

TEST(CharBufferTest, WritesFillTheOwnersBlockInPlace) {
  char block[4] = {'.', '.', '.', '.'};
  CharBuffer stream("mem", 4, block);
  stream.Seek(1);
  stream.Write(2, "xy");
  EXPECT_EQ(".xy.", std::string(block, 4));
  EXPECT_EQ(3u, stream.Position());

  // Only one byte is left at position 3, so a write of two is refused before its first byte lands:
  // the last '.' must survive.
  EXPECT_EQ("Couldn't write to mem\n", TextOf([&] { stream.Write(2, "zz"); }));
  EXPECT_EQ(".xy.", std::string(block, 4));
  EXPECT_EQ(3u, stream.Position());
  stream.Write(1, "z");
  EXPECT_TRUE(stream.AtEnd());
  // A zero count is accepted at the end because this stream is writable; on a read-only stream the
  // same count throws.
  stream.Write(0, "");
  EXPECT_EQ(".xyz", std::string(block, 4));
}

TEST(CharBufferTest, SeekReachesTheEndButNotBeyond) {
  char block[3] = {'a', 'b', 'c'};
  CharBuffer stream("mem", 3, block);
  // The position may equal the size, which is the end; for three bytes, 4 is the first offset
  // refused.
  stream.Seek(3);
  EXPECT_TRUE(stream.AtEnd());
  stream.Seek(1);
  EXPECT_EQ("Couldn't seek in mem\n", TextOf([&] { stream.Seek(4); }));
  EXPECT_EQ(1u, stream.Position());
  char byte = 0;
  stream.Read(1, &byte);
  EXPECT_EQ('b', byte);
  // The largest 32-bit offset. A bounds check in signed 32-bit arithmetic would take it for -1,
  // below the size, and let it through.
  EXPECT_EQ("Couldn't seek in mem\n", TextOf([&] { stream.Seek(0xFFFFFFFFu); }));
}

TEST(CharBufferTest, ReadOnlyStreamsRefuseEveryWrite) {
  const char block[2] = {'a', 'b'};
  CharBuffer constant("ro", 2, block);
  CharBuffer empty("empty");
  for (CharBuffer* stream : {&constant, &empty}) {
    SCOPED_TRACE(stream->Name());
    // Access is checked whatever the count, so even a write of nothing is refused.
    for (std::uint32_t count : {0u, 1u}) {
      EXPECT_EQ("Couldn't write to " + stream->Name() + "\n",
                TextOf([&] { stream->Write(count, "x"); }));
    }
    EXPECT_EQ(0u, stream->Position());
  }
  EXPECT_EQ('a', block[0]);
}

TEST(CharBufferTest, EmptyStreamHasNothingToRead) {
  CharBuffer stream("member.3do");
  EXPECT_EQ(0u, stream.Size());
  EXPECT_TRUE(stream.AtEnd());
  // With size 0 the start is also the end: seeking to 0 and reading nothing, even into a null
  // pointer, succeed, while one byte more in either call is refused.
  stream.Seek(0);
  stream.Read(0, nullptr);
  char byte;
  EXPECT_EQ("Couldn't read from member.3do\n", TextOf([&] { stream.Read(1, &byte); }));
  EXPECT_EQ("Couldn't seek in member.3do\n", TextOf([&] { stream.Seek(1); }));
}

TEST(CharBufferTest, SetBufferRestartsOverTheNewBlockAndKeepsAccess) {
  // The compressed member's use: built empty, then pointed at the expanded bytes.
  char expanded[3] = {'x', 'y', 'z'};
  CharBuffer member("member.3do");
  // The array is not const, yet the write below is refused: a stream built from a name alone stays
  // read-only when it is given a writable block.
  member.SetBuffer(3, expanded);
  EXPECT_EQ(0u, member.Position());
  EXPECT_EQ(3u, member.Size());
  EXPECT_EQ("member.3do", member.Name());
  EXPECT_EQ("Couldn't write to member.3do\n", TextOf([&] { member.Write(1, "a"); }));
  char bytes[3];
  member.Read(3, bytes);
  EXPECT_EQ("xyz", std::string(bytes, 3));

  char first[2] = {'1', '2'};
  char second[1] = {'3'};
  CharBuffer writable("w", 2, first);
  // Stands at the end of the old block first, so that the position 0 seen afterwards can only come
  // from SetBuffer. A kept position of 2 would lie outside the new one-byte block.
  writable.Seek(2);
  writable.SetBuffer(1, second);
  EXPECT_EQ(0u, writable.Position());
  writable.Write(1, "9");
  EXPECT_EQ('9', second[0]);

  // A constant block cannot be written, even through a stream made writable.
  const char fixed[1] = {'f'};
  writable.SetBuffer(1, fixed);
  // The position is back at 0 with one byte of room, so this refusal comes from access and not
  // from bounds.
  EXPECT_EQ("Couldn't write to w\n", TextOf([&] { writable.Write(1, "9"); }));
  EXPECT_EQ('f', fixed[0]);
}

}  // namespace
}  // namespace Util
}  // namespace Tarn
