// The host stand-in: the basic suite, the utility and interaction callbacks
// and every suite, served over one in-memory composition. One Host is
// current at a time; the C entry points reach it through Host::Current().
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lumora/LF_Records.h"
#include "lumora/host/CallLog.h"
#include "lumora/host/Composition.h"
#include "lumora/host/FailureInjector.h"
#include "lumora/host/HandleTable.h"
#include "lumora/host/Images.h"
#include "lumora/host/Ledger.h"
#include "lumora/host/Settings.h"
#include "lumora/host/TemporaryProjectFolder.h"
#include "teskcore/utility/RefCountedObject.h"

namespace lumora::host {

// One parameter as the host keeps it; texts the definition pointed at are
// copied so the record stays valid after the plug-in's buffers go.
struct ParamSlot {
  LF_ParamDef def{};
  std::string text;  // popup names or a label
  bool changed = false;
};

// One applied effect.
struct EffectInstance {
  int32_t layer_id = 0;
  std::u16string display_name = u"Effect";  // "LF QX Private Effect Suite" 3 fn4
  std::vector<ParamSlot> params;  // index 0 is the input layer
  bool has_ui = false;
  LF_CustomUIInfo ui{};
  std::set<int32_t> requested_ids;  // smart pre-render requests
  std::map<int32_t, LF_World*> checked_out;  // smart render
};

// What one command produced besides its records.
struct CommandTrace {
  std::vector<std::string> info_lines;
  int32_t cursor = -1;
  std::vector<LF_Rect> redraw_rects;
  std::vector<std::pair<int32_t, LF_ParamDef>> param_updates;
  int32_t refresh_count = 0;
  QXGP_LayerH last_created_layer = nullptr;
  // "LF QX Private Effect Suite" 5 fn7 calls: the effect stored a job's results.
  int32_t analysis_results_stored = 0;
  // Worlds the plug-in had the host make: "<width>x<height> <8|16|float>".
  std::vector<std::string> new_worlds;
};

// Where the drawing and interface libraries plug in. Unset hooks answer
// "none": no supplier, no drawing reference, no event objects, no node.
struct InterfaceHooks {
  // "Analysis Host Suite" fn2 and "QX TESK Suite" fn0, for raster and
  // recording suppliers.
  std::function<void*(SupplierMode mode)> drawing_supplier;
  std::function<void*(LF_ContextH context)> drawing_reference;  // "LF Effect Custom UI Suite" fn0
  std::function<void(void** panel, void** mouse_event)> event_objects;  // "QX Private Effect UI Suite" fn0
  std::function<void*()> ui_node;  // "QX TESK Suite" fn1
};

struct StringTable {
  std::vector<std::string> texts;  // default texts by index
};

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The Host constructed last and not yet destroyed.
  static Host& Current();

  const LF_BasicSuite* BasicSuite() const;
  const LF_UtilityCallbacks* Utils() const;
  LF_HostCallbacks Callbacks() const;

  CallLog& Log() { return log_; }
  FailureInjector& Injector() { return injector_; }
  Ledger& GetLedger() { return ledger_; }
  HandleTable& Handles() { return handles_; }
  Composition& Comp() { return composition_; }
  UndoJournal& Journal() { return journal_; }
  // Reverts the last finished outermost undo group; false when none.
  bool Undo() { return journal_.Undo(composition_); }
  Settings& GetSettings() { return settings_; }
  CommandTrace& Trace() { return trace_; }
  // Held by every suite function for its duration.
  std::recursive_mutex& SuiteMutex() { return suite_mutex_; }

  // Records the call and returns an injected failure code, or 0.
  LF_Err Enter(const std::string& call) noexcept;
  // As Enter, for a call that can answer success without handing anything
  // out: `none` tells it to (FailureInjector::AnswerNone).
  LF_Err Enter(const std::string& call, bool& none) noexcept;

  // Refuses a suite by exact name and version (as a host without it would).
  void Refuse(const std::string& name, int32_t version);
  bool IsRefused(const std::string& name, int32_t version) const;
  const void* FindSuite(const std::string& name, int32_t version) const;

  EffectInstance& AddEffect(int32_t layer_id);
  EffectInstance* FindEffect(LF_EffectRef ref);
  LF_EffectRef RefOf(const EffectInstance& effect) const;
  void RemoveEffect(LF_EffectRef ref);

