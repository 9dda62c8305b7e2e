#pragma once

#include <map>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "tests/support/pinhole_camera.h"

namespace vistrel::support {

enum class Alignment {
  similarity,     // scale, rotation and translation from the camera centres (Umeyama)
  rotation_only,  // a tripod: the rotation that best maps the camera rotations
};

struct CameraError {
  int frame = 0;
  double centre = 0.0;            // distance of the aligned centre from the truth, truth units
  double rotation_degrees = 0.0;  // angle between the aligned and the true rotation
  double focal_relative = 0.0;    // |f - f_true| / f_true
};

struct SimilarityComparison {
  // Estimated world to true world: X_true = scale * rotation * X_est + translation.
  double scale = 1.0;
  Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
  Eigen::Vector3d translation = Eigen::Vector3d::Zero();
  // The best common rotation of the orientations: R_est orientation^T ~ R_true.
  Eigen::Matrix3d orientation = Eigen::Matrix3d::Identity();
  std::vector<CameraError> cameras;  // one per compared camera, in frame order
  double max_centre = 0.0, rms_centre = 0.0;
  double max_rotation_degrees = 0.0, rms_rotation_degrees = 0.0;
  double max_focal_relative = 0.0, rms_focal_relative = 0.0;
};

// Compares estimated cameras with the truth. Centre errors come after the
// best alignment of the centres: a similarity fitted to them, or a rotation
// alone for a tripod (centres that lie on a line leave the roll about it
// free, so there the camera rotations join the fit). Rotation errors come
// after the best common rotation of the orientations, whatever the centres
// say: on a nearly straight path the centres fix the roll about it poorly.
// Estimated frames without a true camera are skipped.
SimilarityComparison compare_similarity(const std::map<int, PinholeCamera>& estimated,
                                        std::span<const PinholeCamera> truth,
                                        Alignment alignment = Alignment::similarity);
// The same for two equally long sequences, paired by position.
SimilarityComparison compare_similarity(std::span<const PinholeCamera> estimated,
                                        std::span<const PinholeCamera> truth,
                                        Alignment alignment = Alignment::similarity);

// The largest distance between two camera centres: the size of a path that
// centre errors are told against (0 for a tripod).
double path_extent(std::span<const PinholeCamera> cameras);

}  // namespace vistrel::support
