// Answers the host gives that a test or script chooses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "lumora/LF_Types.h"

namespace lumora::host {

// How "LF QX Private Effect Suite" fn5 answers a source-identity question.
enum class IdentityMode {
  kImmediate,  // completion runs before fn5 returns
  kDeferred,   // completion runs at Host::DeliverIdentities
  kThreaded,   // completion runs on a thread of the host
  kError,      // completion runs at once with identity_error
  kRefused,    // fn5 returns identity_error; no completion
};

// What "Analysis Host Suite" fn2 hands out.
enum class SupplierMode { kNone, kRaster, kRecording };

struct Settings {
  bool render_must_wait = false;    // Analysis Host fn3
  bool store_uncompressed = false;  // Analysis Host fn4
  SupplierMode supplier = SupplierMode::kNone;
  double text_scale_divisor = 1.0;  // Vistrel Host fn0
  int32_t overlay_ignore = 0;       // Vistrel Host fn2
  int32_t panel_tool = 1;           // QX Plugin Helper fn0
  IdentityMode identity_mode = IdentityMode::kImmediate;
  std::array<uint8_t, 16> identity{};
  LF_Err identity_error = 7;
  // A command that ends holding something it should have given back fails
  // with LF_Err_UNBALANCED; a check-in of a lent input the plug-in wrote to
  // is flagged.
  bool strict = false;
  // Layer v13 fn38 derives each layer's matrix from its transform streams at
  // the time asked (LayerToWorldFromStreams) instead of answering the
  // matrix the layer record holds.
  bool layer_transform_from_streams = false;
  // Painted footage frames the host keeps for later lending, at most.
  size_t footage_cache_bytes = size_t{1} << 30;
};

}  // namespace lumora::host
