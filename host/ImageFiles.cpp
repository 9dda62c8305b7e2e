// Rendered frames as files: PAM, and PNG through OpenCV.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "host/ImageFiles.h"

namespace lumora::driver {
namespace {

int MaxValue(const Image& image) { return image.depth == 8 ? 255 : 65535; }

long Quantised(float c, int maxval) { return static_cast<long>(std::clamp(c, 0.0f, 1.0f) * maxval + 0.5f); }

}  // namespace

bool WritePam(const Image& image, const std::string& path) {
  std::ofstream file(path, std::ios::binary);
  if (!file) return false;
  const int maxval = MaxValue(image);
  file << "P7\nWIDTH " << image.width << "\nHEIGHT " << image.height << "\nDEPTH 4\nMAXVAL " << maxval
       << "\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (const auto& p : image.pixels) {
    for (const float c : {p.red, p.green, p.blue, p.alpha}) {
      const long v = Quantised(c, maxval);
      if (maxval == 255) {
        file.put(static_cast<char>(v));
      } else {
        file.put(static_cast<char>(v >> 8));
        file.put(static_cast<char>(v & 0xFF));
      }
    }
  }
  return static_cast<bool>(file);
}

bool WritePng(const Image& image, const std::string& path) {
  if (image.width <= 0 || image.height <= 0) return false;
  const int maxval = MaxValue(image);
  cv::Mat mat(image.height, image.width, maxval == 255 ? CV_8UC4 : CV_16UC4);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      const LF_PixelFloat& p = image.At(x, y);
      const long bgra[4] = {Quantised(p.blue, maxval), Quantised(p.green, maxval), Quantised(p.red, maxval),
                            Quantised(p.alpha, maxval)};
      if (maxval == 255) {
        mat.at<cv::Vec4b>(y, x) = cv::Vec4b(bgra[0], bgra[1], bgra[2], bgra[3]);
      } else {
        mat.at<cv::Vec4w>(y, x) = cv::Vec4w(bgra[0], bgra[1], bgra[2], bgra[3]);
      }
    }
  }
  // Fast compression: frames are many, and read far more often than kept.
  const std::vector<int> settings = {cv::IMWRITE_PNG_COMPRESSION, 1};
  try {
    return cv::imwrite(path, mat, settings);
  } catch (const cv::Exception&) {
    return false;
  }
}

}  // namespace lumora::driver
