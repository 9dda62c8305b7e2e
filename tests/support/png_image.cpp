/*
 * Converts host pixel buffers to 8-bit RGBA, reads and writes such images as PNG, and compares
 * them with stored golden files. Encoding and decoding work in memory, with zlib for compression
 * and checksums, and the file functions wrap them. CompareToGolden() sits on top: it either
 * rewrites the golden or decodes it and measures the largest channel difference, leaving images on
 * disk when the comparison fails. Decoding errors travel as an empty optional plus an optional
 * message.
 */
#include "tests/support/png_image.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vistrel::testing {
namespace {

constexpr std::uint8_t kSignature[8] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // PNG stores integers with the high byte first, so 258 is written as 0, 0, 1, 2.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t GetU32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void PutChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The length field counts the data alone, while the CRC covers the type and the data but not the
  // length; start marks where the type begins.
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  PutU32(out, static_cast<std::uint32_t>(crc));
}

// Picks whichever of left, up and upper left is closest to a + b - c. Ties go to a, then b, an
// order the PNG format fixes, so the comparisons must stay <=.
std::uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Values outside 0 to 1 are clamped first, since the cast to a byte would otherwise wrap.
std::uint8_t To8(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
// Full scale is 32768 here, not 65535: 16384 gives 127.5, which rounds to 128. Larger values count
// as full scale.
std::uint8_t Deep8(std::uint16_t v) { return static_cast<std::uint8_t>(std::lround(std::min<int>(v, 32768) * 255.0 / 32768.0)); }

std::optional<RgbaImage> Fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return std::nullopt;
}

// Only the exact value "1" turns rewriting on; an unset variable or any other text leaves
// comparison in force.
bool UpdateGolden() {
  const char* flag = std::getenv("VISTREL_UPDATE_GOLDEN");
  return flag != nullptr && std::string(flag) == "1";
}

}  // namespace

RgbaImage ImageFromWorld(const LF_World& world) {
  RgbaImage image;
  image.width = world.width;
  image.height = world.height;
  image.rgba.resize(static_cast<std::size_t>(world.width) * world.height * 4);
  for (std::int32_t y = 0; y < world.height; ++y) {
    // Rows are found through rowbytes, which may differ from width times pixel size. The signed
    // offset also allows a negative stride.
    const auto* row = static_cast<const std::uint8_t*>(world.data) + static_cast<std::ptrdiff_t>(y) * world.rowbytes;
    for (std::int32_t x = 0; x < world.width; ++x) {
      std::uint8_t* out = image.At(x, y);
      if (world.pixel_format == LF_PixelFormat_ARGB128) {
        LF_PixelFloat p;
        // memcpy reads the pixel without assuming that the row is aligned for the struct.
        std::memcpy(&p, row + x * sizeof p, sizeof p);
        out[0] = To8(p.red), out[1] = To8(p.green), out[2] = To8(p.blue), out[3] = To8(p.alpha);
      } else if (world.pixel_format == LF_PixelFormat_ARGB64 || (world.world_flags & LF_WorldFlag_DEEP) != 0) {
        LF_Pixel16 p;
        std::memcpy(&p, row + x * sizeof p, sizeof p);
        out[0] = Deep8(p.red), out[1] = Deep8(p.green), out[2] = Deep8(p.blue), out[3] = Deep8(p.alpha);
      } else {
        LF_Pixel8 p;
        std::memcpy(&p, row + x * sizeof p, sizeof p);
        out[0] = p.red, out[1] = p.green, out[2] = p.blue, out[3] = p.alpha;
      }
    }
  }
  return image;
}

