// Suites of the analysis host and the Vistrel host hooks.
#include <cstdio>
#include <cstring>

#include "lumora/footage/CachedFootage.h"
#include "lumora/footage/TemporaryProject.h"
#include "lumora/host/HostText.h"
#include "lumora/host/SuiteTables.h"
#include "lumora/suites/AnalysisSuites.h"
#include "lumora/suites/PennixSuites.h"

namespace lumora::host {
namespace {

Host& H() { return Host::Current(); }

// The item a source identity names: its first 32-bit field, little-endian,
// is the item's identifier.
const FootageItem* SourceItem(const uint8_t source_id[16]) {
  // Each byte is widened to unsigned before the shift, so a high top byte does not overflow a
  // signed int. Bytes 2a 01 00 00 give 298 whatever the machine's byte order.
  const int32_t id = static_cast<int32_t>(uint32_t{source_id[0]} | uint32_t{source_id[1]} << 8 |
                                          uint32_t{source_id[2]} << 16 | uint32_t{source_id[3]} << 24);
  return H().Comp().FindItem(id);
}

// What the analysis server needs of an item: where its footage is on disk
// and how to read it. Painted footage and unknown items name no file.
footage::TemporaryProject ProjectOf(const FootageItem* item) {
  footage::TemporaryProject project;
  // An unknown item still yields a project, made of the defaults: no footage, sizes 0 and a frame
  // duration of 1/25.
  if (item == nullptr) return project;
  project.width = item->width;
  project.height = item->height;
  project.pixel_aspect_num = item->pixel_aspect_num;
  project.pixel_aspect_den = item->pixel_aspect_den;
  // A duration of zero or less keeps the default, since ReadTemporaryProject refuses a value below
  // 1.
  if (item->frame_duration > 0) project.frame_duration = item->frame_duration;
  project.frame_count = item->frame_count;
  // Read as the effect reads the interpretation for its job input.
  int32_t interlaced = 0, order = 0, whole_frames = 0;
  // Copied with memcpy because offsets 6 and 10 are not multiples of four, so reading through an
  // int32_t pointer could be misaligned.
  std::memcpy(&interlaced, item->interpretation.bytes + 6, 4);
  std::memcpy(&order, item->interpretation.bytes + 10, 4);
  std::memcpy(&whole_frames, item->interpretation.bytes + 28, 4);
  // Order 0 becomes field type 1 (upper first) and order 1 becomes 2 (lower first); any other
  // combination stays 0, whole frames.
  if (interlaced == 1 && whole_frames == 0 && (order == 0 || order == 1)) project.field_type = order + 1;
  // Without a file the footage stays empty and first_frame 0, while the sizes and frame count
  // above are still filled in.
  if (item->file) {
    project.footage = item->file->Info().path;
    project.first_frame = item->file->Info().first_index;
  }
  return project;
}

// ---- Analysis Host Suite 2
LF_Err MakeTempProject(const uint8_t source_id[16], LF_Handle* path) {
  // The last number is the function's place in the order AddAnalysisSuites fills the suite; keep
  // the two in step when adding a function.
  LUMORA_ENTER(ANALYSISHOSTSUITE2_NAME, 2, 0);
  if (source_id == nullptr || path == nullptr) return LF_Err_BAD_PARAMETER;
  char hex[33];
  // Each call writes two digits and a terminator that the next one overwrites, so 16 bytes need 32
  // characters plus one.
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", source_id[i]);
  std::string error;
  const std::string file = H().TemporaryProjects().Create(
      H().temp_directory, hex, footage::WriteTemporaryProject(ProjectOf(SourceItem(source_id))), error);
  // An empty name is how Create reports failure; the reason goes to stderr because the caller gets
  // just an error code.
  if (file.empty()) {
    std::fprintf(stderr, "lumora-host: %s\n", error.c_str());
    return LF_Err_CANNOT_WRITE;
  }
  const LF_Handle h = detail::NewTextHandle(Utf8ToUtf16(file), "with a temporary project path");
  if (h == nullptr) {
    // Without a handle the caller never learns the path and could not ask for its deletion, so the
    // file is removed here.
    std::remove(file.c_str());
    return LF_Err_OUT_OF_MEMORY;
  }
  // Entered once both file and handle exist, so a failed call leaves no entry behind.
  // DeleteTempProject closes the entry under the same path.
  H().GetLedger().Open(LedgerKind::kTempProject, file, file);
  *path = h;
  return LF_Err_NONE;
}

LF_Err DeleteTempProject(const uint16_t* path) {
  LUMORA_ENTER(ANALYSISHOSTSUITE2_NAME, 2, 1);
  if (path == nullptr) return LF_Err_BAD_PARAMETER;
  std::u16string text;
  // The path must end in a zero unit, which is the sole end marker.
  for (const uint16_t* p = path; *p; ++p) text.push_back(static_cast<char16_t>(*p));
  const std::string file = Utf16ToUtf8(text);
  // The ledger is asked before the disk is touched: a path it has no open entry for returns
  // LF_Err_NOT_FOUND and nothing is removed. The text converted back from UTF-16 must therefore
  // equal the name MakeTempProject entered.
  if (!H().GetLedger().Close(LedgerKind::kTempProject, file)) return LF_Err_NOT_FOUND;
  std::remove(file.c_str());
  return LF_Err_NONE;
}

// The raster and recording suppliers come from the drawing library through
// its hook; without one only "none" is served.
LF_Err GetDrawingSupplier(void** supplier) {
  LUMORA_ENTER(ANALYSISHOSTSUITE2_NAME, 2, 2);
  if (supplier == nullptr) return LF_Err_BAD_PARAMETER;
  *supplier = nullptr;
  const SupplierMode mode = H().GetSettings().supplier;
  // Mode none is a success with a null supplier, whereas a missing hook is reported as
  // LF_Err_NOT_IMPLEMENTED; callers have to test the pointer as well as the error.
  if (mode == SupplierMode::kNone) return LF_Err_NONE;
  if (!H().hooks.drawing_supplier) return LF_Err_NOT_IMPLEMENTED;
  *supplier = H().hooks.drawing_supplier(mode);
  return LF_Err_NONE;
}

LF_Err RenderMustWait(uint8_t* wait) {
  LUMORA_ENTER(ANALYSISHOSTSUITE2_NAME, 2, 3);
  if (wait == nullptr) return LF_Err_BAD_PARAMETER;
  *wait = H().GetSettings().render_must_wait ? 1 : 0;
  return LF_Err_NONE;
}

LF_Err StoreUncompressed(uint8_t* uncompressed) {
  LUMORA_ENTER(ANALYSISHOSTSUITE2_NAME, 2, 4);
  if (uncompressed == nullptr) return LF_Err_BAD_PARAMETER;
  *uncompressed = H().GetSettings().store_uncompressed ? 1 : 0;
  return LF_Err_NONE;
}

// Reports success without restarting anything.
LF_Err UserRestart(LF_EffectRef) {
  LUMORA_ENTER(ANALYSISHOSTSUITE2_NAME, 2, 5);
  return LF_Err_NONE;
}

// ---- Analysis Server Host Suite 1
LF_Err GetConnectionManager(uint8_t create, void** manager) {
  LUMORA_ENTER(ANALYSISSERVERHOSTSUITE1_NAME, 1, 0);
  if (manager == nullptr) return LF_Err_BAD_PARAMETER;
  *manager = nullptr;
  // Having no factory is not an error: the caller gets success and a null manager.
  if (!H().connection_manager_factory) return LF_Err_NONE;
  teskcore::utility::RefCountedInterface* object = H().connection_manager_factory(create != 0);
  // Adds a reference on the caller's behalf, which the caller must release. The factory may return
  // null, which is passed on as success.
  if (object != nullptr) object->AddRef();
  *manager = object;
  return LF_Err_NONE;
}

// ---- Vistrel Host Suite 1
LF_Err GetTextScaleDivisor(double* divisor) {
  LUMORA_ENTER(VISTRELHOSTSUITE1_NAME, 1, 0);
  if (divisor == nullptr) return LF_Err_BAD_PARAMETER;
  *divisor = H().GetSettings().text_scale_divisor;
  return LF_Err_NONE;
}

LF_Err LastCreatedLayer(QXGP_LayerH layer) {
  LUMORA_ENTER(VISTRELHOSTSUITE1_NAME, 1, 1);
  // Keeps just the latest handle, unchecked; each call replaces the one before.
  H().Trace().last_created_layer = layer;
  return LF_Err_NONE;
}

// The context and the three matrices are ignored, so the caller's matrices keep whatever they
// held.
LF_Err GetOverlayIgnore(LF_ContextH, int32_t* ignore, LF_Matrix4*, LF_Matrix4*, LF_Matrix4*) {
  LUMORA_ENTER(VISTRELHOSTSUITE1_NAME, 1, 2);
  if (ignore == nullptr) return LF_Err_BAD_PARAMETER;
  *ignore = H().GetSettings().overlay_ignore;
  return LF_Err_NONE;
}

}  // namespace

namespace detail {

void AddAnalysisSuites(SuiteMap& map) {
  // The version in each key matches the one its functions pass to LUMORA_ENTER.
  map[{ANALYSISHOSTSUITE2_NAME, 2}] = detail::MakeSuite<AnalysisHostSuite2>([](auto& s) {
    s.make_temp_project = &MakeTempProject;
    s.delete_temp_project = &DeleteTempProject;
    s.get_drawing_supplier = &GetDrawingSupplier;
    s.render_must_wait = &RenderMustWait;
    s.store_uncompressed = &StoreUncompressed;
    s.user_restart = &UserRestart;
  });
  map[{ANALYSISSERVERHOSTSUITE1_NAME, 1}] =
      detail::MakeSuite<AnalysisServerHostSuite1>([](auto& s) { s.get_connection_manager = &GetConnectionManager; });
  map[{VISTRELHOSTSUITE1_NAME, 1}] = detail::MakeSuite<VistrelHostSuite1>([](auto& s) {
    s.get_text_scale_divisor = &GetTextScaleDivisor;
    s.last_created_layer = &LastCreatedLayer;
    s.get_overlay_ignore = &GetOverlayIgnore;
  });
}

// The Pennix suites are acquired and released as a group; their functions
// are the drawing library's and stay unserved here.
void AddPennixSuites(SuiteMap& map) {
  // The empty fillers assign no function, so these entries hold what MakeSuite sets up by itself.
  map[{PENNIX_DRAWSUITE1_NAME, 1}] = detail::MakeSuite<PENNIX_DrawSuite1>([](auto&) {});
  map[{PENNIX_SUPPLIERSUITE1_NAME, 1}] = detail::MakeSuite<PENNIX_SupplierSuite1>([](auto&) {});
  map[{PENNIX_SURFACESUITE2_NAME, 2}] = detail::MakeSuite<PENNIX_SurfaceSuite2>([](auto&) {});
  map[{PENNIX_PATHSUITE1_NAME, 1}] = detail::MakeSuite<PENNIX_PathSuite1>([](auto&) {});
}

}  // namespace detail
}  // namespace lumora::host
