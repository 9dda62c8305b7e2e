// An applied effect as a project file keeps it: its parameter values, its
// arbitrary-data values flattened, and its flattened sequence data. The
// composition it sits in is not part of it; an opened effect is applied to
// a layer of the composition as it stands.
//
// File layout, little-endian: the 8 bytes "LHEFFECT", uint32 format (1);
// uint32 value count, then per value int32 parameter index, int32 parameter
// type, float64 value; uint32 arbitrary-data count, then per value int32
// parameter index, uint64 size and the bytes; uint64 sequence-data size and
// the bytes (0 for an effect without sequence data).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lumora::driver {

struct SavedEffect {
  struct Value {
    int32_t index = 0;
    int32_t type = 0;  // LF_ParamType
    double value = 0.0;
  };
  std::vector<Value> values;
  std::map<int32_t, std::vector<uint8_t>> arbitrary;  // by parameter index
  std::vector<uint8_t> sequence_data;
};

// Empty on success, else what went wrong.
std::string WriteSavedEffect(const SavedEffect& effect, const std::string& path);
std::string ReadSavedEffect(const std::string& path, SavedEffect& effect);

}  // namespace lumora::driver
