#pragma once

#include <atomic>
#include <cstdint>

namespace teskcore::utility {

// Objects handed across the host boundary are shared by count, not by
// smart pointer, so both sides agree on one layout.
class RefCountedInterface {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;

 protected:
  ~RefCountedInterface() = default;
};

// Starts with a count of 0: the creator takes the first reference. The
// Release that takes the count to zero deletes the object once; the guard
// keeps references taken and dropped during destruction from deleting again.
class RefCountedObject : public virtual RefCountedInterface {
 public:
  RefCountedObject() = default;
  RefCountedObject(const RefCountedObject&) = delete;
  RefCountedObject& operator=(const RefCountedObject&) = delete;

  void AddRef() override;
  void Release() override;

  std::uint32_t GetRefCount() const { return ref_count_.load(std::memory_order_acquire); }

 protected:
  virtual ~RefCountedObject() = default;

 private:
  std::atomic<std::uint32_t> ref_count_{0};
  std::uint16_t deletion_guard_ = 0;
};

// Lets boost::intrusive_ptr hold any counted object.
inline void intrusive_ptr_add_ref(RefCountedInterface* object) { object->AddRef(); }
inline void intrusive_ptr_release(RefCountedInterface* object) { object->Release(); }

}  // namespace teskcore::utility
