// Base of heap objects the host library counts (shapes and the like).
#pragma once

#include <cstddef>

class Kibo_MemTrackedObject {
 public:
  static void* operator new(std::size_t size);
  static void operator delete(void* memory) noexcept;

  // Objects allocated through this class and not yet deleted.
  static std::size_t LiveObjectCount();

  virtual ~Kibo_MemTrackedObject() = default;

 protected:
  Kibo_MemTrackedObject() = default;
  Kibo_MemTrackedObject(const Kibo_MemTrackedObject&) = default;
  Kibo_MemTrackedObject& operator=(const Kibo_MemTrackedObject&) = default;
};
