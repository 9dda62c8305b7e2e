// Arbitrary-data parameter callbacks (command 22).
#include <cstring>

#include "host/Driver.h"
#include "lumora/PF_Constants.h"

namespace lumora::driver {
namespace {

PF_ArbParamsExtra MakeExtra(int32_t selector, int16_t id) {
  PF_ArbParamsExtra e;
  std::memset(&e, 0, sizeof e);
  e.which_function = selector;
  e.id = id;
  return e;
}

void Keep(CommandResult* out, CommandResult r) {
  if (out) *out = std::move(r);
}

}  // namespace

CommandResult Driver::Arbitrary(Instance& instance, PF_ArbParamsExtra& extra) {
  return Run(instance, PF_Cmd_ARBITRARY_CALLBACK, &extra);
}

PF_ArbitraryH Driver::ArbitraryCopy(Instance& instance, int16_t id, PF_ArbitraryH source, CommandResult* result) {
  PF_ArbParamsExtra e = MakeExtra(PF_Arbitrary_COPY_FUNC, id);
  PF_ArbitraryH copy = nullptr;
  e.u.copy_func_params.src_arbH = source;
  e.u.copy_func_params.dst_arbPH = &copy;
  Keep(result, Arbitrary(instance, e));
  return copy;
}

std::vector<uint8_t> Driver::ArbitraryFlatten(Instance& instance, int16_t id, PF_ArbitraryH value, CommandResult* result) {
  PF_ArbParamsExtra size = MakeExtra(PF_Arbitrary_FLAT_SIZE_FUNC, id);
  uint32_t bytes = 0;
  size.u.flat_size_func_params.arbH = value;
  size.u.flat_size_func_params.flat_data_sizePLu = &bytes;
  CommandResult r = Arbitrary(instance, size);
  if (!r.Ok()) {
    Keep(result, r);
    return {};
  }
  std::vector<uint8_t> flat(bytes);
  PF_ArbParamsExtra write = MakeExtra(PF_Arbitrary_FLATTEN_FUNC, id);
  write.u.flatten_func_params.arbH = value;
  write.u.flatten_func_params.buf_sizeLu = bytes;
  write.u.flatten_func_params.flat_dataPV = flat.data();
  Keep(result, Arbitrary(instance, write));
  return flat;
}

PF_ArbitraryH Driver::ArbitraryUnflatten(Instance& instance, int16_t id, const std::vector<uint8_t>& bytes,
                                         CommandResult* result) {
  PF_ArbParamsExtra e = MakeExtra(PF_Arbitrary_UNFLATTEN_FUNC, id);
  PF_ArbitraryH value = nullptr;
  e.u.unflatten_func_params.buf_sizeLu = static_cast<uint32_t>(bytes.size());
  e.u.unflatten_func_params.flat_dataPV = bytes.data();
  e.u.unflatten_func_params.arbPH = &value;
  Keep(result, Arbitrary(instance, e));
  return value;
}

int32_t Driver::ArbitraryCompare(Instance& instance, int16_t id, PF_ArbitraryH a, PF_ArbitraryH b, CommandResult* result) {
  PF_ArbParamsExtra e = MakeExtra(PF_Arbitrary_COMPARE_FUNC, id);
  int32_t compare = -1;
  e.u.compare_func_params.a_arbH = a;
  e.u.compare_func_params.b_arbH = b;
  e.u.compare_func_params.compareP = &compare;
  Keep(result, Arbitrary(instance, e));
  return compare;
}

CommandResult Driver::ArbitraryDispose(Instance& instance, int16_t id, PF_ArbitraryH value) {
  PF_ArbParamsExtra e = MakeExtra(PF_Arbitrary_DISPOSE_FUNC, id);
  e.u.dispose_func_params.arbH = value;
  return Arbitrary(instance, e);
}

}  // namespace lumora::driver
