// Counting, sharing and releasing through SPtr and SArrayPtr.
#include "Util/SPtr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/AssertionText.h"

namespace Tarn {
namespace Util {
namespace {

// Records every destruction, so a test sees which object went and when.
struct Tracked {
  explicit Tracked(int tag = 0) : id(tag) {}
  ~Tracked() { destroyed.push_back(id); }
  int id;
  static std::vector<int> destroyed;
};
std::vector<int> Tracked::destroyed;

class SPtrTest : public ::testing::Test {
 protected:
  void SetUp() override { Tracked::destroyed.clear(); }
};

using ::Tarn::Test::AssertionText;

TEST_F(SPtrTest, EmptyPointersHoldNothing) {
  SPtr<Tracked> fromNull(nullptr);
  SPtr<Tracked> byDefault;
  EXPECT_TRUE(fromNull.IsNull());
  EXPECT_TRUE(byDefault.IsNull());
  {
    SPtr<Tracked> copy(fromNull);
    EXPECT_TRUE(copy.IsNull());
    EXPECT_EQ(nullptr, copy.Get());
    copy = byDefault;
    EXPECT_TRUE(copy.IsNull());
  }
  EXPECT_TRUE(Tracked::destroyed.empty());
}

TEST_F(SPtrTest, LastHolderDestroysTheObject) {
  {
    SPtr<Tracked> a(new Tracked(1));
    EXPECT_TRUE(a.IsUnique());
    {
      SPtr<Tracked> b(a);
      SPtr<Tracked> c;
      c = b;
      EXPECT_FALSE(a.IsUnique());
      EXPECT_EQ(1, c->id);
      EXPECT_EQ(a.Get(), c.Get());
    }
    EXPECT_TRUE(a.IsUnique());
    EXPECT_TRUE(Tracked::destroyed.empty());
  }
  EXPECT_EQ(std::vector<int>{1}, Tracked::destroyed);
}

TEST_F(SPtrTest, AssigningWhatIsAlreadyHeldChangesNothing) {
  SPtr<Tracked> a(new Tracked(1));
  SPtr<Tracked>& alias = a;
  a = alias;
  EXPECT_TRUE(a.IsUnique());

  // Assigning its own raw pointer must not start a second count for the same object.
  a = a.Get();
  EXPECT_TRUE(a.IsUnique());

  SPtr<Tracked> b(a);
  b = a;
  a = b;
  EXPECT_FALSE(a.IsUnique());
  b = SPtr<Tracked>();
  EXPECT_TRUE(a.IsUnique());
  EXPECT_TRUE(Tracked::destroyed.empty());
}

TEST_F(SPtrTest, ReassigningTheLastHolderDestroysTheOldObjectFirst) {
  SPtr<Tracked> a(new Tracked(1));
  a = new Tracked(2);
  EXPECT_EQ(std::vector<int>{1}, Tracked::destroyed);
  EXPECT_EQ(2, a->id);
  EXPECT_TRUE(a.IsUnique());

  SPtr<Tracked> other(new Tracked(3));
  a = other;
  EXPECT_EQ((std::vector<int>{1, 2}), Tracked::destroyed);
  EXPECT_FALSE(other.IsUnique());

  a = nullptr;
  EXPECT_TRUE(a.IsNull());
  EXPECT_TRUE(other.IsUnique());
}

// The old object went before its share of the new one was taken: `head = head->next` read the
// next pointer from freed memory.
TEST_F(SPtrTest, AssigningAValueOnlyTheOldObjectHoldsKeepsItAlive) {
  struct Node {
    explicit Node(int tag) : tracked(tag) {}
    Tracked tracked;
    SPtr<Node> next;
  };
  SPtr<Node> head(new Node(1));
  head->next = new Node(2);
  head->next->next = new Node(3);
  head = head->next;
  EXPECT_EQ(2, head->tracked.id);
  EXPECT_EQ(std::vector<int>{1}, Tracked::destroyed);
  head = head->next;
  head = nullptr;
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Tracked::destroyed);
}

TEST_F(SPtrTest, CheckedAccessOfAnEmptyPointerThrows) {
  SPtr<Tracked> empty;
  try {
    (void)empty->id;
    FAIL() << "operator-> did not throw";
  } catch (const XAssertion& e) {
    // The checks of operator->, operator* and IsUnique, in that order in the source.
    EXPECT_EQ(AssertionText("Util/SPtr.h", "!IsNull()", 1), e.Text());
  }
  try {
    (void)empty.IsUnique();
    FAIL() << "IsUnique did not throw";
  } catch (const XAssertion& e) {
    EXPECT_EQ(AssertionText("Util/SPtr.h", "!IsNull()", 3), e.Text());
  }
}

TEST_F(SPtrTest, ArrayPointerFreesEveryElement) {
  {
    SArrayPtr<Tracked> a(new Tracked[3]);
    SArrayPtr<Tracked> b(a);
    a = SArrayPtr<Tracked>();
    EXPECT_TRUE(a.IsNull());
    EXPECT_TRUE(Tracked::destroyed.empty());
  }
  // delete[] runs all three destructors; a plain delete would run one (and upset the allocator).
  EXPECT_EQ(3u, Tracked::destroyed.size());
}

}  // namespace
}  // namespace Util
}  // namespace Tarn
