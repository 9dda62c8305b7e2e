// The host's side of the analysis server: the one connection manager that
// "Analysis Server Host Suite" fn0 hands out. It is made, and the server it
// connects to started, at the first request that may create one; a request
// that may create one after the server went away connects afresh, which
// starts a new server. The server program is found beside the host
// executable.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "lumora/host/Host.h"
#include "qel/client/Manager.h"

namespace lumora::driver {

class AnalysisServerLink {
 public:
  // Installs the host's connection-manager factory.
  explicit AnalysisServerLink(host::Host& host);
  // Ends the host's connections and uninstalls the factory; a server that
  // was started ends when its link closes.
  ~AnalysisServerLink();
  AnalysisServerLink(const AnalysisServerLink&) = delete;
  AnalysisServerLink& operator=(const AnalysisServerLink&) = delete;

  // The manager, null until the first request that may create one.
  qel::client::Manager* GetManager() const { return manager_.get(); }

 private:
  // With `create`, a manager that holds a live connection, or null when
  // none can be made; without, the manager as it is.
  qel::client::Manager* Serve(bool create);

  host::Host& host_;
  boost::intrusive_ptr<qel::client::Manager> manager_;
};

}  // namespace lumora::driver
