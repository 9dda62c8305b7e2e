// "Set Ground Plane and Origin": the plane through chosen points becomes the
// ground of every later scene creation, its moved centre the origin.
#include <numbers>

#include "kibo/M_MatrixOps.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/scene/SceneSpace.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/effect/LayerGeometry.h"
#include "qel/effect/Localization.h"
#include "teskui/dialogs/ConfirmationBox.h"

namespace vistrel {
namespace {

using qel::effect::ThrowIfError;

constexpr const char* kConfirmTitle = "$$$/qel/analysis/dialog/ConfirmDefine3DGroundPlane/title=Set 3D Ground Plane";
constexpr const char* kConfirmMessage =
    "$$$/qel/analysis/dialog/ConfirmDefine3DGroundPlane/msg=Objects already created with the Vistrel will not use "
    "this origin and ground plane.  Would you like to continue?";

}  // namespace

void VistrelEffect::SetGroundPlaneAndOrigin(const std::vector<std::uint32_t>& indices,
                                            std::pair<double, double> target_offset) {
  VistrelState* state = GetVistrelState();
  if (indices.empty() || state == nullptr) return;
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  // Layers made in the old frame stay there: the user is asked first.
  if (HasTrackerCamera()) {
    void* supplier = nullptr;
    void* node = nullptr;
    const qel::effect::SuiteScoper<QX_TESKSuite1> tesk(in, QX_TESKSUITE1_NAME, QX_TESKSUITE1_VERSION, out);
    ThrowIfError(tesk->get_drawing_supplier(&supplier));
    ThrowIfError(tesk->get_ui_node(&node));
    if (!teskui::dialogs::SimpleConfirmationBox(static_cast<teskui::pennix::SupplierInterface*>(supplier),
                                                qel::effect::LocalizeString(kConfirmTitle),
                                                qel::effect::LocalizeString(kConfirmMessage), node, nullptr,
                                                nullptr)) {
      return;
    }
  }

  const boost::shared_ptr<ScenePointVector> points = state->GetScenePoints();
  const std::vector<std::uint32_t> existing = ExistingPointIndices(indices, points ? points->size() : 0);
  std::array<double, 3> centre{0.0, 0.0, 0.0};
  M_Matrix4 target = MakeMatrix4(true);
  if (!ComputeTargetFromSelection(existing, GetLayerHeight(), static_cast<float>(GetMaxFocalLength()), centre, target)) {
    return;
  }
  const double aspect = qel::effect::GetPixelAspectScale(in);
  M_Matrix4 t;
  BuildTargetTransform(t, target_offset, target, aspect, centre);

  // The plane's normal turns to y: a quarter turn about x, then the plane's
  // frame about the moved centre; the origin matrix undoes it.
  M_Matrix4 g = MakeMatrix4(true);
  ThrowIfError(M_RotateMatrix4XYZPlus(std::numbers::pi / 2.0, 0.0, 0.0, 0, g));
  ThrowIfError(M_ConcatMatrix4(g, target, g));
  ThrowIfError(M_ScaleMatrix4(1.0 / aspect, 1.0, 1.0, g));
  ThrowIfError(M_TranslateMatrix4(t[3][0], t[3][1], t[3][2], g));
  ThrowIfError(M_InverseMatrix4(g, g));
  ThrowIfError(M_ScaleMatrix4(1.0 / aspect, 1.0, 1.0, g));

  Matrix4 origin{};
  std::copy(&g.m[0][0], &g.m[0][0] + 16, origin.begin());
  state->SetOriginMatrix(origin);
  state->SetCameraLayerId(0);
}

}  // namespace vistrel
