/*
 * Keeps one global connector behind a mutex; the getter returns a shared copy, so a caller can go
 * on using its connector after another is installed.
 */
#include "qel/analysis/src/AnalysisClient.h"

#include <mutex>

namespace qel::analysis {
namespace {

std::mutex g_connector_mutex;
std::shared_ptr<ClientConnector> g_connector;

}  // namespace

void InstallClientConnector(std::shared_ptr<ClientConnector> connector) {
  const std::lock_guard<std::mutex> lock(g_connector_mutex);
  g_connector = std::move(connector);
}

std::shared_ptr<ClientConnector> GetClientConnector() {
  const std::lock_guard<std::mutex> lock(g_connector_mutex);
  return g_connector;
}

}  // namespace qel::analysis
