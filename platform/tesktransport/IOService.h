#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "tesktransport/DescriptorCloser.h"

namespace tesktransport::detail {

// One io_context and the thread that runs it. Sessions keep it alive, since
// their sockets belong to it; the owning transport ends the thread.
class IOService {
 public:
  // The last owner may let go on the service thread itself (a handler held
  // it); the context cannot be destroyed while it runs, so that deletion
  // moves to a thread of its own.
  static std::shared_ptr<IOService> Create();

  IOService();
  ~IOService();
  IOService(const IOService&) = delete;
  IOService& operator=(const IOService&) = delete;

  boost::asio::io_context& context() { return context_; }
  bool OnServiceThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  // Runs `work` on the service thread; false (dropped) once the thread ended.
  bool Post(std::function<void()> work);

  // Shuts down and closes a released socket descriptor off the service thread.
  void CloseDescriptor(int descriptor) { closer_.Close(descriptor); }

  // Lets the thread run out of work and joins it; on the thread itself it
  // only lets it run out.
  void Finish();

 private:
  void Run();

  DescriptorCloser closer_;
  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace tesktransport::detail
