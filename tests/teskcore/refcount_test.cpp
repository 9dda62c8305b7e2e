/*
 * Exercises an intrusive count that starts at zero and deletes its object when Release takes away
 * the last reference. The test classes count destructor runs in g_destroyed, which each test
 * resets first, so a leak shows as too few and a double delete as too many. Creating an object
 * takes no reference: its creator must call AddRef or hand it to an intrusive_ptr.
 */
#include "teskcore/utility/RefCountedObject.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <thread>
#include <vector>

namespace teskcore::utility {
namespace {

std::atomic<int> g_destroyed{0};

class Counted : public RefCountedObject {
 protected:
  ~Counted() override { ++g_destroyed; }
};

// Takes and drops a reference while being destroyed, as an owner notified
// from its destructor might.
class Reentrant : public RefCountedObject {
 protected:
  ~Reentrant() override {
    // A plain count would go from zero to one and back here, and that second zero must not start
    // another delete.
    AddRef();
    Release();
    ++g_destroyed;
  }
};

TEST(RefCountedObjectTest, LastReleaseDeletesOnce) {
  g_destroyed = 0;
  auto* object = new Counted;
  EXPECT_EQ(object->GetRefCount(), 0u);
  object->AddRef();
  object->AddRef();
  EXPECT_EQ(object->GetRefCount(), 2u);
  object->Release();
  EXPECT_EQ(g_destroyed.load(), 0);
  object->Release();
  EXPECT_EQ(g_destroyed.load(), 1);
}

TEST(RefCountedObjectTest, ReferencesTakenDuringDestructionDoNotDeleteAgain) {
  g_destroyed = 0;
  auto* object = new Reentrant;
  object->AddRef();
  object->Release();
  EXPECT_EQ(g_destroyed.load(), 1);
}

TEST(RefCountedObjectTest, ConcurrentHoldersDeleteExactlyOnce) {
  g_destroyed = 0;
  for (int round = 0; round < 20; ++round) {
    auto* object = new Counted;
    object->AddRef();  // the creator's reference
    std::vector<std::thread> holders;
    for (int t = 0; t < 8; ++t) {
      // Taken before the thread starts, so the creator's Release below cannot delete the object
      // while a holder is still starting.
      object->AddRef();
      holders.emplace_back([object] {
        for (int i = 0; i < 1000; ++i) {
          object->AddRef();
          object->Release();
        }
        object->Release();
      });
    }
    object->Release();
    for (auto& holder : holders) holder.join();
  }
  EXPECT_EQ(g_destroyed.load(), 20);
}

TEST(RefCountedObjectTest, IntrusivePointerHoldsACount) {
  g_destroyed = 0;
  {
    boost::intrusive_ptr<Counted> first(new Counted);
    const boost::intrusive_ptr<Counted> second = first;
    EXPECT_EQ(first->GetRefCount(), 2u);
    first.reset();
    EXPECT_EQ(g_destroyed.load(), 0);
  }
  EXPECT_EQ(g_destroyed.load(), 1);
}

}  // namespace
}  // namespace teskcore::utility
