/*
 * Hands out suites and owns what a plug-in borrows: effects, pixel worlds, footage frames and
 * string tables. The C entry points here find the running host through a global pointer and pass
 * Enter, for logging and injected failures, before they touch the ledger. Plain worlds are found
 * by pixel address, footage views by the address of their LF_World record. A footage frame lives
 * as long as the cache or a lent view shares it. mutex_ is not recursive, so a method holding it
 * must not call one that locks it.
 */
#include "lumora/host/Host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string_view>

#include <opencv2/core.hpp>

#include "lumora/LF_Constants.h"
#include "lumora/footage/CachedFootage.h"
#include "lumora/host/SuiteTables.h"
#include "teskcore/testing/StandInWork.h"

namespace lumora::host {
namespace {

Host* g_current = nullptr;

std::string PointerKey(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }

// A decoded pixel (8 or 16 bits; grey, BGR or BGRA) as normalised floats.
LF_PixelFloat PixelAt(const cv::Mat& frame, int32_t x, int32_t y) {
  const int channels = frame.channels();
  const float full = frame.depth() == CV_16U ? 65535.0f : 255.0f;
  float c[4] = {0, 0, 0, full};
  for (int k = 0; k < channels && k < 4; ++k)
    c[k] = frame.depth() == CV_16U ? frame.ptr<uint16_t>(y)[x * channels + k] : frame.ptr<uint8_t>(y)[x * channels + k];
  // c runs blue, green, red, alpha. With two channels c[1] is the alpha, so it must be saved
  // before grey overwrites it.
  if (channels < 3) {  // grey, with or without alpha
    c[3] = channels == 2 ? c[1] : full;
    c[1] = c[2] = c[0];
  }
  // Alpha comes first in the result. An 8-bit BGR pixel 0, 51, 255 keeps the default alpha of 255
  // and gives 1.0, 1.0, 0.2, 0.0.
  return LF_PixelFloat{c[3] / full, c[2] / full, c[1] / full, c[0] / full};
}

LF_Err AcquireSuite(const char* name, int32_t version, const void** suite) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  Host& host = Host::Current();
  if (suite == nullptr) return LF_Err_BAD_PARAMETER;
  *suite = nullptr;
  const std::string label = std::string(name ? name : "") + " " + std::to_string(version);
  // Entered before the refusal check and the lookup, so that acquisitions that fail there are
  // logged too. An injected code returns before the ledger opens an entry, as nothing was handed
  // out.
  if (const LF_Err e = host.Enter("acquire " + label)) return e;
  if (name == nullptr || host.IsRefused(name, version)) return LF_Err_NOT_FOUND;
  const void* table = host.FindSuite(name, version);
  if (table == nullptr) return LF_Err_NOT_FOUND;
  *suite = table;
  host.GetLedger().Open(LedgerKind::kSuite, label, label);
  return LF_Err_NONE;
}

LF_Err ReleaseSuite(const char* name, int32_t version) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  Host& host = Host::Current();
  const std::string label = std::string(name ? name : "") + " " + std::to_string(version);
  // An injected failure returns before the ledger is closed, so the suite still counts as held.
  if (const LF_Err e = host.Enter("release " + label)) return e;
  if (!host.GetLedger().Close(LedgerKind::kSuite, label)) {
    host.GetLedger().Flag("release of a suite not held: " + label);
    return LF_Err_UNBALANCED;
  }
  return LF_Err_NONE;
}

const LF_BasicSuite kBasicSuite = {&AcquireSuite, &ReleaseSuite};

}  // namespace

// Needs a non-null name. The 4 extra characters are the space and " fn": "QXGP Layer Suite", 13
// and 10 reserve 16 + 2 + 2 + 4 = 24.
std::string SuiteCall(const char* name, int version, int index) {
  // Every suite call builds one: a single allocation.
  const std::string v = std::to_string(version);
  const std::string i = std::to_string(index);
  std::string call;
  call.reserve(std::strlen(name) + v.size() + i.size() + 4);
  call.append(name).append(" ").append(v).append(" fn").append(i);
  return call;
}

// Hosts stack: the new one becomes current and remembers the one before it. They must be destroyed
// in reverse order of construction, or g_current is set to the wrong host.
Host::Host() : previous_(g_current) {
  g_current = this;
  temp_directory = "/tmp";
}

