// The camera tracker effect: built per host command on the entry's stack
// around the command's records, it answers the set-up, sequence-data,
// parameter, poll, status and render commands on top of the analysis-effect
// base. Lasting state lives in the global data (string table, banner cache)
// and in each instance's sequence data (the VistrelState).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "kibo/M_Matrix.h"
#include "plugin/effect/Vistrel/solve/SolveResults.h"
#include "qel/analysis/effect/AnalysisEffect.h"

namespace vistrel {

// Declared here only: the folders that define the class's members include
// this header, so it takes nothing from them.
struct CameraMatrices;
template <class P>
class SurfelRenderer;
class VistrelState;

// Objects scene creation makes.
enum class SceneObjectKind : std::int32_t { kSolid = 0, kNull = 1, kText = 2, kShadowCatcher = 3, kLight = 4 };

class VistrelEffect : public qel::analysis::effect::AnalysisEffect {
 public:
  using AnalysisEffect::AnalysisEffect;

  // --- Host commands.
  void About() override;
  void FrameSetup() override;
  void GlobalSetup() override;
  void QueryDynamicFlags() override;
  void ParamsSetup() override;
  void GlobalSetdown() override;
  void SequenceSetup() override;
  void SequenceResetup() override;
  void SequenceFlatten() override;
  void GetFlattenedSequenceData() override;
  void DoDialog() override {}
  void SequenceSetdown() override;
  void Render() override;
  void SmartPreRender() override;
  void SmartRender() override;
  void UpdateParamsUI() override;

  // --- Error reports of the command entry: the message with the current
  // frame in place of "@0", LF_OutFlag_DISPLAY_ERROR_MESSAGE.
  void ReportOutOfMemoryError() override;
  void ReportUnknownError() override;
  void ReportFrameError(const qel::analysis::effect::CurrentFrame& frame, std::string_view key);

  // --- Parameters.
  std::int32_t AddParam(std::int32_t index) override;
  float GetDefaultParamValue(std::int32_t value) override;
  std::int32_t GetParamIndex(std::int32_t id) override;
  std::int32_t GetParamId(std::int32_t index) override;
  bool IsExperimentalParam(std::int32_t index) override;
  std::int32_t GetShotType();
  std::int32_t GetSolveMethod();
  std::int32_t GetOptMaxIterations();
  std::int32_t GetOptKeyframeMaxIterations();
  std::int32_t GetOptKeyframeSize();
  bool GetRenderAsSurfels();
  bool GetUseCompCameraForSurfels();
  double GetSurfelRadius();
  double GetTrackPointSizeFraction() override;
  bool IsWarningBannerHidden() override;
  // Pixels, from "Horizontal Angle of View" (at least 1 degree, at most 179).
  double GetKnownFocalLength();
  // Degrees of horizontal view of a focal length in pixels.
  double GetAngleOfView(double focal_length);
  // The two result labels in the host's 8-bit text.
  std::string GetAverageErrorLabel();
  std::string GetSolveMethodLabel();

  // --- Status and small queries.
  qel::analysis::AnalysisState* GetAnalysisState() override;
  VistrelState* GetVistrelState();
  std::int32_t GetAnalysisStatus(std::int32_t frame) override;
  teskcore::utility::UTF16String GetStatusMessage(qel::analysis::effect::StatusRecord record) override;
  void GetStatusColors(std::int32_t code, qel::analysis::effect::RGBAColor* first,
                       qel::analysis::effect::RGBAColor* second) override;
  bool IsErrorStatus(std::int32_t code) override;
  bool IsAnalyzedStatus(std::int32_t code) override;
  bool HasTrackPointsAtCurrentFrame() override;
  bool ShouldRenderTrackPoints() override;
  boost::shared_ptr<qel::analysis::effect::BannerImageCache> GetBannerImageCache() override;
  boost::shared_ptr<boost::mutex> GetBannerImageCacheMutex() override;
  std::string GetCancelInfoText() override;
  bool IsAnalysisBusy() override;
  void BeginSolve() override;
  void AnalysisStartFailed() override;
  // The state has analysed frames and waits for a solve.
  bool IsSolvePending();

  // --- Sequence data.
  void CreateAnalysisState(LF_Handle handle, bool flag) override;
  void NewSequenceDataHandle(std::uint64_t size) override;
  void DeleteAnalysisState(LF_Handle handle) override;
  virtual void UnflattenSequenceData();

