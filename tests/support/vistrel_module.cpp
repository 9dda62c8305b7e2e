/*
 * Builds the tracker's module from two function pointers in this program: one registers the effect
 * with the host, the other hands commands to VistrelEffect.
 */
#include "tests/support/vistrel_module.h"

#include <stdexcept>
#include <string>

#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "qel/effect/EffectEntry.h"

namespace vistrel::support {
namespace {

LF_Err Register(void* host, LF_RegisterCallback callback, void*, void*) {
  return qel::effect::RegisterEffect(host, callback);
}

LF_Err Entry(int32_t command, LF_InData* in, LF_OutData* out, LF_ParamDef* params[], LF_LayerWorld* output,
             void* extra) {
  return qel::effect::DispatchCommand<VistrelEffect>(static_cast<uint32_t>(command), in, out, params, output, extra);
}

}  // namespace

std::unique_ptr<lumora::driver::Module> InProcessVistrelModule() {
  std::string error;
  auto module = lumora::driver::Module::FromPointers(&Register, &Entry, &error);
  // A null module becomes an exception carrying the reason, so a caller that gets a return value
  // holds a usable pointer.
  if (module == nullptr) throw std::runtime_error("the tracker's module did not register: " + error);
  return module;
}

}  // namespace vistrel::support
