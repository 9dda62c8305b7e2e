/*
 * Turns a set of saved-state items into the bytes of a chosen format version. BuildSavedBody
 * appends the items in body order through a small writer, testing the version at each item that
 * not all formats carry. The order of those calls is the layout itself, so moving one changes the
 * format. Compress and FlatHandleBytes share no state with it; a caller passes the body,
 * compressed or not, on to the handle as its payload.
 */
#include "tests/support/saved_state_builder.h"

#include <zlib.h>

#include <cmath>
#include <cstring>

namespace vistrel::support {
namespace {

class Body {
 public:
  explicit Body(BodyLayout* layout) : layout_(layout) {}

  // The argument's type sets the number of bytes written, so changing the type of a
  // SavedStateItems field changes the format.
  template <class T>
  void Put(T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // the build machine is little-endian, as the format
    out.append(bytes, sizeof(T));
  }
  void Tag(const char* tag) {
    // Recorded before the append, so the offset is that of the tag's first byte.
    if (layout_ != nullptr) layout_->tag_offsets.push_back(out.size());
    Put(TagOf(tag));
  }
  void Text(const std::u16string& text) {
    // The length counts UTF-16 units, not bytes, and no terminator follows: u"{}" takes 4 + 2 * 2
    // = 8 bytes.
    Put(static_cast<std::uint32_t>(text.size()));
    for (const char16_t unit : text) Put(static_cast<std::uint16_t>(unit));
  }
  void Guid(const teskcore::utility::Guid& guid) {
    const auto bytes = guid.GuidToBytes();
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  std::string out;

 private:
  BodyLayout* layout_;
};

}  // namespace

// The first character lands in the highest byte, so a little-endian Put stores "VsRl" as the bytes
// l, R, s, V. Exactly four characters are read, so the string must have at least that many.
std::int32_t TagOf(const char* tag) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(tag[i]);
  return static_cast<std::int32_t>(value);
}

std::string BuildSavedBody(std::int32_t v, const SavedStateItems& s, BodyLayout* layout) {
  Body b(layout);
  const bool tags = v >= 12;
  if (tags) b.Tag("VsRl");
  if (v >= 12) {
    b.Put(s.width);
    b.Put(s.height);
    b.Put(s.aspect_numerator);
    b.Put(s.aspect_denominator);
  }
  b.Put(s.frames);
  b.Put(s.slots);
  b.Text(s.job_input_json);
  // Items stand in body order, not in order of the version that added them: this one from 14
  // precedes the start time from 8.
  if (v >= 14) b.Guid(s.tracker);
  if (v >= 8) b.Put(s.start_time);
  if (tags) b.Tag("Guid");
  if (v >= 5) b.Guid(s.source);
  if (v >= 6) b.Put(static_cast<std::uint8_t>(s.restart));
  if (v >= 11) b.Put(static_cast<std::uint8_t>(s.pending));
  if (v >= 15) b.Put(s.detailed);
  // A presence byte, followed by the text when it is 1.
  b.Put(static_cast<std::uint8_t>(s.job_json.has_value()));
  if (s.job_json) b.Text(*s.job_json);
  if (tags) b.Tag("Solv");
  b.Put(s.status);
  // The tags inside need no test of their own, as 16 and up implies the tagged formats from 12.
  if (s.status == 2 && v >= 16) {
    b.Tag("SCDa");
    b.Put(static_cast<std::uint64_t>(s.cameras.size()));
    for (const auto& [frame, c] : s.cameras) {
      b.Put(frame);
      for (const double d : {c.positionX, c.positionY, c.positionZ, c.rotationX, c.rotationY, c.rotationZ,
                             c.focalLength}) {
        b.Put(d);
      }
    }
    b.Tag("SSDa");
    b.Put(static_cast<std::uint64_t>(s.points.size()));
    for (const ScenePoint& p : s.points) {
      b.Put(p.x);
      b.Put(p.y);
      b.Put(p.z);
      b.Put(p.firstFrame);
      b.Put(p.endFrame);
      b.Put(p.trackColumn);
    }
    b.Tag("SSCT");
    b.Put(s.shot_type);
    if (v >= 18) {
      b.Tag("DPtG");
      b.Text(s.deleted_points_json);
    }
    if (v >= 19) {
      b.Tag("SvMd");
      b.Put(s.solve_method);
    }
    if (v >= 23) {
      b.Tag("SvMO");
      b.Put(s.solve_method_used);
    }
    if (v >= 22) {
      b.Tag("MxOI");
      b.Put(s.opt_max_iterations);
    }
    if (v >= 24) {
      b.Tag("MxKI");
      b.Put(s.opt_keyframe_max_iterations);
      b.Tag("MxKS");
      b.Put(s.opt_keyframe_size);
    }
    if (v >= 20) {
      b.Tag("SvEd");
      b.Put(s.average_error);
      b.Put(s.max_error);
    }
    if (v >= 21) {
      b.Tag("KFFL");
      b.Put(s.known_focal_length);
    }
  }
  if (v >= 17) b.Put(s.camera_layer);
  if (tags) b.Tag("StrF");
  b.Put(s.first_frame);
  for (const auto& cell : s.cells) {
    if (v >= 4) {
      // Fixed point in 1/32 pixel, rounded to nearest. Floor keeps this right below zero: -1.0
      // gives floor(-31.5) = -32, where a plain cast would give -31.
      b.Put(static_cast<std::int32_t>(std::floor(cell.x * 32.0f + 0.5f)));
      b.Put(static_cast<std::int32_t>(std::floor(cell.y * 32.0f + 0.5f)));
    } else {
      b.Put(cell.x);
      b.Put(cell.y);
    }
  }
  // Statuses follow as a second run after all positions, not interleaved with them.
  for (const auto& cell : s.cells) b.Put(cell.status);
  if (tags) b.Tag("Pup ");
  if (layout != nullptr) layout->pup_end = b.out.size();
  if (s.origin) {
    if (tags) b.Tag("GndP");
    for (const double d : s.origin_matrix) b.Put(d);
    if (tags) b.Tag("Pup2");
  }
  return b.out;
}

std::string Compress(const std::string& body, int level) {
  // The worst-case size first; compress2 replaces it with the actual one, to which the string is
  // then cut.
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
            static_cast<uLong>(body.size()), level);
  out.resize(size);
  return out;
}

std::string FlatHandleBytes(std::uint32_t version, bool uncompressed, const std::string& payload) {
  // The zero fill supplies every byte not set below, the spare tail included. A payload of 100
  // bytes gives 24 + 100 + 7 = 131.
  std::string bytes(24 + payload.size() + 7, '\0');
  std::memcpy(bytes.data(), &version, 4);
  bytes[4] = 1;
  bytes[5] = uncompressed ? 1 : 0;
  const std::uint64_t size = payload.size();
  std::memcpy(bytes.data() + 16, &size, 8);
  std::memcpy(bytes.data() + 24, payload.data(), payload.size());
  return bytes;
}

}  // namespace vistrel::support
