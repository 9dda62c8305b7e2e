/*
 * Gives each banner text one rendered image: the effect's method takes the lock, looks in the
 * cache, and renders and stores on a miss.
 */
#include "qel/analysis/effect/BannerImageCache.h"

#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/effect/BannerLayout.h"
#include "qel/effect/TextImage.h"

namespace qel::analysis::effect {

BannerImageCache::Image BannerImageCache::find(AnalysisEffect& effect, const Key& key) {
  const boost::shared_ptr<BannerImageCache> cache = effect.GetBannerImageCache();
  const auto it = cache->images_.find(key);
  return it == cache->images_.end() ? Image() : it->second;
}

void BannerImageCache::_Insert(AnalysisEffect& effect, const Key& key, Image image) {
  effect.GetBannerImageCache()->images_[key] = std::move(image);
}

boost::shared_ptr<qel::effect::World8> AnalysisEffect::GetBannerImage(std::int32_t code,
                                                                      const teskcore::utility::UTF16String& message) {
  const boost::shared_ptr<boost::mutex> mutex = GetBannerImageCacheMutex();
  // Held during rendering too, so a second thread that wants the same banner waits and then finds
  // it stored.
  const boost::lock_guard<boost::mutex> lock(*mutex);
  const BannerImageCache::Key key(code, message);
  BannerImageCache::Image image = BannerImageCache::find(*this, key);
  if (!image) {
    // The opacity depends on the code alone, which is part of the key, so a stored image cannot
    // carry another code's opacity.
    const teskui::pennix::Color white{1.0f, 1.0f, 1.0f, code == 7 ? 0.4f : 1.0f};
    image = qel::effect::RenderTextImage(GetInData(), GetOutData(), message, qel::effect::GetBannerFontSize(), white);
    // An empty image counts as a miss, so it is rendered again on the next request.
    BannerImageCache::_Insert(*this, key, image);
  }
  return image;
}

}  // namespace qel::analysis::effect
