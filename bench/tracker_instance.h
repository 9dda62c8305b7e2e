// The tracker effect on one layer without footage in the simulated host,
// after global set-up, with its parameters added and its sequence data made,
// driven through the command entry as the host drives it. The destructor
// frees the sequence and global data the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumora/host/Host.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"

namespace vistrel::bench {

class TrackerInstance {
 public:
  // A `width` x `height` layer in a composition whose frames last
  // `time_step` / `time_scale` seconds; an empty `display_name` leaves the
  // host's default name on the effect.
  TrackerInstance(int32_t width, int32_t height, uint32_t time_scale, int32_t time_step,
                  const std::u16string& display_name = {});
  ~TrackerInstance();
  TrackerInstance(const TrackerInstance&) = delete;
  TrackerInstance& operator=(const TrackerInstance&) = delete;

  // The state held in the sequence data; null before the first idle poll.
  VistrelState* State();
  // Sends `command` with the effect's current parameters.
  LF_Err Run(uint32_t command);
  // The effect as a parameter change sees it, for calling its helpers directly.
  VistrelEffect Effect();

  lumora::host::Host host;
  lumora::host::EffectInstance* effect = nullptr;
  LF_InData in{};
  LF_OutData out{};
  std::vector<LF_ParamDef*> params;

 private:
  void GatherParams();
};

}  // namespace vistrel::bench
