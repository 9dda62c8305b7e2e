// The analysis server after the greeting, fed any request frames (one per
// line of the input) over a real loopback connection: every reply is an
// object with an id and a value or an error, and the server answers the
// next client's request after every input, as it must after anything a
// client sends.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

#include "server/AnalysisServer.h"
#include "server/TrkCodec.h"
#include "teskcore/serialization/Json.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/server/raw_connection.h"

namespace {

namespace serialization = teskcore::serialization;
using vistrel::server_testing::RawConnection;

constexpr char kToken[] = "fuzz-token";
constexpr char kSentinel[] = "{\"id\":987654321,\"method\":\"IsPresent\",\"params\":[]}";

struct Server {
  Server() {
    trk_path = std::filesystem::temp_directory_path() / ("vistrel-fuzz-" + std::to_string(getpid()) + ".trk");
    zentari::trk::Table table;
    table.end_frame = 4;
    table.points = 3;
    table.cells.resize(12, zentari::trk::Cell{10.0f, 20.0f, 0, 0});
    for (int p = 0; p < 3; ++p) table.cells[static_cast<std::size_t>(p)].status = zentari::trk::Cell::kStart;
    zentari::trk::WriteFile(trk_path.string(), table);
    zentari::server::ServerOptions options;
    options.trk_path = trk_path.string();
    zentari::server::JobLimits limits;
    limits.max_jobs = 16;
    limits.max_ended_jobs = 4;
    transport = tesktransport::SocketTransport::Create();
    server = std::make_shared<zentari::server::AnalysisServer>(transport, options, kToken, limits);
    port = server->Start();
    client = std::make_unique<RawConnection>(port);
    client->SendFrame(std::string("{\"token\":\"") + kToken + "\"}");
    FUZZ_CHECK(client->ReadFrame().has_value());
  }
  ~Server() { std::filesystem::remove(trk_path); }

  std::filesystem::path trk_path;
  std::shared_ptr<tesktransport::SocketTransport> transport;
  std::shared_ptr<zentari::server::AnalysisServer> server;
  std::uint16_t port = 0;
  std::unique_ptr<RawConnection> client;
};

// Reads replies until the sentinel's; false when it does not come.
bool AnswersTheSentinel(RawConnection& client) {
  for (;;) {
    const auto frame = client.ReadFrame(std::chrono::seconds(10));
    if (!frame) return false;
    const serialization::Variant reply = serialization::JSONParse(*frame);
    const auto* object = reply ? boost::any_cast<serialization::VariantObject>(reply.get()) : nullptr;
    FUZZ_CHECK(object != nullptr);
    FUZZ_CHECK(object->count("id") == 1);
    FUZZ_CHECK(object->count("value") + object->count("error") == 1);
    const auto* id = boost::any_cast<std::uint64_t>(object->at("id").get());
    if (id != nullptr && *id == 987654321u) return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Server server;
  if (size > 64 * 1024) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string frames;
  for (std::size_t start = 0; start <= input.size();) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    if (end > start) frames += tesktransport::EncodeFrame(input.substr(start, end - start));
    start = end + 1;
  }
  frames += tesktransport::EncodeFrame(kSentinel);
  server.client->SendBytes(frames);
  FUZZ_CHECK(AnswersTheSentinel(*server.client));
  return 0;
}
