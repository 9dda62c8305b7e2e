#pragma once
// What an analysis job is made of: the footage range, the feature selector's
// settings and the feature tracker's settings.

#include <cstdint>

#include <boost/rational.hpp>

#include "teskcore/utility/Guid.h"
#include "teskcore/utility/UTF16String.h"

namespace qel::analysis {

struct JobInputParameters {
  // Temporary project holding the source for the analysis server; empty until
  // the job is started.
  teskcore::utility::UTF16String ProjectPath;
  // The layer's source item: its 32-bit id in Data1, all else zero.
  teskcore::utility::Guid SourceID;
  // -1 no job input yet, 0 whole frames, 1 and 2 interlaced by fields.
  std::int32_t FieldType = -1;
  boost::rational<std::int64_t> StartTime{0};  // seconds, layer time
  boost::rational<std::int64_t> Duration{0};   // seconds
  boost::rational<std::int64_t> StepTime{0};   // seconds per source frame
  // Carried with the record; never sent, saved or hashed.
  double TrailingFactor = 1.0;
};

struct TrackerParameters {
  std::uint64_t max_iterations = 25;
  double tolerance_translation = 0.1;
  double tolerance_affine = 0.05;
  std::uint64_t pyramidal_levels = 5;
  std::uint64_t half_win_x = 7;  // pixels, 0 = auto
  std::uint64_t half_win_y = 7;
  std::int32_t color_correction_translation = 0;  // 0 to 2
  std::int32_t color_correction_affine = 2;       // 0 to 2
  bool affine_verification = true;
  double tolerance_color_lambda = 0.05;
  double tolerance_color_delta = 1.0;
  double tolerance_min_correlation = 0.7;          // 0 = auto
  double tolerance_primary_color_threshold = 5.0;  // 0 = off
  std::int32_t kill_tracks_shorter_than = 0;       // frames
};

}  // namespace qel::analysis

namespace solvix::tracking {

// The feature selector's settings. No defaults of its own: a value-initialised
// record is all zero; the effect fills it.
struct lk_selector_parameters_t {
  std::uint64_t max_count;  // 0 = auto
  std::uint64_t spacing;    // pixels, 0 = auto
  std::uint64_t half_winx;  // pixels, 0 = auto
  std::uint64_t half_winy;
  std::uint64_t border;  // pixels
  float threshold;
  float min_eig;
  float max_eig;
  bool presmoothing;
  float presmooth_factor;
  float eig_ratio_threshold;
};

}  // namespace solvix::tracking
