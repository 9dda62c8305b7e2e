// The module's exports: registration, the command entry and RQSession.
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "qel/effect/ModuleExports.h"

VISTREL_EFFECT_MODULE_EXPORTS(vistrel::VistrelEffect);
