/*
 * Serves decoded frames from a least-recently-used list with a map into it, one mutex guarding
 * both along with the decoder and counters.
 */
#include "lumora/footage/CachedFootage.h"

namespace lumora::footage {
namespace {

std::size_t BytesOf(const cv::Mat& frame) { return frame.total() * frame.elemSize(); }

}  // namespace

// `file` must not be null. `info_` is declared before `file_`, so it is read before the move
// empties `file`.
CachedFootage::CachedFootage(std::unique_ptr<FootageFile> file, std::size_t budget_bytes)
    : info_(file->Info()), budget_bytes_(budget_bytes), file_(std::move(file)) {}

std::shared_ptr<const cv::Mat> CachedFootage::Frame(std::int32_t index, std::string& error) {
  const std::lock_guard lock(mutex_);
  if (const auto found = by_index_.find(index); found != by_index_.end()) {
    // Splicing relinks the node without invalidating the iterator held in the map.
    recent_.splice(recent_.begin(), recent_, found->second);
    return found->second->second;
  }
  cv::Mat decoded = file_->Decode(index, error);
  // Failed decodes count too, and since they aren't cached, the next request tries again.
  ++decodes_;
  if (decoded.empty()) return nullptr;
  auto frame = std::make_shared<const cv::Mat>(std::move(decoded));
  const std::size_t bytes = BytesOf(*frame);
  // Otherwise the loop below would empty the list and then call back() on it.
  if (bytes > budget_bytes_) return frame;
  // With budget 100, 90 held and 30 incoming, dropping an oldest frame of 40 leaves 50, and 80
  // fits.
  while (bytes_ + bytes > budget_bytes_) {
    bytes_ -= BytesOf(*recent_.back().second);
    // The key is read from the node, so this comes before pop_back.
    by_index_.erase(recent_.back().first);
    recent_.pop_back();
  }
  recent_.emplace_front(index, frame);
  by_index_[index] = recent_.begin();
  bytes_ += bytes;
  return frame;
}

std::size_t CachedFootage::CachedBytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

std::size_t CachedFootage::CachedFrames() const {
  const std::lock_guard lock(mutex_);
  return recent_.size();
}

std::uint64_t CachedFootage::Decodes() const {
  const std::lock_guard lock(mutex_);
  return decodes_;
}

}  // namespace lumora::footage
