#pragma once

#include <cstdint>

#include <boost/rational.hpp>

namespace qel::client {

// One analysis job's status as the server reports it.
struct JobStatus {
  // 0 not started, 1 running, 2 ended without results, 3 failed,
  // 4 complete; any other value above 1 ends like 2.
  std::int32_t jobState = 0;
  // Source time reached, seconds.
  boost::rational<std::int64_t> renderTime{0};
  // 1 upper field, 2 lower field, anything else whole frames.
  std::int32_t fieldType = 0;

  friend bool operator==(const JobStatus&, const JobStatus&) = default;
};

}  // namespace qel::client
