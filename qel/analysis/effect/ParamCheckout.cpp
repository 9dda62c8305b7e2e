/*
 * Ties host checkouts and handle locks to object lifetime, so that leaving a scope by return or by
 * exception gives them back. A handle read out of a checked-out parameter should be unlocked
 * before that parameter is checked in. Both holders keep the LF_InData pointer and use it on
 * release, so it must outlive them.
 */
#include "qel/analysis/effect/ParamCheckout.h"

#include <utility>

#include "qel/effect/SuiteScoper.h"

namespace qel::analysis::effect {

ScParamCheckout::ScParamCheckout(const LF_InData* in_data, int32_t index)
    : def_(std::make_unique<LF_ParamDef>()), in_data_(in_data) {
  qel::effect::ThrowIfError(in_data->host.checkout_param(in_data->effect_ref, index, in_data->current_time,
                                                          in_data->time_step, in_data->time_scale, def_.get()));
  // A refusal thrown above ends construction, so the destructor never runs and nothing is checked
  // in.
  checked_out_ = true;
}

ScParamCheckout::~ScParamCheckout() {
  if (!checked_out_) return;
  try {
    in_data_->host.checkin_param(in_data_->effect_ref, def_.get());
  } catch (...) {
  }
}

ScopedHandleLock::ScopedHandleLock(const LF_InData* in_data, LF_Handle handle) : handle_(handle), in_data_(in_data) {
  if (handle_ != nullptr) data_ = in_data_->utils->lock_handle(handle_);
  // A lock that failed holds nothing to unlock.
  if (data_ == nullptr) handle_ = nullptr;
}

ScopedHandleLock::~ScopedHandleLock() { Unlock(); }

ScopedHandleLock::ScopedHandleLock(ScopedHandleLock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      handle_(std::exchange(other.handle_, nullptr)),
      in_data_(other.in_data_) {}

ScopedHandleLock& ScopedHandleLock::operator=(ScopedHandleLock&& other) noexcept {
  if (this != &other) {
    // The lock held so far is released first, through its own in_data_, before that pointer is
    // replaced.
    Unlock();
    data_ = std::exchange(other.data_, nullptr);
    handle_ = std::exchange(other.handle_, nullptr);
    in_data_ = other.in_data_;
  }
  return *this;
}

void ScopedHandleLock::Unlock() noexcept {
  // A null handle marks a holder with nothing to release: default-made, moved from, failed to lock
  // or already unlocked.
  if (handle_ == nullptr) return;
  try {
    in_data_->utils->unlock_handle(handle_);
  } catch (...) {
  }
  handle_ = nullptr;
  data_ = nullptr;
}

}  // namespace qel::analysis::effect
