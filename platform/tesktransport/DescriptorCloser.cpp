#include "tesktransport/DescriptorCloser.h"

#include <sys/socket.h>
#include <unistd.h>

namespace tesktransport::detail {
namespace {

void ShutDownAndClose(int descriptor) {
  shutdown(descriptor, SHUT_RDWR);
  close(descriptor);
}

}  // namespace

DescriptorCloser::~DescriptorCloser() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  // The thread drains what is pending before it ends.
  if (thread_.joinable()) thread_.join();
}

void DescriptorCloser::Close(int descriptor) {
  if (descriptor < 0) return;
  {
    const std::lock_guard lock(mutex_);
    if (!stopping_) {
      pending_.push_back(descriptor);
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
      descriptor = -1;
    }
  }
  if (descriptor >= 0) {
    ShutDownAndClose(descriptor);
    return;
  }
  wake_.notify_one();
}

void DescriptorCloser::Run() {
  std::vector<int> batch;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) return;
    batch.swap(pending_);
    lock.unlock();
    for (const int descriptor : batch) ShutDownAndClose(descriptor);
    batch.clear();
    lock.lock();
  }
}

}  // namespace tesktransport::detail