Host::~Host() {
  // Must come first: the threads still write to identities_on_threads_, and destroying a
  // std::thread that is joinable ends the process.
  JoinIdentityThreads();
  g_current = previous_;
}

Host& Host::Current() {
  if (g_current == nullptr) throw std::logic_error("no lumora host is running");
  return *g_current;
}

const LF_BasicSuite* Host::BasicSuite() const { return &kBasicSuite; }
const LF_UtilityCallbacks* Host::Utils() const { return detail::UtilityCallbacks(); }
LF_HostCallbacks Host::Callbacks() const { return detail::HostCallbacks(); }

// Checks before logging so that the line can show the outcome. When `none` is null the caller
// cannot answer empty: a matching AnswerNone rule still counts the call, but the call goes on and
// is logged as an ordinary one.
LF_Err Host::Enter(const std::string& call, bool* none) noexcept {
  const Injection injected = injector_.Check(call);
  const bool answers_none = injected.none && none != nullptr;
  try {
    log_.Record(injected.code ? call + " -> injected " + std::to_string(injected.code)
                : answers_none ? call + " -> none"
                               : call);
  } catch (...) {
    // No memory for the line: the call still goes on, as the host's would.
  }
  if (none != nullptr) *none = answers_none;
  return injected.code;
}

LF_Err Host::Enter(const std::string& call) noexcept { return Enter(call, nullptr); }

LF_Err Host::Enter(const std::string& call, bool& none) noexcept { return Enter(call, &none); }

void Host::Refuse(const std::string& name, int32_t version) {
  const std::lock_guard lock(mutex_);
  refused_.emplace(name, version);
}

bool Host::IsRefused(const std::string& name, int32_t version) const {
  const std::lock_guard lock(mutex_);
  return refused_.count({name, version}) > 0;
}

// Ignores refusals, which belong to one host while the suite map is shared by all; AcquireSuite
// therefore asks IsRefused first.
const void* Host::FindSuite(const std::string& name, int32_t version) const {
  const auto& all = detail::AllSuites();
  const auto it = all.find({name, version});
  return it == all.end() ? nullptr : it->second;
}

// The effect's address is its LF_EffectRef. effects_ holds pointers, so adding more effects does
// not move it; the reference ends with RemoveEffect.
EffectInstance& Host::AddEffect(int32_t layer_id) {
  auto effect = std::make_unique<EffectInstance>();
  effect->layer_id = layer_id;
  ParamSlot input;
  input.def.param_type = LF_Param_LAYER;
  effect->params.push_back(input);
  effects_.push_back(std::move(effect));
  return *effects_.back();
}

EffectInstance* Host::FindEffect(LF_EffectRef ref) {
  for (const auto& e : effects_)
    if (reinterpret_cast<LF_EffectRef>(e.get()) == ref) return e.get();
  return nullptr;
}

LF_EffectRef Host::RefOf(const EffectInstance& effect) const {
  return reinterpret_cast<LF_EffectRef>(const_cast<EffectInstance*>(&effect));
}

void Host::RemoveEffect(LF_EffectRef ref) {
  std::erase_if(effects_, [&](const auto& e) { return reinterpret_cast<LF_EffectRef>(e.get()) == ref; });
}

LF_Err Host::NewWorld(int32_t width, int32_t height, images::Depth depth, bool clear, bool lent, LF_World* world) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (world == nullptr || width < 0 || height < 0) return LF_Err_BAD_PARAMETER;
  (void)clear;  // new pixels are always zero
  // A world too large for a 32-bit row, or for memory, is out of memory.
  const auto bytes = images::BytesOfWorld(width, height, depth);
  if (!bytes) return LF_Err_OUT_OF_MEMORY;
  WorldRecord record;
  try {
    record.pixels.assign(bytes->total, 0);
  } catch (const std::bad_alloc&) {
    return LF_Err_OUT_OF_MEMORY;
  }
  record.lent = lent;
  *world = LF_World{};
  world->data = record.pixels.data();
  world->rowbytes = bytes->row;
  world->width = width;
  world->height = height;
  world->pixel_format = images::PixelFormatOf(depth);
  world->world_flags = static_cast<uint32_t>(LF_WorldFlag_WRITEABLE) |
                       (depth == images::Depth::k16 ? static_cast<uint32_t>(LF_WorldFlag_DEEP) : 0u);
  const std::lock_guard lock(mutex_);
  // Moving the record hands over the vector's buffer, so world->data stays valid and can serve as
  // the map key.
  worlds_.emplace(world->data, std::move(record));
  // Lent worlds are the host's to release, so they get no ledger entry that would wait for a
  // dispose, and no trace line.
  if (!lent) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    ledger_.Open(LedgerKind::kWorld, PointerKey(world->data), size);
    const char* bits = depth == images::Depth::k8 ? " 8" : depth == images::Depth::k16 ? " 16" : " float";
    trace_.new_worlds.push_back(size + bits);
  }
  return LF_Err_NONE;
}

