// Scores solved cameras against a shot's truth.
//   score_cameras TRUTH.json cameras.json
// Prints the RMS rotation error in degrees after the best common rotation
// (the gauge of a tripod solve), the RMS focal error in percent and the
// solved fraction.
//   score_cameras --similarity TRUTH.json cameras.json
// For a moving camera: centre errors after the best similarity of the
// centres, in percent of the path's extent (the largest distance between two
// true centres); rotation and focal errors after the best common rotation of
// the orientations; RMS and largest of each.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <Eigen/LU>
#include <Eigen/SVD>
#include <nlohmann/json.hpp>

#include "tests/support/command_line.h"
#include "tests/support/shot_json.h"
#include "tests/support/similarity.h"

namespace {

int score_rotations(const std::map<int, vistrel::support::PinholeCamera>& truth,
                    const std::map<int, vistrel::support::PinholeCamera>& solved) {
  // Best G with R_solved ~ R_true G: the polar factor of sum R_true^T R_solved.
  Eigen::Matrix3d M = Eigen::Matrix3d::Zero();
  for (const auto& [frame, cam] : solved)
    if (truth.count(frame)) M += truth.at(frame).R.transpose() * cam.R;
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
    const Eigen::Matrix3d E = cam.R * (truth.at(frame).R * G).transpose();
    const double c = std::clamp((E.trace() - 1.0) / 2.0, -1.0, 1.0);
    const double deg = std::acos(c) * 180.0 / 3.14159265358979323846;
    rot2 += deg * deg;
    const double rel = (cam.f / truth.at(frame).f - 1.0) * 100.0;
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

int score_similarity(const std::map<int, vistrel::support::PinholeCamera>& truth,
                     const std::map<int, vistrel::support::PinholeCamera>& solved) {
  std::vector<vistrel::support::PinholeCamera> by_frame;
  for (const auto& [frame, cam] : truth) {
    if (frame != static_cast<int>(by_frame.size())) {
      std::fprintf(stderr, "the truth must hold frames 0, 1, 2, ... in order\n");
      return 1;
    }
    by_frame.push_back(cam);
  }
  const double extent = vistrel::support::path_extent(by_frame);
  const vistrel::support::SimilarityComparison c =
      vistrel::support::compare_similarity(solved, by_frame);
  const int n = static_cast<int>(c.cameras.size());
  const double percent = extent > 0.0 ? 100.0 / extent : 0.0;
  std::printf("{\"centre_rms_percent\":%.5f,\"centre_max_percent\":%.5f,\"rotation_rms_deg\":%.5f,"
              "\"rotation_max_deg\":%.5f,\"focal_rms_percent\":%.4f,\"focal_max_percent\":%.4f,"
              "\"solved\":%d,\"frames\":%d,\"solved_fraction\":%.4f}\n",
              c.rms_centre * percent, c.max_centre * percent, c.rms_rotation_degrees,
              c.max_rotation_degrees, 100.0 * c.rms_focal_relative, 100.0 * c.max_focal_relative, n,
              static_cast<int>(truth.size()),
              truth.empty() ? 0.0 : static_cast<double>(n) / static_cast<double>(truth.size()));
  return 0;
}

constexpr const char* kUsage =
    "usage: score_cameras [--similarity] TRUTH.json cameras.json\n"
    "  Scores solved cameras (solve_shot's output) against a shot's truth sidecar.\n";

// Every field of a solved camera read; nlohmann's exceptions name what is wrong.
std::map<int, vistrel::support::PinholeCamera> solved_cameras(const nlohmann::json& cameras) {
  std::map<int, vistrel::support::PinholeCamera> solved;
  for (const auto& c : cameras) {
    vistrel::support::PinholeCamera cam;
    for (int i = 0; i < 9; ++i) cam.R(i / 3, i % 3) = c.at("R").at(i).get<double>();
    if (c.contains("C"))
      for (int i = 0; i < 3; ++i) cam.C(i) = c.at("C").at(i).get<double>();
    cam.f = c.at("f").get<double>();
    solved[c.at("frame").get<int>()] = cam;
  }
  return solved;
}

nlohmann::json read_json(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  try {
    return nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool similarity = false;
  std::vector<std::string> files;
  vistrel::support::CommandLine line(argc, argv, "score_cameras", kUsage);
  while (line.next()) {
    if (line.is_help()) return line.help();
    if (line.is("--similarity")) similarity = true;
    else if (!line.is_option() && files.size() < 2) files.emplace_back(line.arg());
    else return line.unknown();
  }
  if (files.size() != 2) return line.fail("needs TRUTH.json and cameras.json");
  try {
    const auto truth = vistrel::support::cameras_from_json(read_json(files[0]).at("cameras"));
    const auto solved = solved_cameras(read_json(files[1]).at("cameras"));
    return similarity ? score_similarity(truth, solved) : score_rotations(truth, solved);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "score_cameras: %s\n", e.what());
    return 1;
  }
}
