// Renders synthetic footage of known truth into a directory: PNG frames,
// truth.json (the true cameras) and corners.trk (where each patch corner
// shows in each frame).
#include <cstdio>
#include <string>
#include <string_view>

#include "tests/support/command_line.h"
#include "tests/support/footage.h"
#include "tests/support/footage_files.h"

namespace {

using vistrel::support::FocalModel;
using vistrel::support::FootageSpec;
using vistrel::support::SceneKind;

int usage(const char* why) {
  std::fprintf(stderr,
               "make_footage: %s\n"
               "usage: make_footage --out DIR [--kind general|tripod|planar] [--zoom] [--frames N]\n"
               "       [--width W] [--height H] [--seed S]\n",
               why);
  return 2;
}

using vistrel::support::parse_number;

}  // namespace

int main(int argc, char** argv) {
  FootageSpec spec;
  spec.scene.frames = 120;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      usage("renders synthetic footage");
      return 0;
    }
    if (arg == "--zoom") {
      spec.scene.focal_model = FocalModel::zoom;
      continue;
    }
    if (i + 1 >= argc) return usage("missing value");
    const std::string_view value = argv[++i];
    bool ok = true;
    if (arg == "--out") dir = value;
    else if (arg == "--kind") {
      const auto kind = vistrel::support::scene_kind_named(value);
      if (kind) spec.scene.kind = *kind;
      ok = kind.has_value();
    } else if (arg == "--frames") ok = parse_number(value, spec.scene.frames);
    else if (arg == "--width") ok = parse_number(value, spec.scene.width);
    else if (arg == "--height") ok = parse_number(value, spec.scene.height);
    else if (arg == "--seed") ok = parse_number(value, spec.scene.seed);
    else return usage("unknown option");
    if (!ok) return usage("bad value");
  }
  if (dir.empty()) return usage("--out is required");
  if (const std::string why = spec.validate(); !why.empty()) return usage(why.c_str());
  // Far more frames or pixels than a shot has are a typing slip, not footage.
  if (spec.scene.frames > 100000 || spec.scene.width > 16384 || spec.scene.height > 16384) return usage("too large");

  const vistrel::support::Footage footage = vistrel::support::make_footage(spec);
  if (const std::string error = vistrel::support::write_footage(footage, dir); !error.empty()) {
    std::fprintf(stderr, "make_footage: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s footage (%s focal): %d frames %dx%d, %zu patches, %zu corners, seed %llu -> %s\n",
              vistrel::support::to_string(spec.scene.kind), vistrel::support::to_string(spec.scene.focal_model),
              spec.scene.frames, spec.scene.width, spec.scene.height, footage.patches.size(), footage.corners().size(),
              static_cast<unsigned long long>(spec.scene.seed), dir.c_str());
  return 0;
}