LF_Err Host::DisposeWorld(LF_World* world) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (world == nullptr) return LF_Err_BAD_PARAMETER;
  const std::lock_guard lock(mutex_);
  const auto it = worlds_.find(world->data);
  // Footage pixels are not in worlds_. A view is known by its record, even after NarrowLentWorld
  // has moved its data; a copy of the record is known by data equal to a cached frame's.
  const bool footage = it == worlds_.end() && (footage_views_.count(world) != 0 ||
                                               std::any_of(footage_.begin(), footage_.end(), [&](const auto& entry) {
                                                 return entry.second->world.data == world->data;
                                               }));
  if (it == worlds_.end() && !footage) {
    ledger_.Flag("dispose of an unknown world");
    return LF_Err_NOT_FOUND;
  }
  // The plug-in is told the dispose succeeded, but the mistake is flagged and the pixels stay.
  if (footage || it->second.lent) {
    ledger_.Flag("dispose of a lent world " + std::to_string(world->width) + "x" + std::to_string(world->height));
    return LF_Err_NONE;
  }
  // Closed before data is cleared, since the ledger key is made from that address.
  ledger_.Close(LedgerKind::kWorld, PointerKey(world->data));
  worlds_.erase(it);
  world->data = nullptr;
  return LF_Err_NONE;
}

LF_World* Host::NewLentWorld(int32_t width, int32_t height, images::Depth depth) {
  auto record = std::make_unique<LF_World>();
  // Called before mutex_ is taken, because NewWorld locks it itself.
  if (NewWorld(width, height, depth, true, true, record.get()) != LF_Err_NONE) return nullptr;
  const std::lock_guard lock(mutex_);
  lent_world_records_.push_back(std::move(record));
  return lent_world_records_.back().get();
}

void Host::ReleaseLentWorld(LF_World* world) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  if (world == nullptr) return;
  const std::lock_guard lock(mutex_);
  if (const auto view = footage_views_.find(world); view != footage_views_.end()) {
    --view->second->lent;
    footage_views_.erase(view);
    // With one view fewer the frame may now be evicted. A frame already dropped from footage_ is
    // freed with its last view.
    TrimFootage();
  } else {
    worlds_.erase(world->data);
  }
  // Comes last because it frees the record that `world` points to, which the lines above still
  // read.
  std::erase_if(lent_world_records_, [&](const auto& r) { return r.get() == world; });
}

bool Host::IsLentWorld(const LF_World* world) const {
  if (world == nullptr) return false;
  const std::lock_guard lock(mutex_);
  const auto it = worlds_.find(world->data);
  if (it != worlds_.end()) return it->second.lent;
  if (footage_views_.count(world) != 0) return true;
  return std::any_of(footage_.begin(), footage_.end(),
                     [&](const auto& entry) { return entry.second->world.data == world->data; });
}

namespace {

// The value is good only within this run: std::hash may give other results in another process.
uint64_t PixelChecksum(const std::vector<uint8_t>& pixels) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()));
}

}  // namespace

