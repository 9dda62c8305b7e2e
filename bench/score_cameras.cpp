// Scores solved cameras against a shot's truth.
//   score_cameras TRUTH.json cameras.json
// Prints the RMS rotation error in degrees after the best common rotation
// (the gauge of a tripod solve), the RMS focal error in percent and the
// solved fraction.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

#include <Eigen/Core>
#include <Eigen/LU>
#include <Eigen/SVD>
#include <nlohmann/json.hpp>

#include "tests/support/shot_json.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: score_cameras TRUTH.json cameras.json\n");
    return 2;
  }
  nlohmann::json truth_json, solved_json;
  try {
    std::ifstream(argv[1]) >> truth_json;
    std::ifstream(argv[2]) >> solved_json;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot read: %s\n", e.what());
    return 1;
  }
  const auto truth = vistrel::support::cameras_from_json(truth_json.at("cameras"));
  std::map<int, std::pair<Eigen::Matrix3d, double>> solved;
  for (const auto& c : solved_json.at("cameras")) {
    Eigen::Matrix3d R;
    for (int i = 0; i < 9; ++i) R(i / 3, i % 3) = c.at("R").at(i).get<double>();
    solved[c.at("frame").get<int>()] = {R, c.at("f").get<double>()};
  }
  // Best G with R_solved ~ R_true G: the polar factor of sum R_true^T R_solved.
  Eigen::Matrix3d M = Eigen::Matrix3d::Zero();
  for (const auto& [frame, cam] : solved)
    if (truth.count(frame)) M += truth.at(frame).R.transpose() * cam.first;
  Eigen::JacobiSVD<Eigen::Matrix3d> svd(M, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::Matrix3d G = svd.matrixU() * svd.matrixV().transpose();
  if (G.determinant() < 0) {
    Eigen::Matrix3d D = Eigen::Matrix3d::Identity();
    D(2, 2) = -1;
    G = svd.matrixU() * D * svd.matrixV().transpose();
  }
  double rot2 = 0.0, focal2 = 0.0;
  int n = 0;
  for (const auto& [frame, cam] : solved) {
    if (!truth.count(frame)) continue;
    const Eigen::Matrix3d E = cam.first * (truth.at(frame).R * G).transpose();
    const double c = std::clamp((E.trace() - 1.0) / 2.0, -1.0, 1.0);
    const double deg = std::acos(c) * 180.0 / 3.14159265358979323846;
    rot2 += deg * deg;
    const double rel = (cam.second / truth.at(frame).f - 1.0) * 100.0;
    focal2 += rel * rel;
    ++n;
  }
  const double rms_rot = n ? std::sqrt(rot2 / n) : 0.0;
  const double rms_focal = n ? std::sqrt(focal2 / n) : 0.0;
  std::printf("{\"rotation_rms_deg\":%.5f,\"focal_rms_percent\":%.4f,\"solved\":%d,\"frames\":%d,"
              "\"solved_fraction\":%.4f}\n",
              rms_rot, rms_focal, n, static_cast<int>(truth.size()),
              truth.empty() ? 0.0 : static_cast<double>(n) / static_cast<double>(truth.size()));
  return 0;
}
