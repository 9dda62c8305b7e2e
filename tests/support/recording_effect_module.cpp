// A module built like Vistrel.qxe, with RecordingEffect as its effect.
#include "qel/effect/ModuleExports.h"
#include "tests/support/recording_effect.h"

VISTREL_EFFECT_MODULE_EXPORTS(vistrel::testing::RecordingEffect);
