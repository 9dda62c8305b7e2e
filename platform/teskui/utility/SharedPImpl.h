// Holder of one counted implementation object of interface I. The count
// belongs to the drawing library; the holder only adds and drops references.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <utility>

namespace teskui::utility {

template <class I>
class SharedPImpl {
 public:
  SharedPImpl() = default;
  explicit SharedPImpl(I* impl) { Reset(impl); }
  SharedPImpl(const boost::intrusive_ptr<I>& impl) { Reset(impl.get()); }  // NOLINT: takes a creator's result
  SharedPImpl(const SharedPImpl& other) { Reset(other.impl_); }
  SharedPImpl(SharedPImpl&& other) noexcept : impl_(std::exchange(other.impl_, nullptr)) {}
  SharedPImpl& operator=(const SharedPImpl& other) {
    Reset(other.impl_);
    return *this;
  }
  SharedPImpl& operator=(SharedPImpl&& other) noexcept {
    if (this != &other) {
      I* old = std::exchange(impl_, std::exchange(other.impl_, nullptr));
      if (old) old->Release();
    }
    return *this;
  }
  ~SharedPImpl() {
    if (impl_) impl_->Release();
  }

  // Takes a reference to `impl` and drops the one to the old object; nothing
  // happens when both are the same.
  void Reset(I* impl = nullptr) {
    if (impl == impl_) return;
    if (impl) impl->AddRef();
    I* old = std::exchange(impl_, impl);
    if (old) old->Release();
  }
  void Reset(const boost::intrusive_ptr<I>& impl) { Reset(impl.get()); }

  I* Get() const { return impl_; }
  I* operator->() const { return impl_; }
  I& operator*() const { return *impl_; }
  explicit operator bool() const { return impl_ != nullptr; }

 private:
  I* impl_ = nullptr;
};

}  // namespace teskui::utility
