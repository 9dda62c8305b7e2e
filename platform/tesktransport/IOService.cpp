#include "tesktransport/IOService.h"

#include <cstdio>
#include <exception>

#include <boost/asio/post.hpp>

namespace tesktransport::detail {

std::shared_ptr<IOService> IOService::Create() {
  return std::shared_ptr<IOService>(new IOService(), [](IOService* io) {
    if (io->OnServiceThread()) {
      io->work_.reset();
      std::thread([io] { delete io; }).detach();
    } else {
      delete io;
    }
  });
}

IOService::IOService() : work_(boost::asio::make_work_guard(context_)), thread_([this] { Run(); }) {}

void IOService::Run() {
  // A handler that throws must not end the thread: every session of the
  // transport would go quiet with it. The failed handler is dropped and the
  // loop goes on.
  for (;;) {
    try {
      context_.run();
      return;
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "tesktransport: a handler failed: %s\n", failure.what());
    } catch (...) {
      std::fprintf(stderr, "tesktransport: a handler failed\n");
    }
  }
}

IOService::~IOService() {
  Finish();
  // Handlers still queued own sessions that own sockets of this context:
  // destroy them while the context still stands.
  context_.stop();
}

bool IOService::Post(std::function<void()> work) {
  if (finished_.load()) return false;
  boost::asio::post(context_, std::move(work));
  return true;
}

void IOService::Finish() {
  finished_.store(true);
  work_.reset();
  if (thread_.joinable() && !OnServiceThread()) thread_.join();
}

}  // namespace tesktransport::detail
