// Section tags of the saved body: four characters, the first in the most
// significant byte of a signed 32-bit value.
#pragma once

#include <cstdint>

namespace vistrel {

constexpr std::int32_t Tag(const char (&text)[5]) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
                                   (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
                                   (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])));
}

inline constexpr std::int32_t kTagVistrel = Tag("VsRl");
inline constexpr std::int32_t kTagGuid = Tag("Guid");
inline constexpr std::int32_t kTagSolve = Tag("Solv");
inline constexpr std::int32_t kTagCameras = Tag("SCDa");
inline constexpr std::int32_t kTagScenePoints = Tag("SSDa");
inline constexpr std::int32_t kTagShotType = Tag("SSCT");
inline constexpr std::int32_t kTagDeletedPoints = Tag("DPtG");
inline constexpr std::int32_t kTagSolveMethod = Tag("SvMd");
inline constexpr std::int32_t kTagGroundPlane = Tag("GndP");
inline constexpr std::int32_t kTagSolveMethodUsed = Tag("SvMO");
inline constexpr std::int32_t kTagOptMaxIterations = Tag("MxOI");
inline constexpr std::int32_t kTagOptKeyframeMaxIterations = Tag("MxKI");
inline constexpr std::int32_t kTagOptKeyframeSize = Tag("MxKS");
inline constexpr std::int32_t kTagSolveErrors = Tag("SvEd");
inline constexpr std::int32_t kTagKnownFocalLength = Tag("KFFL");
inline constexpr std::int32_t kTagTracks = Tag("StrF");
inline constexpr std::int32_t kTagPup = Tag("Pup ");
inline constexpr std::int32_t kTagPup2 = Tag("Pup2");

static_assert(kTagSolve == 0x536F6C76 && kTagPup == 0x50757020 && kTagKnownFocalLength == 0x4B46464C);

// Bytes of one camera record (frame, seven doubles) and one point record
// (three doubles, two int32, the column).
inline constexpr std::uint64_t kCameraRecordBytes = 64;
inline constexpr std::uint64_t kScenePointRecordBytes = 40;

}  // namespace vistrel
