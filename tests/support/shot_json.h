#pragma once

#include <nlohmann/json.hpp>

#include "tests/support/scene.h"

namespace vistrel::support {

// Every field of the spec under its own name.
nlohmann::json to_json(const SceneSpec& spec);
// One camera as {"frame","f","cx","cy","aspect","C":[x,y,z],"R":[9 numbers row by row, world to camera]}.
nlohmann::json to_json(const PinholeCamera& camera, int frame);
// The sidecar of a shot: {"spec", "seed", "cameras", "tracks", "observations"}.
nlohmann::json shot_sidecar(const Shot& shot);

}  // namespace vistrel::support
