/*
 * Maps a font name to one of two files in the configured folder and keeps each opened face in a
 * process-wide table that later requests share.
 */
#include "pennix/InterfaceFonts.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace teskui::pennix {
namespace {

constexpr char kRegularFile[] = "DejaVuSans.ttf";
constexpr char kBoldFile[] = "DejaVuSans-Bold.ttf";

const FontFace& FaceOfFile(const char* file) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<FontFace>> faces;  // by path
  const std::string path = GetFontFolder() + "/" + file;
  // Held while the file loads, so two threads asking at once don't both read it.
  std::lock_guard lock(mutex);
  // The lookup inserts an empty entry, which stays empty if loading throws, and so the next call
  // tries again.
  std::unique_ptr<FontFace>& face = faces[path];
  if (!face) {
    try {
      face = std::make_unique<FontFace>(path);
    } catch (const FontFileError& e) {
      throw FontFileError(std::string("the interface font cannot be read: ") + e.what() +
                          "; install Debian's fonts-dejavu-core (scripts/install-deps does) or set "
                          "VISTREL_FONT_DIR to a folder that holds " + kRegularFile + " and " + kBoldFile);
    }
  }
  return *face;
}

}  // namespace

std::string GetFontFolder() {
  const char* folder = std::getenv("VISTREL_FONT_DIR");
  // A variable set to an empty string counts as unset.
  return folder != nullptr && *folder != '\0' ? folder : kDefaultFontFolder;
}

const FontFace& GetInterfaceFace(const teskcore::utility::UTF16String& name) {
  return FaceOfFile(name == u"Pennix Sans Bold" ? kBoldFile : kRegularFile);
}

void LoadInterfaceFaces() {
  FaceOfFile(kRegularFile);
  FaceOfFile(kBoldFile);
}

}  // namespace teskui::pennix
