// The tracker's context menu over the composition panel: items that follow
// what is highlighted, whether the tracker camera and an active light exist,
// and whether the frame is analysed; the chosen item runs as one command.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/commands/HostText.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/overlay/CheckedCasts.h"
#include "plugin/effect/Vistrel/overlay/TrackerUIContext.h"
#include "plugin/effect/Vistrel/scene/HostObjectHolders.h"
#include "plugin/effect/Vistrel/scene/SceneSpace.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/effect/Localization.h"
#include "teskcore/utility/ReplaceInString.h"
#include "teskui/ui/OSMenu.h"

namespace vistrel {
namespace {

using teskcore::utility::UTF16String;


constexpr const char* kPlaneUndoName = "$$$/qel/tracker/command/CreatePlaneUndoGroupName2=Create Vistrel Plane";
constexpr const char* kPointUndoName = "$$$/qel/tracker/command/CreatePointUndoGroupName2=Create Vistrel Point";

// Two forms of one item: with and without the tracker camera.
struct ItemKeys {
  // Used when the tracker camera already exists and the command adds just the layers.
  const char* plain;
  // Used when there is no tracker camera yet, because RunContextMenuCommand then asks for one to
  // be created as well.
  const char* with_camera;
};

constexpr ItemKeys kPlaneItems[] = {
    {"$$$/qel/vistrel/menuitem/name/CreateTextFromPlane=Create Text",
     "$$$/qel/vistrel/menuitem/name/CreateTextFromPlaneAndCamera=Create Text and Camera"},
    {"$$$/qel/vistrel/menuitem/name/CreateSolidFromPlane=Create Solid",
     "$$$/qel/vistrel/menuitem/name/CreateSolidFromPlaneAndCamera=Create Solid and Camera"},
    {"$$$/qel/vistrel/menuitem/name/CreateNullFromPlane=Create Null",
     "$$$/qel/vistrel/menuitem/name/CreateNullFromPlaneAndCamera=Create Null and Camera"},
};
// In the order of kPlaneItems: text, solid, null. The id less 100 is the SceneObjectKind, so
// reordering the items means reordering these ids too.
constexpr std::uint32_t kPlaneIds[] = {102, 100, 101};
// The same kinds in the same order, based at 200 to mark one object per point.
constexpr std::uint32_t kPointIds[] = {202, 200, 201};

// Per point: the uncounted form for fewer than two points, else the counted
// ones.
struct CountedItemKeys {
  const char* uncounted;
  ItemKeys counted;
};
constexpr CountedItemKeys kPointItems[] = {
    {"$$$/qel/vistrel/menuitem/name/CreateTextFromPoints=Create Multiple Text Layers",
     {"$$$/qel/vistrel/menuitem/name/CreateTextLayersFromPoints=Create @0 Text Layers",
      "$$$/qel/vistrel/menuitem/name/CreateTextLayersFromPointsAndCamera=Create @0 Text Layers and Camera"}},
    {"$$$/qel/vistrel/menuitem/name/CreateSolidFromPoints=Create Multiple Solids",
     {"$$$/qel/vistrel/menuitem/name/CreateSolidsFromPoints=Create @0 Solids",
      "$$$/qel/vistrel/menuitem/name/CreateSolidsFromPointsAndCamera=Create @0 Solids and Camera"}},
    {"$$$/qel/vistrel/menuitem/name/CreateNullFromPoints=Create Multiple Nulls",
     {"$$$/qel/vistrel/menuitem/name/CreateNullsFromPoints=Create @0 Nulls",
      "$$$/qel/vistrel/menuitem/name/CreateNullsFromPointsAndCamera=Create @0 Nulls and Camera"}},
};

// By light, then camera.
constexpr const char* kShadowCatcherKeys[2][2] = {
    {"$$$/qel/vistrel/menuitem/name/CreateShadowCatcherFromPlaneCameraAndLight=Create Shadow Catcher, Camera and "
     "Light",
     "$$$/qel/vistrel/menuitem/name/CreateShadowCatcherFromPlaneAndLight=Create Shadow Catcher and Light"},
    {"$$$/qel/vistrel/menuitem/name/CreateShadowCatcherFromPlaneAndCamera=Create Shadow Catcher and Camera",
     "$$$/qel/vistrel/menuitem/name/CreateShadowCatcherFromPlane=Create Shadow Catcher"},
};
constexpr const char* kGroundPlaneKey = "$$$/qel/vistrel/menuitem/name/DefineGroundPlane=Set Ground Plane and Origin";
constexpr const char* kDeletePointKey = "$$$/qel/vistrel/menuitem/name/DeleteSelectedPoint=Delete Selected Point";
constexpr const char* kDeletePointsKey = "$$$/qel/vistrel/menuitem/name/DeleteSelectedPoints=Delete Selected Points";

// Falls within the 100 to 103 range of KindOfCommand, so it runs as a create command on the plane;
// the two ids below lie outside both ranges and are tested by name.
constexpr std::uint32_t kShadowCatcherId = 103;
constexpr std::uint32_t kDeleteId = 210;
constexpr std::uint32_t kGroundPlaneId = 212;

void AddItem(teskui::ui::OSMenu& menu, const UTF16String& text, std::uint32_t id, bool enabled) {
  menu.AppendItem(text, static_cast<std::int32_t>(id), {});
  // EnableItem takes a position, not an id, and the item just appended is the last one.
  menu.EnableItem(static_cast<int>(menu.Items().size()) - 1, enabled);
}

std::vector<std::uint32_t> IndicesOf(const qel::analysis::effect::ScreenPointVector& points) {
  std::vector<std::uint32_t> indices;
  indices.reserve(points.size());
  for (const auto& point : points) indices.push_back(static_cast<std::uint32_t>(point.index));
  return indices;
}

// Undoes the numbering of the menu ids: 102 gives kind 2 and 201 gives kind 1, while 203, 210 and
// 212 give none.
std::optional<SceneObjectKind> KindOfCommand(std::uint32_t id) {
  if (id >= 100 && id <= 103) return static_cast<SceneObjectKind>(id - 100);
  if (id >= 200 && id <= 202) return static_cast<SceneObjectKind>(id - 200);
  return std::nullopt;
}

}  // namespace

// Builds the menu from the highlighted points, shows it and runs the choice. Returns false just
// when there is no context; a menu dismissed without a choice still returns true.
bool VistrelEffect::DoContextMenu(void* panel, const teskui::ui::MouseEvent& event) {
  qel::analysis::effect::AnalysisUIContext* context = GetUIContext();
  if (context == nullptr) return false;
  // Taken once before the menu opens, so the command acts on the same points that decided the
  // items. Their count and indices are what matters here, hence the unit scale.
  const qel::analysis::effect::ScreenPointVector highlighted = context->GetHighlightedPoints({1.0f, 1.0f});
  const std::size_t n = highlighted.size();
  const boost::shared_ptr<teskui::ui::OSMenu> menu = teskui::ui::CreateOSMenu();

  if (GetPopupParam(kShowTrackPointsParam) == kShow3DSolved) {
    // A plane needs three points, so two highlighted points enable neither the plane items nor the
    // ground plane.
    const bool several = n > 2;
    const bool single = n == 1;
    // Two or more points count as selected just when the context reports a selection and no drag,
    // so points that are merely hovered do not enable the per-point items.
    const bool selected = single || (n >= 2 && context->HasSelectionAndNoDrag());
    const bool camera = HasTrackerCamera();
    qel::analysis::effect::CurrentFrame frame;
    GetCurrentFrame(frame, false);
    const bool analysed = frame.has_frame && IsAnalyzedStatus(GetAnalysisStatus(frame.frame));
    const bool plane_items = analysed && (several || single);

    for (std::size_t i = 0; i < 3; ++i) {
      // With one point the item carries the per-point id: Create Text sends 202 instead of 102 and
      // is enabled for one point or for three and more.
      AddItem(*menu, qel::effect::LocalizeString(camera ? kPlaneItems[i].plain : kPlaneItems[i].with_camera),
              single ? kPointIds[i] : kPlaneIds[i], plane_items);
    }
    const bool light = CompHasActiveLight();
    const VistrelState* state = GetVistrelState();
    const std::int32_t method = state != nullptr ? state->GetSolveMethodUsed() : 1;
    // The booleans index the table, so no light and no camera picks the text naming all three
    // objects, and both present picks the shadow catcher alone. A tripod pan solve gives no depth,
    // so the item is disabled after one.
    AddItem(*menu, qel::effect::LocalizeString(kShadowCatcherKeys[light][camera]), kShadowCatcherId,
            analysed && several && method != kTripodPan);
    // Separator positions count earlier separators: items take 0 to 3, this one 4, the point items
    // 5 to 7, the next separator 8, the ground plane 9 and the last separator 10. Adding an item
    // means shifting these numbers.
    menu->InsertSeparator(4);

    const UTF16String count = FormatUnsigned(static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < 3; ++i) {
      const CountedItemKeys& keys = kPointItems[i];
      // The count replaces @0, so five points with a camera read "Create 5 Text Layers"; below two
      // points the text has no number.
      const UTF16String text =
          n < 2 ? qel::effect::LocalizeString(keys.uncounted)
                : teskcore::utility::ReplaceInString(
                      qel::effect::LocalizeString(camera ? keys.counted.plain : keys.counted.with_camera), {count});
      // Disabled for a single point, whose command the first three items already offer.
      AddItem(*menu, text, kPointIds[i], analysed && selected && !single);
    }
    menu->InsertSeparator(8);
    AddItem(*menu, qel::effect::LocalizeString(kGroundPlaneKey), kGroundPlaneId, several);
    menu->InsertSeparator(10);
  }
  AddItem(*menu, qel::effect::LocalizeString(n < 2 ? kDeletePointKey : kDeletePointsKey), kDeleteId, n != 0);

  const std::int32_t chosen = teskui::ui::UI_DoContextMenu(menu, panel, event.GetPosition());
  // Zero means nothing was chosen, which is why no command id may be 0.
  if (chosen != 0) {
    const qel::analysis::effect::PointF offset = CastToTrackerUIContext(context).targetOffset;
    RunContextMenuCommand(highlighted, {offset.x, offset.y}, static_cast<std::uint32_t>(chosen));
  }
  return true;
}

void VistrelEffect::RunContextMenuCommand(const qel::analysis::effect::ScreenPointVector& highlighted,
                                          std::pair<double, double> target_offset, std::uint32_t id) {
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  // Both suites are declared before the undo group, so they are destroyed after it and are still
  // available when the group closes.
  const UtilitySuite utility(in, QXGP_UTILITYSUITE11_NAME, QXGP_UTILITYSUITE11_VERSION, out);
  const PrivateEffectSuite private_suite(in, LF_QXPRIVATEEFFECTSUITE3_NAME, LF_QXPRIVATEEFFECTSUITE3_VERSION, out);
  // Ended after the parameter interface's refresh, on every way out.
  std::unique_ptr<UndoGroupScope> undo_group;

  if (const std::optional<SceneObjectKind> kind = KindOfCommand(id)) {
    // A kind exists just for 100 to 103 and 200 to 202, so this comparison is enough to tell the
    // two groups apart.
    const bool per_point = id >= 200;
    undo_group = std::make_unique<UndoGroupScope>(
        utility, LocalizedHostText(private_suite, per_point ? kPointUndoName : kPlaneUndoName));
    const std::vector<std::uint32_t> indices = IndicesOf(highlighted);
    if (per_point) {
      // The indices go in the first list to make an object at each point, and the target offset is
      // left at zero; the plane form below passes them in the second list together with the
      // offset.
      CreateCameraAndLayers(!HasTrackerCamera(), indices, std::nullopt, {0.0, 0.0}, *kind);
    } else {
      CreateCameraAndLayers(!HasTrackerCamera(), std::nullopt, indices, target_offset, *kind);
    }
  } else if (id == kDeleteId) {
    DeleteSelectedTrackPoints();
  } else if (id == kGroundPlaneId) {
    SetGroundPlaneAndOrigin(IndicesOf(highlighted), target_offset);
  }
  // Reached for each id, including one that matches no command.
  UpdateParamsUI();
}

}  // namespace vistrel
