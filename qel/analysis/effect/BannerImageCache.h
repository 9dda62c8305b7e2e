// Text images of banners over rendered frames, kept by status code and
// message for the life of the effect's global data, shared by every
// instance and render thread. Callers hold the cache's mutex.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include <boost/shared_ptr.hpp>

#include "qel/effect/WorldX.h"
#include "teskcore/utility/UTF16String.h"

namespace qel::analysis::effect {

class AnalysisEffect;

class BannerImageCache {
 public:
  // Ordered by code, then by the text unit by unit (a prefix first).
  using Key = std::pair<std::int32_t, teskcore::utility::UTF16String>;
  using Image = boost::shared_ptr<qel::effect::World8>;

  // The image stored under `key`; empty when there is none.
  static Image find(AnalysisEffect& effect, const Key& key);
  // Stores `image` under `key`, replacing an earlier one.
  static void _Insert(AnalysisEffect& effect, const Key& key, Image image);

  std::size_t size() const { return images_.size(); }

 private:
  std::map<Key, Image> images_;
};

}  // namespace qel::analysis::effect
