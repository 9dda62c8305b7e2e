#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tesktransport::detail {

// Shuts down and closes socket descriptors on a thread of its own. Closing a
// TCP socket sends its FIN and, over loopback, runs the peer's side of the
// close as well: some 20 us that, on the I/O thread, every other client would
// wait behind when hundreds of connections end at once. The thread starts
// with the first descriptor; what is left at destruction is closed there.
class DescriptorCloser {
 public:
  DescriptorCloser() = default;
  ~DescriptorCloser();
  DescriptorCloser(const DescriptorCloser&) = delete;
  DescriptorCloser& operator=(const DescriptorCloser&) = delete;

  // Takes ownership of `descriptor`.
  void Close(int descriptor);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<int> pending_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tesktransport::detail
