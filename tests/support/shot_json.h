#pragma once

#include <map>

#include <nlohmann/json.hpp>

#include "tests/support/scene.h"

namespace vistrel::support {

// Every field of the scene under its own name.
nlohmann::json to_json(const SceneRecipe& scene);
// One camera as {"frame","f","cx","cy","aspect","C":[x,y,z],"R":[9 numbers row by row, world to camera]}.
nlohmann::json to_json(const PinholeCamera& camera, int frame);
// Reads an array of cameras in that form, keyed by frame. "cx", "cy" and
// "aspect" may be absent (0, 0, 1); a missing key or a wrong-sized "C" or "R"
// throws nlohmann::json::exception or std::invalid_argument.
std::map<int, PinholeCamera> cameras_from_json(const nlohmann::json& cameras);
// The sidecar of a shot: {"scene", "seed", "cameras", "tracks", "observations"}.
nlohmann::json shot_sidecar(const Shot& shot);

}  // namespace vistrel::support
