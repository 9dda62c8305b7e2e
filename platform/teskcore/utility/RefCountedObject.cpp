#include "teskcore/utility/RefCountedObject.h"

namespace teskcore::utility {

void RefCountedObject::AddRef() { ref_count_.fetch_add(1, std::memory_order_relaxed); }

void RefCountedObject::Release() {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (deletion_guard_ != 0) return;
  deletion_guard_ = 1;
  delete this;
}

}  // namespace teskcore::utility