// Holds mutex_ while painting, so an item's painter must not call host methods that lock it.
LF_World* Host::RenderFootage(const FootageItem& item, int32_t frame, images::Depth depth, int32_t downsample) {
  const int32_t ds = downsample < 1 ? 1 : downsample;
  const teskcore::testing::ScopedStandInWork stand_in_work;
  const FootageKey key{item.id, frame, static_cast<int32_t>(depth), ds};
  const std::lock_guard lock(mutex_);
  // Adds an empty slot for a new key. The path without memory has to erase it again, or
  // TrimFootage would follow a null frame.
  std::shared_ptr<FootageFrame>& kept = footage_[key];
  if (!kept) {
    auto painted = std::make_shared<FootageFrame>();
    const int32_t w = images::DownsampledLength(item.width, ds);
    const int32_t h = images::DownsampledLength(item.height, ds);
    const auto bytes = images::BytesOfWorld(w, h, depth);
    try {
      if (bytes) painted->pixels.assign(bytes->total, 0);
    } catch (const std::bad_alloc&) {
      painted->pixels.clear();
    }
    if (painted->pixels.empty()) {
      // Lent as no world at all: the effect sees a layer without pixels.
      std::fprintf(stderr, "lumora-host: no memory for frame %d of a %dx%d layer\n", frame, item.width, item.height);
      footage_.erase(key);
      return nullptr;
    }
    LF_World& world = painted->world;
    world.data = painted->pixels.data();
    world.rowbytes = bytes->row;
    world.width = w;
    world.height = h;
    world.pixel_format = images::PixelFormatOf(depth);
    // LF_WorldFlag_WRITEABLE, which NewWorld sets, is left out because later lendings share these
    // pixels.
    world.world_flags = depth == images::Depth::k16 ? static_cast<uint32_t>(LF_WorldFlag_DEEP) : 0u;
    if (item.file) {
      std::string error;
      if (const auto decoded = item.file->Frame(frame, error)) {
        // Takes one source pixel per step without averaging: at ds 2, x 3 reads column 6. Where
        // the decoded picture is smaller than the item, pixels stay zero.
        for (int32_t y = 0; y < h && y * ds < decoded->rows; ++y)
          for (int32_t x = 0; x < w && x * ds < decoded->cols; ++x)
            images::Write(world, x, y, PixelAt(*decoded, x * ds, y * ds));
      } else {
        // The host shows what it cannot decode as transparent black.
        std::fprintf(stderr, "lumora-host: %s\n", error.c_str());
      }
    } else if (item.painter) {
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) images::Write(world, x, y, item.painter(frame, x * ds, y * ds));
    }
    painted->checksum = PixelChecksum(painted->pixels);
    kept = std::move(painted);
  }
  // Each lending gets its own copy of the record, so narrowing one view changes neither the kept
  // record nor other views.
  auto record = std::make_unique<LF_World>(kept->world);
  LF_World* lent = record.get();
  lent_world_records_.push_back(std::move(record));
  footage_views_[lent] = kept;
  // Raised before TrimFootage, which passes over lent frames; otherwise a small budget could drop
  // the very frame being lent.
  ++kept->lent;
  kept->last_lent = ++footage_clock_;
  TrimFootage();
  return lent;
}

// Right and bottom are clamped no lower than left and top, so an area outside the world gives an
// empty one, not a negative size. In a 100x50 world, left -10, top 10, right 40, bottom 80 become
// 0, 10, 40, 50, which is 40x40 pixels. rowbytes stays, since the rows still lie a full world row
// apart.
void Host::NarrowLentWorld(LF_World& world, const LF_Rect& area) {
  const int32_t left = std::clamp(area.left, 0, world.width);
  const int32_t top = std::clamp(area.top, 0, world.height);
  const int32_t right = std::clamp(area.right, left, world.width);
  const int32_t bottom = std::clamp(area.bottom, top, world.height);
  const int32_t bytes = images::BytesPerPixel(images::DepthOf(world));
  world.data = static_cast<uint8_t*>(world.data) + static_cast<ptrdiff_t>(top) * world.rowbytes +
               static_cast<ptrdiff_t>(left) * bytes;
  world.width = right - left;
  world.height = bottom - top;
  world.origin_x = left;
  world.origin_y = top;
}

bool Host::LentFootageWasWritten(const LF_World* world) {
  const teskcore::testing::ScopedStandInWork stand_in_work;
  const std::lock_guard lock(mutex_);
  const auto view = footage_views_.find(world);
  if (view == footage_views_.end()) return false;
  const std::shared_ptr<FootageFrame> frame = view->second;
  // Covers the whole frame, so a write through one view is reported for every view of it, even
  // when it lies outside a narrowed area.
  if (PixelChecksum(frame->pixels) == frame->checksum) return false;
  // Painted again when next lent; the lent views keep what they show.
  std::erase_if(footage_, [&](const auto& entry) { return entry.second == frame; });
  return true;
}