std::vector<std::uint8_t> EncodePng(const RgbaImage& image) {
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  std::vector<std::uint8_t> raw;
  raw.reserve((stride + 1) * image.height);
  for (std::int32_t y = 0; y < image.height; ++y) {
    raw.push_back(0);  // filter: none
    // Each row is one filter byte followed by its pixels, hence stride + 1 in the reservation
    // above.
    raw.insert(raw.end(), image.rgba.begin() + y * stride, image.rgba.begin() + (y + 1) * stride);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  // compress2 takes the buffer's capacity in packed_size and replaces it with the size used, so
  // the vector is cut down next. A failure gives an empty result, which WritePngFile() reports as
  // false.
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
  packed.resize(packed_size);

  std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
  std::vector<std::uint8_t> header;
  PutU32(header, static_cast<std::uint32_t>(image.width));
  PutU32(header, static_cast<std::uint32_t>(image.height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, filters, not interlaced
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

// Reads just the form EncodePng() writes, 8-bit RGBA without interlacing, though with any of the
// five row filters. A null error pointer is allowed.
std::optional<RgbaImage> DecodePng(std::span<const std::uint8_t> bytes, std::string* error) {
  if (bytes.size() < 8 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin())) {
    return Fail(error, "not a PNG signature");
  }
  RgbaImage image;
  std::vector<std::uint8_t> packed;
  bool header_seen = false;
  for (std::size_t at = 8;;) {
    // A chunk takes at least 12 bytes: 4 each for length, type and CRC. Since IEND is the sole
    // normal way out of the loop, a file that stops without it fails here.
    if (at + 12 > bytes.size()) return Fail(error, "truncated chunk");
    const std::uint32_t length = GetU32(bytes.data() + at);
    // Subtracting is sound because the check above guarantees at + 12 fits; adding a hostile
    // length to at could overflow where size_t is 32 bits.
    if (length > bytes.size() - at - 12) return Fail(error, "chunk longer than the file");
    const std::uint8_t* type = bytes.data() + at + 4;
    const std::uint8_t* data = type + 4;
    if (GetU32(data + length) != crc32(0L, type, length + 4)) return Fail(error, "chunk CRC mismatch");
    const std::string name(reinterpret_cast<const char*>(type), 4);
    if (name == "IHDR") {
      if (length != 13) return Fail(error, "bad IHDR");
      image.width = static_cast<std::int32_t>(GetU32(data));
      image.height = static_cast<std::int32_t>(GetU32(data + 4));
      if (data[8] != 8 || data[9] != 6) return Fail(error, "only 8-bit RGBA is read");
      if (data[10] != 0 || data[11] != 0) return Fail(error, "unknown compression or filter method");
      if (data[12] != 0) return Fail(error, "interlaced images are not read");
      // A stored size of 2^31 or more turns negative in the cast and is refused here, before it
      // can set the size of a buffer.
      if (image.width <= 0 || image.height <= 0 || image.width > (1 << 16) || image.height > (1 << 16)) {
        return Fail(error, "bad image size");
      }
      header_seen = true;
    } else if (name == "IDAT") {
      // A file may split its image data over several IDAT chunks; together they form one zlib
      // stream, so they are joined before inflating.
      packed.insert(packed.end(), data, data + length);
    } else if (name == "IEND") {
      break;
    }
    // Chunks with other names are skipped once their CRC has passed. After the signature, a
    // 13-byte IHDR moves at from 8 to 33.
    at += 12 + length;
  }
  if (!header_seen) return Fail(error, "no IHDR");

  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  std::vector<std::uint8_t> raw((stride + 1) * image.height);
  uLongf raw_size = static_cast<uLongf>(raw.size());
  // Inflated data that is too long fails in uncompress, and data that is too short fails the size
  // comparison, so the row loop can index raw without further checks.
  if (uncompress(raw.data(), &raw_size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      raw_size != raw.size()) {
    return Fail(error, "image data does not inflate to the image's size");
  }
  image.rgba.resize(stride * image.height);
  for (std::int32_t y = 0; y < image.height; ++y) {
    const std::uint8_t filter = raw[y * (stride + 1)];
    const std::uint8_t* in = raw.data() + y * (stride + 1) + 1;
    std::uint8_t* out = image.rgba.data() + y * stride;
    const std::uint8_t* up = y > 0 ? out - stride : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      // Prediction uses bytes already decoded in out, four back for the same channel of the pixel
      // to the left, so rows and bytes must be handled in this order. Neighbours beyond the
      // image's left or top edge count as 0.
      const int a = i >= 4 ? out[i - 4] : 0;
      const int b = up != nullptr ? up[i] : 0;
      const int c = i >= 4 && up != nullptr ? up[i - 4] : 0;
      int predicted = 0;
      switch (filter) {
        case 0: predicted = 0; break;
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) / 2; break;
        case 4: predicted = Paeth(a, b, c); break;
        default: return Fail(error, "unknown row filter " + std::to_string(filter));
      }
      // The sum is kept modulo 256, as the filters require: 250 + 10 = 260 is stored as 4.
      out[i] = static_cast<std::uint8_t>(in[i] + predicted);
    }
  }
  return image;
}

bool WritePngFile(const std::string& path, const RgbaImage& image) {
  const std::vector<std::uint8_t> bytes = EncodePng(image);
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream's state covers both a failed open and a failed write, so one check at the end is
  // enough.
  return !bytes.empty() && static_cast<bool>(file);
}

std::optional<RgbaImage> ReadPngFile(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Fail(error, "cannot open " + path);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return DecodePng(bytes, error);
}

::testing::AssertionResult CompareToGolden(const RgbaImage& image, const std::string& golden_path, int tolerance) {
  // In update mode the image becomes the new golden without any comparison.
  if (UpdateGolden()) {
    if (!WritePngFile(golden_path, image)) return ::testing::AssertionFailure() << "could not write " << golden_path;
    return ::testing::AssertionSuccess() << "rewrote " << golden_path;
  }
  std::string error;
  const std::optional<RgbaImage> golden = ReadPngFile(golden_path, &error);
  const std::string name = std::filesystem::path(golden_path).stem().string();
  const std::filesystem::path actual_path = std::filesystem::absolute(name + ".actual.png");
  const std::filesystem::path diff_path = std::filesystem::absolute(name + ".diff.png");
  std::ostringstream why;
  if (!golden) {
    why << "golden " << golden_path << ": " << error;
  } else if (golden->width != image.width || golden->height != image.height) {
    why << "size " << image.width << "x" << image.height << ", golden " << golden->width << "x" << golden->height;
  } else {
    RgbaImage diff{image.width, image.height, std::vector<std::uint8_t>(image.rgba.size(), 0)};
    int worst = 0;
    std::int32_t worst_x = 0, worst_y = 0;
    for (std::int32_t y = 0; y < image.height; ++y) {
      for (std::int32_t x = 0; x < image.width; ++x) {
        for (int c = 0; c < 4; ++c) {
          const int d = std::abs(int{image.At(x, y)[c]} - int{golden->At(x, y)[c]});
          // Differences are magnified 16 times to be visible: 3 shows as 48, and 16 or more as
          // 255. Alpha is left out of the picture but still counts towards worst.
          if (c < 3) diff.At(x, y)[c] = static_cast<std::uint8_t>(std::min(255, d * 16));
          // The strict comparison keeps the first position, in row order, at which the largest
          // difference occurs.
          if (d > worst) worst = d, worst_x = x, worst_y = y;
        }
        diff.At(x, y)[3] = 255;
      }
    }
    if (worst <= tolerance) return ::testing::AssertionSuccess();
    WritePngFile(diff_path.string(), diff);
    std::printf("golden mismatch: diff %s\n", diff_path.string().c_str());
    why << "worst difference " << worst << " at (" << worst_x << ", " << worst_y << "), tolerance " << tolerance
        << "; diff " << diff_path.string();
  }
  // Reached by a missing or unreadable golden and by a size mismatch too, so the actual image is
  // written even when there is no diff.
  WritePngFile(actual_path.string(), image);
  std::printf("golden mismatch: actual %s\n", actual_path.string().c_str());
  return ::testing::AssertionFailure() << why.str() << "; actual " << actual_path.string();
}

::testing::AssertionResult CompareToGolden(const LF_World& world, const std::string& golden_path, int tolerance) {
  return CompareToGolden(ImageFromWorld(world), golden_path, tolerance);
}

}  // namespace vistrel::testing
