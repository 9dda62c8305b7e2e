#include "host/AnalysisServerLink.h"

namespace lumora::driver {

AnalysisServerLink::AnalysisServerLink(host::Host& host) : host_(host) {
  host_.connection_manager_factory = [this](bool create) -> teskcore::utility::RefCountedInterface* {
    return Serve(create);
  };
}

AnalysisServerLink::~AnalysisServerLink() {
  host_.connection_manager_factory = nullptr;
  if (!manager_) return;
  while (manager_->GetConnectionCount() > 0) manager_->Disconnect();
}

qel::client::Manager* AnalysisServerLink::Serve(bool create) {
  if (!create) return manager_.get();
  if (!manager_) manager_ = new qel::client::Manager();
  // The host holds one connection. Connecting again reuses a live link, or
  // reaches a new server when the last one went away; the extra count is
  // given back at once.
  if (!manager_->Connect()) return nullptr;
  if (manager_->GetConnectionCount() > 1) manager_->Disconnect();
  return manager_.get();
}

}  // namespace lumora::driver
