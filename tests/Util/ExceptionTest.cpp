// The texts of the exception family and the assertion check.
#include "Util/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/ThrownText.h"

namespace Tarn {
namespace Util {
namespace {

using ::Tarn::Test::ThrownText;

// One row of the table. The throw is held as a std::function so that rows raising different
// exception types fit in one vector.
struct TextCase {
  const char* what;
  std::function<void()> raise;
  std::string expected;
};

// X is named by the caller and Args are deduced. Literals arrive as pointers and are captured by
// value, which is sound because literals outlive the lambda. The exception is built anew at each
// call, not when the table is filled.
template <typename X, typename... Args>
std::function<void()> Raise(Args... args) {
  return [=] { throw X(args...); };
}

TEST(ExceptionTest, TextsAreComposedExactly) {
  // The usage text passes through unchanged, with no newline added, while the others end in one.
  // An empty format message therefore leaves two newlines in a row. Line numbers are plain
  // decimal, without digit grouping and with their sign.
  const std::vector<TextCase> cases = {
      {"usage", Raise<XUsage>(".DAT file not found"), ".DAT file not found"},
      {"usage empty", Raise<XUsage>(""), ""},
      {"format", Raise<XFileFormat>("C:\\g\\a.dat", "DAT file not recognized"),
       "A possible error was found in file C:\\g\\a.dat\nDAT file not recognized\n"},
      {"format empty message", Raise<XFileFormat>("a.dat", ""),
       "A possible error was found in file a.dat\n\n"},
      {"open", Raise<XFileOpen>("/g/a.dat"), "Couldn't open /g/a.dat\n"},
      {"read", Raise<XFileRead>("/g/a.dat"), "Couldn't read from /g/a.dat\n"},
      {"write", Raise<XFileWrite>("/g/a.dat"), "Couldn't write to /g/a.dat\n"},
      {"seek", Raise<XFileSeek>("/g/a.dat"), "Couldn't seek in /g/a.dat\n"},
      {"assertion", Raise<XAssertion>("!IsNull()", "Util/SPtr.h", 1234567),
       "Assertion failure at Util/SPtr.h: 1234567\n!IsNull()\n"},
      {"assertion negative line", Raise<XAssertion>("x", "f.cpp", -5),
       "Assertion failure at f.cpp: -5\nx\n"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Read through the root of the family, as the driver reads every failure.
    EXPECT_EQ(c.expected, ThrownText<Exception>(c.raise));
  }
}

TEST(ExceptionTest, CopiesAndRepeatedCallsGiveTheSameText) {
  const XAssertion original("a == b", "x.cpp", 7);
  const XAssertion copy(original);
  EXPECT_EQ("Assertion failure at x.cpp: 7\na == b\n", copy.Text());
  // Asking twice must not change the answer, as it would if Text() appended to or gave away a
  // stored string.
  EXPECT_EQ(original.Text(), original.Text());

  const XFileFormat format("f.dat", "bad");
  const XFileFormat formatCopy = format;
  EXPECT_EQ("A possible error was found in file f.dat\nbad\n", formatCopy.Text());
}

// Each handler names an intermediate root, so an exception moved to the other branch would escape
// its handler and fail the test.
TEST(ExceptionTest, FamilyIsCaughtThroughItsRoots) {
  try {
    throw XFileSeek("s");
  } catch (const RuntimeError& e) {
    EXPECT_EQ("Couldn't seek in s\n", e.Text());
  }
  try {
    throw XAssertion("e", "f", 1);
  } catch (const LogicError& e) {
    EXPECT_EQ("Assertion failure at f: 1\ne\n", e.Text());
  }
}

TEST(ExceptionTest, AssertThrowsWithTheConditionAsWrittenAndItsPlace) {
  // Counts how often the macro evaluates its condition. The first evaluation makes it 1, so 1 == 2
  // fails and throws; the second makes it 2 and passes.
  int evaluations = 0;
  // The assertion must stay exactly two lines below this one, as its own line number is part of
  // the expected text. A line inserted between them breaks the test.
  const int line = __LINE__ + 2;
  try {
    UTIL_ASSERT(++evaluations == 2 && sizeof(int) > 0);
    FAIL() << "no exception";
  } catch (const XAssertion& e) {
    // The source file as the build names it (relative to the source tree), the condition as
    // the preprocessor spells it.
    EXPECT_EQ("Assertion failure at tests/Util/ExceptionTest.cpp: " + std::to_string(line) +
                  "\n++evaluations == 2 && sizeof(int) > 0\n",
              e.Text());
  }
  // A macro that evaluated the condition again while composing the text would leave 2 here.
  EXPECT_EQ(1, evaluations);

  // The counter goes from 1 to 2, so the condition holds and nothing may be thrown; an exception
  // here would leave the test.
  UTIL_ASSERT(++evaluations == 2);
  EXPECT_EQ(2, evaluations);
}

TEST(ExceptionTest, AssertAsShowsItsTextInPlaceOfTheCondition) {
  int evaluations = 0;
  // Tied to the assertion two lines down, as in the test above: the given text replaces only the
  // condition, and file and line are still those of the call.
  const int line = __LINE__ + 2;
  try {
    UTIL_ASSERT_AS(++evaluations == 2, "count == 2");
    FAIL() << "no exception";
  } catch (const XAssertion& e) {
    EXPECT_EQ("Assertion failure at tests/Util/ExceptionTest.cpp: " + std::to_string(line) +
                  "\ncount == 2\n",
              e.Text());
  }
  // The condition is still evaluated, and just once, though its spelling is not shown.
  EXPECT_EQ(1, evaluations);

  UTIL_ASSERT_AS(++evaluations == 2, "count == 2");
  EXPECT_EQ(2, evaluations);
}

}  // namespace
}  // namespace Util
}  // namespace Tarn
