// The deleted-track-points parameter's byte form, read back from any bytes:
// the value it gives flattens to a canonical form that reads back to the
// same value and flattens to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qel/analysis/src/DeletedTrackPoints.h"
#include "tests/fuzz/fuzz_check.h"

using qel::analysis::effect::DeletedTrackPoints;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1u << 20) return 0;
  DeletedTrackPoints value;
  value.AddUserDeleted({3, 9});  // replaced by the read
  DeletedTrackPoints::Unflatten(static_cast<std::uint32_t>(size), data, value);
  FUZZ_CHECK(!value.GetUserDeleted().count(DeletedTrackPoints::kMarker));
  FUZZ_CHECK(!value.GetAutoDeleted().count(DeletedTrackPoints::kMarker));

  const std::uint32_t flat_size = value.GetFlatSize();
  FUZZ_CHECK(flat_size % DeletedTrackPoints::kRecordBytes == 0);
  std::vector<std::uint8_t> flat(flat_size);
  value.Flatten(flat.data(), flat.size());
  DeletedTrackPoints again;
  DeletedTrackPoints::Unflatten(flat_size, flat.data(), again);
  FUZZ_CHECK(again == value);
  FUZZ_CHECK(again.GetIdentifier() == value.GetIdentifier());
  std::vector<std::uint8_t> flat_again(again.GetFlatSize());
  again.Flatten(flat_again.data(), flat_again.size());
  FUZZ_CHECK(flat_again == flat);
  return 0;
}
