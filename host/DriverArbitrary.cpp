// Arbitrary-data parameter callbacks (command 22).
#include <cstring>

#include "host/Driver.h"
#include "lumora/LF_Constants.h"

namespace lumora::driver {
namespace {

// Clears the whole record, union included, before naming the callback, so a parameter the caller
// does not set reaches the effect as zero bits.
LF_ArbitraryDataExtra MakeExtra(int32_t selector, int16_t id) {
  LF_ArbitraryDataExtra e;
  std::memset(&e, 0, sizeof e);
  e.which_function = selector;
  e.id = id;
  return e;
}

// A null out drops the outcome, and such a caller has only the returned value to go on.
void Keep(CommandResult* out, CommandResult r) {
  if (out) *out = std::move(r);
}

}  // namespace

CommandResult Driver::Arbitrary(Instance& instance, LF_ArbitraryDataExtra& extra) {
  return Run(instance, LF_Command_ARBITRARY_CALLBACK, &extra);
}

LF_ArbitraryH Driver::ArbitraryCopy(Instance& instance, int16_t id, LF_ArbitraryH source, CommandResult* result) {
  LF_ArbitraryDataExtra e = MakeExtra(LF_Arbitrary_COPY_FUNC, id);
  // Stays null unless the callback writes through destination_out, so a call that fails before
  // writing returns null.
  LF_ArbitraryH copy = nullptr;
  e.u.copy_func_params.source = source;
  e.u.copy_func_params.destination_out = &copy;
  Keep(result, Arbitrary(instance, e));
  return copy;
}

// Asks for the size first, then has the effect write into a buffer of exactly that many bytes. If
// the size call fails, no write is tried and the vector is empty. If only the write fails, the
// vector still has its full size, with zeros where nothing was written, so judge success by result
// and not by emptiness.
std::vector<uint8_t> Driver::ArbitraryFlatten(Instance& instance, int16_t id, LF_ArbitraryH value, CommandResult* result) {
  LF_ArbitraryDataExtra size = MakeExtra(LF_Arbitrary_FLAT_SIZE_FUNC, id);
  uint32_t bytes = 0;
  size.u.flat_size_func_params.arb = value;
  size.u.flat_size_func_params.flat_size_out = &bytes;
  CommandResult r = Arbitrary(instance, size);
  if (!r.Ok()) {
    Keep(result, r);
    return {};
  }
  std::vector<uint8_t> flat(bytes);
  LF_ArbitraryDataExtra write = MakeExtra(LF_Arbitrary_FLATTEN_FUNC, id);
  write.u.flatten_func_params.arb = value;
  write.u.flatten_func_params.buffer_size = bytes;
  write.u.flatten_func_params.flat_data = flat.data();
  Keep(result, Arbitrary(instance, write));
  return flat;
}

LF_ArbitraryH Driver::ArbitraryUnflatten(Instance& instance, int16_t id, const std::vector<uint8_t>& bytes,
                                         CommandResult* result) {
  LF_ArbitraryDataExtra e = MakeExtra(LF_Arbitrary_UNFLATTEN_FUNC, id);
  LF_ArbitraryH value = nullptr;
  e.u.unflatten_func_params.buffer_size = static_cast<uint32_t>(bytes.size());
  e.u.unflatten_func_params.flat_data = bytes.data();
  e.u.unflatten_func_params.arb_out = &value;
  Keep(result, Arbitrary(instance, e));
  return value;
}

int32_t Driver::ArbitraryCompare(Instance& instance, int16_t id, LF_ArbitraryH a, LF_ArbitraryH b, CommandResult* result) {
  LF_ArbitraryDataExtra e = MakeExtra(LF_Arbitrary_COMPARE_FUNC, id);
  // A call that writes nothing returns this -1, which only result can tell from a real answer of
  // -1.
  int32_t compare = -1;
  e.u.compare_func_params.first = a;
  e.u.compare_func_params.second = b;
  e.u.compare_func_params.result_out = &compare;
  Keep(result, Arbitrary(instance, e));
  return compare;
}

// The handle comes in by value, so the caller's own copy is unchanged afterwards and must not be
// used again.
CommandResult Driver::ArbitraryDispose(Instance& instance, int16_t id, LF_ArbitraryH value) {
  LF_ArbitraryDataExtra e = MakeExtra(LF_Arbitrary_DISPOSE_FUNC, id);
  e.u.dispose_func_params.arb = value;
  return Arbitrary(instance, e);
}

}  // namespace lumora::driver
