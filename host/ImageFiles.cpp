// Rendered frames as files: PAM, and PNG through OpenCV.
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "lumora/host/FileReplace.h"
#include "host/ImageFiles.h"

namespace lumora::driver {
namespace {

// Depth 8 alone gives 255; an image of whatever other depth is written with 16-bit samples. Both
// writers choose their sample size by comparing this value with 255.
int MaxValue(const Image& image) { return image.depth == 8 ? 255 : 65535; }

long Quantised(float c, int maxval) { return static_cast<long>(std::clamp(c, 0.0f, 1.0f) * maxval + 0.5f); }

}  // namespace

std::string WritePam(const Image& image, const std::string& path) {
  const int maxval = MaxValue(image);
  std::string bytes = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " + std::to_string(image.height) +
                      "\nDEPTH 4\nMAXVAL " + std::to_string(maxval) + "\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  bytes.reserve(bytes.size() + image.pixels.size() * (maxval == 255 ? 4 : 8));
  for (const auto& p : image.pixels) {
    for (const float c : {p.red, p.green, p.blue, p.alpha}) {
      const long v = Quantised(c, maxval);
      if (maxval == 255) {
        bytes.push_back(static_cast<char>(v));
      } else {
        // PAM takes two-byte samples high byte first, whatever the machine's own order: 32768 goes
        // out as 0x80, 0x00.
        bytes.push_back(static_cast<char>(v >> 8));
        bytes.push_back(static_cast<char>(v & 0xFF));
      }
    }
  }
  return host::ReplaceFile(path, bytes);
}

std::string WritePng(const Image& image, const std::string& path) {
  if (image.width <= 0 || image.height <= 0) return "cannot write " + path + ": the image is empty";
  const int maxval = MaxValue(image);
  cv::Mat mat(image.height, image.width, maxval == 255 ? CV_8UC4 : CV_16UC4);
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) {
      const LF_PixelFloat& p = image.At(x, y);
      // OpenCV's encoder expects blue, green, red, alpha; in RGBA order red and blue would be
      // swapped in the file.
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
  std::vector<uchar> bytes;
  try {
    // The encoder can fail by returning false or by throwing, and both become an error text.
    // Encoding goes to memory first, so such a failure leaves the file at `path` untouched.
    if (!cv::imencode(".png", mat, bytes, settings)) return "cannot write " + path + ": the PNG encoder failed";
  } catch (const cv::Exception& error) {
    return "cannot write " + path + ": " + error.what();
  }
  return host::ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace lumora::driver