  // Worlds the host owns. Lent worlds are the host's to dispose. A world
  // whose row would not fit 32-bit row bytes, or that memory cannot hold, is
  // LF_Err_OUT_OF_MEMORY (NewLentWorld: null).
  LF_Err NewWorld(int32_t width, int32_t height, images::Depth depth, bool clear, bool lent, LF_World* world);
  LF_Err DisposeWorld(LF_World* world);
  LF_World* NewLentWorld(int32_t width, int32_t height, images::Depth depth);
  void ReleaseLentWorld(LF_World* world);
  bool IsLentWorld(const LF_World* world) const;

  // A footage frame as a lent world at a depth and downsample factor. Each
  // (item, frame, depth, downsample) is painted once and kept (up to
  // Settings::footage_cache_bytes, the least recently lent going first);
  // the world lends the kept pixels, so the plug-in must not write them.
  // Null when memory cannot hold the frame.
  LF_World* RenderFootage(const FootageItem& item, int32_t frame, images::Depth depth, int32_t downsample);
  // The part of a lent footage world inside `area` (clamped onto it), as a
  // smart render's host lends a requested rectangle: the same pixels, the
  // world's origin at the area's left and top.
  static void NarrowLentWorld(LF_World& world, const LF_Rect& area);
  // True when the kept pixels a lent footage world shows were changed since
  // they were painted; the frame is then painted anew at its next lending.
  // False for any other world.
  bool LentFootageWasWritten(const LF_World* world);
  // Forgets every kept frame (a test that repaints its footage calls it).
  void ForgetFootage();

  StringTable* NewStringTable(StringTable table);
  StringTable* FindStringTable(LF_StringTableH handle);
  bool ReleaseStringTable(LF_StringTableH handle);

  // Command bracket: resets the trace; at the end lists what the command
  // still holds of the per-command kinds.
  void BeginCommand(const std::string& name);
  std::vector<std::string> EndCommand();
  // What the run still holds of handles, worlds and temporary projects.
  std::vector<std::string> EndRun() const;

  // Source-identity answers.
  void QueueIdentity(std::function<void()> answer);
  void StartIdentityThread(std::function<void()> answer);
  void DeliverIdentities();
  void JoinIdentityThreads();
  // Answers not given yet: queued for DeliverIdentities, or on a thread that
  // has not run them.
  size_t PendingIdentities() const;

  // "Analysis Server Host Suite" fn0: the counted connection manager, or
  // null. The host adds the caller's reference; the caller releases it.
  // Unset means none.
  std::function<teskcore::utility::RefCountedInterface*(bool create)> connection_manager_factory;

  InterfaceHooks hooks;

  // Where temporary projects go: a folder of this host's own inside it.
  std::string temp_directory;
  TemporaryProjectFolder& TemporaryProjects() { return temporary_projects_; }

 private:
  LF_Err Enter(const std::string& call, bool* none) noexcept;

  CallLog log_;
  FailureInjector injector_;
  Ledger ledger_;
  HandleTable handles_;
  Composition composition_;
  UndoJournal journal_;
  Settings settings_;
  CommandTrace trace_;
  mutable std::mutex mutex_;
  std::recursive_mutex suite_mutex_;
  std::set<std::pair<std::string, int32_t>> refused_;
  std::vector<std::unique_ptr<EffectInstance>> effects_;
  struct WorldRecord {
    std::vector<uint8_t> pixels;
    bool lent = false;
  };
  std::map<void*, WorldRecord> worlds_;
  // Painted footage frames, and the lent worlds that show them.
  struct FootageKey {
    int32_t item = 0, frame = 0, depth = 0, downsample = 1;
    friend auto operator<=>(const FootageKey&, const FootageKey&) = default;
  };
  struct FootageFrame {
    std::vector<uint8_t> pixels;
    LF_World world{};  // the record lent worlds copy
    uint64_t checksum = 0;
    uint64_t last_lent = 0;
    int lent = 0;
  };
  std::map<FootageKey, std::shared_ptr<FootageFrame>> footage_;
  std::map<const LF_World*, std::shared_ptr<FootageFrame>> footage_views_;
  uint64_t footage_clock_ = 0;
  void TrimFootage();
  std::vector<std::unique_ptr<LF_World>> lent_world_records_;
  std::vector<std::unique_ptr<StringTable>> string_tables_;
  std::vector<std::function<void()>> pending_identities_;
  std::vector<std::thread> identity_threads_;
  std::atomic<size_t> identities_on_threads_{0};
  TemporaryProjectFolder temporary_projects_;
  Host* previous_ = nullptr;
};

// "<name> <version> fn<index>": the call-log name of a suite function.
std::string SuiteCall(const char* name, int version, int index);

}  // namespace lumora::host
