// The client's readers of analysis-server replies over any JSON text: a
// reply of the wrong shape raises only the errors the readers document; a
// table the counts call consistent can be read at every index they allow;
// a GUID is nil or reads back from its own text.
#include <boost/rational.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qel/client/ReplyReaders.h"
#include "teskcore/serialization/Json.h"
#include "tests/fuzz/fuzz_check.h"

namespace serialization = teskcore::serialization;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const serialization::Variant reply =
      serialization::JSONParse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!reply) return 0;
  try {
    const qel::client::JobStatus status = qel::client::ReadJobStatus(reply, "value");
    FUZZ_CHECK(status.renderTime.denominator() > 0);
  } catch (const boost::bad_any_cast&) {
  } catch (const boost::bad_rational&) {
  }
  try {
    qel::analysis::AllFeatures features;
    qel::client::ReadAllFeatures(features, reply, "value");
    if (qel::client::HasConsistentTable(features)) {
      std::int64_t sum = 0;
      for (std::int64_t f = 0; f < features.NumFrames; ++f)
        for (std::int64_t p = 0; p < features.NumFeatures; ++p)
          sum += (*features.features)[static_cast<std::size_t>(f * features.NumFeatures + p)].status;
      (void)sum;
    }
  } catch (const boost::bad_any_cast&) {
  }
  const auto* object = boost::any_cast<serialization::VariantObject>(reply.get());
  if (object != nullptr) {
    const serialization::Variant value = serialization::GetVariantInObject(*object, "value");
    const teskcore::utility::Guid guid = qel::client::ReadGuidText(value.get());
    if (!guid.IsNil()) {
      const std::string text = guid.AsUTF8String();
      FUZZ_CHECK(teskcore::utility::Guid::StringToGUID(text.c_str(), text.size()) == guid);
    }
  }
  return 0;
}
