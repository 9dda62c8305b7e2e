#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <opencv2/core.hpp>

#include "lumora/footage/FootageFile.h"

namespace lumora::footage {

// Footage decoded on demand, the frames used last kept while they fit in a
// byte budget, so a long clip is never held whole. A frame larger than the
// whole budget is decoded and handed out but not kept. Safe to share
// between threads.
class CachedFootage {
 public:
  CachedFootage(std::unique_ptr<FootageFile> file, std::size_t budget_bytes);

  const FootageInfo& Info() const { return info_; }

  // Frame `index` (0 is the first); null with `error` set when it cannot be
  // decoded. The frame stays valid for as long as the caller holds it.
  std::shared_ptr<const cv::Mat> Frame(std::int32_t index, std::string& error);

  std::size_t BudgetBytes() const { return budget_bytes_; }
  std::size_t CachedBytes() const;
  std::size_t CachedFrames() const;
  std::uint64_t Decodes() const;  // frames decoded so far, misses included

 private:
  using Entry = std::pair<std::int32_t, std::shared_ptr<const cv::Mat>>;

  const FootageInfo info_;
  const std::size_t budget_bytes_;
  mutable std::mutex mutex_;
  std::unique_ptr<FootageFile> file_;
  std::list<Entry> recent_;  // most recently used first
  std::map<std::int32_t, std::list<Entry>::iterator> by_index_;
  std::size_t bytes_ = 0;
  std::uint64_t decodes_ = 0;
};

}  // namespace lumora::footage