  // --- The poll and what it starts.
  bool PollAnalysis(bool blocking) override;
  void InvalidateSolveIfSettingsChanged(VistrelState* state);
  void RestartAnalysis() override;
  void StopSolve() override;
  bool ParamChanged(void* extra) override;

  // --- The overlay.
  std::shared_ptr<qel::analysis::effect::AnalysisUIData> CreateUIData() override;
  std::unique_ptr<qel::analysis::effect::AnalysisUIContext> CreateUIContext() override;
  std::shared_ptr<qel::analysis::effect::AnalysisUIInvalidator> CreateUIInvalidator() override;
  // False without a panel event; else false while surfels show an analysed
  // frame, the layer's transform into the composition is not the identity,
  // the panel is not the composition panel or the host asks to ignore it.
  bool IsOverlayActive() override;
  // The layer-to-composition transform at the current time is not the
  // identity within 1/255. A host error is thrown.
  bool IsLayerTransformNonDefault();
  // The drawn target of the selection has its centre within 6 pixels.
  bool IsPointerNearTarget(qel::analysis::effect::PointF point) override;
  void HoverChanged(qel::analysis::effect::ScalePair scale,
                    qel::analysis::effect::ScreenPointsP previous_target) override;
  // 3D: the target points at the unit scale pair.
  qel::analysis::effect::ScreenPointsP GetTargetPoints() override;
  // 3D before a solve.
  bool IsHoverSuspended() override;
  // 3D: the first triangle of the 32 nearest candidates that holds the
  // pointer.
  bool FindHoverGroup(qel::analysis::effect::ScalePair scale, qel::analysis::effect::PointF pointer,
                      const qel::analysis::effect::ScreenPointVector& sorted,
                      qel::analysis::effect::ScreenPointVector& group) override;
  bool IsPointInSelection(qel::analysis::effect::PointF point, qel::analysis::effect::ScreenPointsP polygon) override;
  // Within the disc inscribed in the target, measured in its plane.
  bool IsPointInTarget(qel::analysis::effect::PointF point, qel::analysis::effect::ScreenPointsP polygon) override;
  // The framework's selection, then at the end of an unmoved press a tip in
  // the info panel.
  void SelectPointsAtPointer(const teskui::ui::PointerEvent& event, std::int32_t flag, bool* toggled) override;
  // The pointer (panel pixels) in the plane coordinates of the target moved
  // by `offset`; false, (0, 0), without a target, a finite focal length or
  // a hit.
  bool PointerToTargetPlane(qel::analysis::effect::PointF pointer, qel::analysis::effect::PointF offset,
                            qel::analysis::effect::PointF& position);
  void Activate() override {}
  // A press on the target handle drags the target, any other the lasso.
  void Drag() override;
  // Moves the target within its plane, or with LF_Modifier_COMMAND resizes
  // it through "Target Size" (0 to 10000).
  void DragTarget();
  void AdjustCursor() override;
  // The panel's overlay: the layer-check messages, the lasso or the target
  // with the selection fill, the points, and the no-depth label.
  void Draw() override;
  // The nine bands of the target of `points` (panel pixels, the scale
  // given) with the up arrow when the debug key asks; the bounds of the
  // outermost square drawn, all 0 without one.
  void DrawTarget(const qel::analysis::effect::ScreenPointVector& points, qel::analysis::effect::ScalePair scale,
                  teskui::pennix::Pennix& drawer, float& x, float& y, float& width, float& height);

  // --- Scene geometry of the solve.
  boost::shared_ptr<CameraMatrices> GetCameraMatricesForFrame(std::int32_t frame, float scale_x, float scale_y);
  boost::shared_ptr<CameraMatrices> GetCurrentCameraMatrices(float scale_x, float scale_y);
  // False, outputs untouched, without three distinct selected points.
  bool ComputeTargetFromSelection(std::span<const std::uint32_t> selection, float scale, float depth_offset,
                                  std::array<double, 3>& centre, M_Matrix4& target);
  // The target's side in layer pixels: the layer height, times "Target Size"
  // (per cent) when `apply_parameter`, a quarter of that after a tripod-pan
  // solve.
  float GetTargetSize(bool apply_parameter);
  float GetLayerHeight();
  // The state's largest solved focal length; 0 without a state.
  double GetMaxFocalLength();