// Frames still lent survive through footage_views_ until they are released.
void Host::ForgetFootage() {
  const std::lock_guard lock(mutex_);
  footage_.clear();
}

// The caller must hold mutex_. Only cached frames count, not those kept alive by views alone. With
// a budget of 100 bytes and three unlent frames of 40, the total of 120 falls to 80 once the least
// recently lent goes. Lent frames are passed over, so the cache can stay above its budget until a
// release.
void Host::TrimFootage() {
  size_t bytes = 0;
  for (const auto& [key, frame] : footage_) bytes += frame->pixels.size();
  while (bytes > settings_.footage_cache_bytes) {
    auto oldest = footage_.end();
    for (auto it = footage_.begin(); it != footage_.end(); ++it) {
      if (it->second->lent == 0 && (oldest == footage_.end() || it->second->last_lent < oldest->second->last_lent))
        oldest = it;
    }
    if (oldest == footage_.end()) return;  // everything kept is lent out
    bytes -= oldest->second->pixels.size();
    footage_.erase(oldest);
  }
}

// The table's heap address is its LF_StringTableH, so the returned pointer holds until
// ReleaseStringTable.
StringTable* Host::NewStringTable(StringTable table) {
  const std::lock_guard lock(mutex_);
  string_tables_.push_back(std::make_unique<StringTable>(std::move(table)));
  return string_tables_.back().get();
}

StringTable* Host::FindStringTable(LF_StringTableH handle) {
  const std::lock_guard lock(mutex_);
  for (const auto& t : string_tables_)
    if (reinterpret_cast<LF_StringTableH>(t.get()) == handle) return t.get();
  return nullptr;
}

bool Host::ReleaseStringTable(LF_StringTableH handle) {
  const std::lock_guard lock(mutex_);
  return std::erase_if(string_tables_, [&](const auto& t) { return reinterpret_cast<LF_StringTableH>(t.get()) == handle; }) > 0;
}

void Host::BeginCommand(const std::string& name) {
  trace_ = CommandTrace{};
  log_.Record("command " + name);
}

std::vector<std::string> Host::EndCommand() {
  auto open = ledger_.Outstanding(Ledger::PerCommandKinds());
  // What a command left open is reported once; the next command starts clean.
  for (const auto kind : Ledger::PerCommandKinds()) ledger_.CloseAll(kind);
  return open;
}

// Unlike EndCommand this closes nothing, so a second call lists the same entries again.
std::vector<std::string> Host::EndRun() const { return ledger_.Outstanding(Ledger::PerRunKinds()); }

void Host::QueueIdentity(std::function<void()> answer) {
  const std::lock_guard lock(mutex_);
  pending_identities_.push_back(std::move(answer));
}

void Host::StartIdentityThread(std::function<void()> answer) {
  const std::lock_guard lock(mutex_);
  // Counted before the thread starts, so PendingIdentities sees the answer at once; the count
  // falls only after the answer has returned.
  ++identities_on_threads_;
  identity_threads_.emplace_back([this, answer = std::move(answer)] {
    answer();
    --identities_on_threads_;
  });
}

void Host::DeliverIdentities() {
  std::vector<std::function<void()>> pending;
  {
    const std::lock_guard lock(mutex_);
    pending.swap(pending_identities_);
  }
  // Run without mutex_, so an answer may queue another, which then waits for the next
  // DeliverIdentities.
  for (auto& answer : pending) answer();
}

void Host::JoinIdentityThreads() {
  std::vector<std::thread> threads;
  {
    const std::lock_guard lock(mutex_);
    threads.swap(identity_threads_);
  }
  // Joined without mutex_, since a running answer may need that lock to finish.
  for (auto& t : threads) t.join();
}

// Answers that DeliverIdentities has taken off the queue no longer count, even while they run.
size_t Host::PendingIdentities() const {
  const std::lock_guard lock(mutex_);
  return pending_identities_.size() + identities_on_threads_.load();
}

namespace detail {

const SuiteMap& AllSuites() {
  // Built once at first use; C++ makes the initialisation of a local static thread-safe.
  static const SuiteMap map = [] {
    SuiteMap m;
    AddEffectSuites(m);
    AddAnalysisSuites(m);
    AddLayerSuites(m);
    AddStreamSuites(m);
    AddPennixSuites(m);
    return m;
  }();
  return map;
}

}  // namespace detail
}  // namespace lumora::host