  // --- Scene creation.
  // The tracker camera (with `create_camera`, when there are cameras) and
  // an object of `kind` per point of `point_indices` or one on the target
  // plane through `plane_indices` (moved by `target_offset`), in one undo
  // group; indices that name no point are passed over.
  void CreateCameraAndLayers(bool create_camera, const std::optional<std::vector<std::uint32_t>>& point_indices,
                             const std::optional<std::vector<std::uint32_t>>& plane_indices,
                             std::pair<double, double> target_offset, SceneObjectKind kind);
  // One object layer at `position` of the composition's 3D space, turned by
  // `rotation` (radians) and scaled by `scale`; none when the host made no
  // layer (then nothing is written).
  QXGP_LayerH CreateObjectLayer(std::int32_t width, std::int32_t height, const std::array<double, 3>& position,
                                const ScenePoint& scene_point, std::uint32_t index, std::uint64_t count,
                                const std::array<double, 3>& rotation, const std::array<double, 3>& scale,
                                QXGP_CompH comp, QXGP_LayerH effect_layer, SceneObjectKind kind);
  // The plane through the points becomes the ground (y = 0) with the moved
  // target centre as the origin; a tracker camera still in the composition
  // asks the user first and is forgotten.
  void SetGroundPlaneAndOrigin(const std::vector<std::uint32_t>& indices, std::pair<double, double> target_offset);
  // Walks the composition's layers in index order; a layer matches by id
  // (not 0) or by kind (not -1). True at the first match without a callback,
  // or whose callback answers false.
  bool VisitCompLayers(std::uint32_t layer_id, std::uint32_t layer_kind,
                       const std::function<bool(QXGP_LayerH)>& callback);
  // The state's tracker camera is still a layer of the composition.
  bool HasTrackerCamera();
  // The composition has a light switched on with a non-zero stream 28.
  bool CompHasActiveLight();

  // --- The context menu.
  // The menu at the pointer; the chosen item runs. Not handled without a
  // panel context.
  bool DoContextMenu(void* panel, const teskui::ui::MouseEvent& event) override;
  // Menu command `id` on the highlighted points (each point's index names a
  // solved point), the layer-making ones in their named undo group; then the
  // parameter interface is refreshed. An unknown id runs only the refresh.
  void RunContextMenuCommand(const qel::analysis::effect::ScreenPointVector& highlighted,
                             std::pair<double, double> target_offset, std::uint32_t id);

  // --- The render bodies, after the render wait.
  // The output's size (the downsampled layer) at origin (0, 0); failures
  // come back as the result (4 for out of memory) instead of being thrown.
  std::int32_t FrameSetupImpl();
  // 16-bit pixels for a deep output, else 8-bit; never surfels.
  void RenderImpl(LF_LayerWorld* input, LF_LayerWorld* output);
  // Asks for the input of the current frame (or the surfels' footage) and
  // answers the request clamped to the downsampled layer.
  void SmartPreRenderImpl(LF_PreRenderExtra* extra);
  // At 8, 16 or 32 bits per channel; any other depth is a bad parameter,
  // before anything is checked out.
  void SmartRenderImpl(LF_SmartRenderExtra* extra);
  // The frame in the output, in this order: the content (the surfels over a
  // cleared output when a renderer is given, else the input, else a cleared
  // output), the track points when they are rendered, the status banner
  // unless the frame is analysed. P is LF_Pixel8, LF_Pixel16 or
  // LF_PixelFloat.
  template <class P>
  void RenderOutput(LF_World* input, LF_World& output, SurfelRenderer<P>* surfels);

 private:
  template <class P>
  void SmartRenderAt(LF_SmartRenderExtra* extra);
  // The solve settings checked again, on a view of the effect with this
  // command's records as frame set-up's, when the current frame is analysed.
  void RecheckSolveSettings();
  // Flatten and the flattened copy: the new flat handle goes to the output
  // record; the live one is disposed unless kept.
  void FlattenInto(bool keep_live);
  // The collected solve's completion lines in the info panel.
  void PostSolveCompletion(VistrelState& state);
};

// Light layers count when switched on with a non-zero stream 28.
bool CheckLightLayer(LF_InData* in_data, LF_OutData* out_data, QXGP_LayerH layer);

// Replaces a text layer's source text, keeping its other text properties.
void SetTextLayerText(LF_InData* in_data, LF_OutData* out_data, QXGP_LayerH layer,
                      const teskcore::utility::UTF16String& text);

}  // namespace vistrel
