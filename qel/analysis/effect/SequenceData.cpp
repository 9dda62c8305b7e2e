// The life cycle of the sequence data, the deleted-points parameter's host
// callbacks and its checkout, and the choice of compression.
#include "lumora/LF_Constants.h"
#include "lumora/suites/AnalysisSuites.h"
#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/analysis/src/AnalyzerServer.h"
#include "qel/analysis/src/DeletedPointsKinds.h"
#include "qel/effect/Localization.h"
#include "qel/effect/SuiteScoper.h"
#include "teskcore/debug/DebugDatabase.h"

namespace qel::analysis::effect {
namespace {

// Both codes are thrown as plain integers, the same form in which the parameter checkout reports a
// host refusal.
constexpr std::int32_t kNoHandle = 4;
constexpr std::int32_t kNoData = 3;

// The value a locked deleted-points handle points at. Dispose clears the
// pointer, so a null one reads as an empty value.
class LockedPoints {
 public:
  LockedPoints(const LF_InData* in, LF_ArbitraryH handle) : lock_(in, handle) {
    // Slot dereferences the locked memory without a test, so an object whose lock failed must
    // never come into being.
    if (lock_.Data() == nullptr) throw kNoData;
  }
  // The handle's memory holds one pointer and the points live on the heap behind it. Copying the
  // handle's bytes would leave two handles owning one object.
  DeletedTrackPoints*& Slot() { return *static_cast<DeletedTrackPoints**>(lock_.Data()); }
  const DeletedTrackPoints& Value() {
    static const DeletedTrackPoints kEmpty;
    return Slot() != nullptr ? *Slot() : kEmpty;
  }
  // Gives a writable value, making one when the pointer has been cleared; the handle then owns it.
  DeletedTrackPoints& Mutable() {
    if (Slot() == nullptr) Slot() = new DeletedTrackPoints();
    return *Slot();
  }

 private:
  ScopedHandleLock lock_;
};

}  // namespace

// Starts with fresh data and marks the new state for a restart. A one by one layer gets a handle
// but no state, so there is nothing to mark.
void AnalysisEffect::SetupSequenceData() {
  ResetSequenceData(false);
  if (IsOneByOneLayer()) return;
  if (AnalysisState* state = GetAnalysisState()) state->SetRestartRequested(true);
}

// Winds the running work down before freeing: first the solve, then the job, last the handle
// together with its state. The state must stay alive throughout, because the cancel and the job's
// end both work through it.
void AnalysisEffect::DisposeSequenceData() {
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  if (in->sequence_data != nullptr) {
    AnalysisState* state = GetAnalysisState();
    // A state may ask to skip the stop, in which case only the memory is released and its job is
    // left alone.
    if (state != nullptr && !state->SkipStopOnDispose()) {
      StopSolve();
      // A shared pointer of its own keeps the job alive here even after the state lets go of it.
      const boost::shared_ptr<Analyzer> job = state->GetJob();
      if (job && job->IsJobValid(in, out)) {
        CancelAnalysis(state, true);
      } else if (job && job->GetJobStage() > kJobCreated) {
        // A started job nobody will collect (it ended at the server, or the
        // analysis went idle): its temporary project goes with the state.
        try {
          // A failure to end the job is swallowed so that the handle below is still freed.
          job->End(in, out);
        } catch (...) {
        }
        state->SetJob(nullptr);
      }
    }
    DisposeSequenceDataHandle(in->sequence_data);
    in->sequence_data = nullptr;
  }
  out->sequence_data = nullptr;
}

// The state goes first, since finding it needs a handle that is still valid.
void AnalysisEffect::DisposeSequenceDataHandle(LF_Handle handle) {
  DeleteAnalysisState(handle);
  GetInData()->utils->dispose_handle(handle);
}

// Frees the state and the handle without the solve stop and job cancel that DisposeSequenceData
// performs beforehand.
void AnalysisEffect::ReleaseSequenceData() {
  GetOutData()->sequence_data = nullptr;
  DisposeSequenceDataHandle(GetInData()->sequence_data);
}

void AnalysisEffect::ResetSequenceData(bool flag) {
  LF_InData* in = GetInData();
  LF_OutData* out = GetOutData();
  if (in->sequence_data != nullptr) {
    // The output pointer is cleared before the handle is freed, so it does not refer to freed
    // memory while the replacement is being made.
    out->sequence_data = nullptr;
    DisposeSequenceDataHandle(in->sequence_data);
  }
  NewSequenceDataHandle(1);
  // The state is attached to the handle in out->sequence_data, so the new handle has to be in
  // place first.
  if (!IsOneByOneLayer()) CreateAnalysisState(out->sequence_data, flag);
}

bool AnalysisEffect::IsOneByOneLayer() const { return GetInData()->width == 1 && GetInData()->height == 1; }

void AnalysisEffect::CancelAnalysis(AnalysisState* state, bool show_text) {
  if (state == nullptr) return;
  // Kept in a local so that the character pointer passed on stays valid during the call.
  const std::string text = GetCancelInfoText();
  // A new render is requested only when StopAnalysis returns true.
  if (state->StopAnalysis(GetInData(), GetOutData(), text.c_str(), show_text)) GetOutData()->out_flags |= LF_OutFlag_FORCE_RERENDER;
}

void AnalysisEffect::ArbitraryCallback() {
  auto* extra = static_cast<LF_ArbitraryDataExtra*>(GetExtra());
  // Callbacks for arbitrary data with another id are ignored without an error.
  if (extra == nullptr || extra->id != kDeletedTrackPointsHostId) return;
  HandleDeletedTrackPointsCallback(GetInData(), GetOutData(), extra);
}

void AnalysisEffect::NewDeletedTrackPointsHandle(const LF_InData* in_data, LF_OutData*, void*,
                                                 LF_ArbitraryH* handle) {
  const LF_Handle h = in_data->utils->new_handle(sizeof(DeletedTrackPoints*));
  if (h == nullptr) throw kNoHandle;
  ScopedHandleLock lock(in_data, h);
  if (lock.Data() == nullptr) {
    // A failed lock holds nothing, so the handle can be disposed of while `lock` is still in
    // scope.
    in_data->utils->dispose_handle(h);
    throw kNoHandle;
  }
  *static_cast<DeletedTrackPoints**>(lock.Data()) = new DeletedTrackPoints();
  *handle = h;
}

void AnalysisEffect::DisposeDeletedTrackPointsHandle(const LF_InData* in_data, LF_ArbitraryH handle) {
  {
    // The inner block ends the lock before the handle is disposed of. Clearing the slot after the
    // delete leaves no dangling pointer in the handle's memory.
    LockedPoints points(in_data, handle);
    delete points.Slot();
    points.Slot() = nullptr;
  }
  in_data->utils->dispose_handle(handle);
}

void AnalysisEffect::HandleDeletedTrackPointsCallback(const LF_InData* in, LF_OutData* out,
                                                      LF_ArbitraryDataExtra* extra) {
  auto& u = extra->u;
  // Cases that produce a value make a new handle, pass it to the host and then fill it. The others
  // only read handles the host already has, apart from dispose, which destroys one.
  switch (extra->which_function) {
    case 0:
      NewDeletedTrackPointsHandle(in, out, u.new_func_params.refcon, u.new_func_params.arb_out);
      break;
    case 1:
      DisposeDeletedTrackPointsHandle(in, u.dispose_func_params.arb);
      break;
    case 2: {
      LockedPoints source(in, u.copy_func_params.source);
      LF_ArbitraryH made = nullptr;
      NewDeletedTrackPointsHandle(in, out, nullptr, &made);
      *u.copy_func_params.destination_out = made;
      LockedPoints copy(in, made);
      // Assigns the value and not the pointer, so each handle keeps its own object and disposing
      // of one does not delete the other's.
      copy.Mutable() = source.Value();
      break;
    }
    case 3: {
      // Value stands in an empty set for a cleared pointer, so such a handle still has a size and
      // can be flattened in the next case.
      LockedPoints points(in, u.flat_size_func_params.arb);
      *u.flat_size_func_params.flat_size_out = points.Value().GetFlatSize();
      break;
    }
    case 4: {
      LockedPoints points(in, u.flatten_func_params.arb);
      points.Value().Flatten(u.flatten_func_params.flat_data, u.flatten_func_params.buffer_size);
      break;
    }
    case 5: {
      LF_ArbitraryH made = nullptr;
      NewDeletedTrackPointsHandle(in, out, nullptr, &made);
      *u.unflatten_func_params.arb_out = made;
      LockedPoints points(in, made);
      DeletedTrackPoints::Unflatten(u.unflatten_func_params.buffer_size, u.unflatten_func_params.flat_data,
                                    points.Mutable());
      break;
    }
    case 6: {
      LockedPoints left(in, u.interp_func_params.left);
      LockedPoints right(in, u.interp_func_params.right);
      LF_ArbitraryH made = nullptr;
      NewDeletedTrackPointsHandle(in, out, nullptr, &made);
      *u.interp_func_params.interpolated_out = made;
      LockedPoints result(in, made);
      // The result goes into a fresh handle; both inputs are only read.
      DeletedTrackPoints::Copy(left.Value(), right.Value(), u.interp_func_params.t, result.Mutable());
      break;
    }
    case 7: {
      LockedPoints a(in, u.compare_func_params.first);
      LockedPoints b(in, u.compare_func_params.second);
      *u.compare_func_params.result_out = static_cast<std::int32_t>(DeletedTrackPoints::Compare(a.Value(), b.Value()));
      break;
    }
    default:
      break;  // print size, print, scan: nothing to do
  }
}

// The returned lock is on a handle belonging to the checked-out parameter, so the caller must keep
// `checkout` alive longer than the lock. Without the parameter, `checkout` is left untouched and
// the lock is empty.
ScopedHandleLock AnalysisEffect::CheckoutDeletedTrackPoints(std::shared_ptr<ScParamCheckout>& checkout) {
  const std::int32_t index = GetParamIndex(kDeletedTrackPoints);
  if (index == -1) return {};
  checkout = std::make_shared<ScParamCheckout>(GetInData(), index);
  return ScopedHandleLock(GetInData(), checkout->Def().u.arbitrary.value);
}

bool AnalysisEffect::DeletedTrackPointsMatchState(const AnalysisState& state) {
  // Declared before the lock so that it is destroyed after it: the handle is unlocked first and
  // the parameter checked in second.
  std::shared_ptr<ScParamCheckout> checkout;
  const ScopedHandleLock lock = CheckoutDeletedTrackPoints(checkout);
  // A missing parameter, a failed lock and a cleared pointer all count as a match, as there is
  // nothing to compare with the state.
  if (lock.Data() == nullptr) return true;
  const DeletedTrackPoints* value = *static_cast<DeletedTrackPoints* const*>(lock.Data());
  if (value == nullptr) return true;
  return state.GetDeletedPointsIdentifier(kDeletedPointsSolved) == value->GetIdentifier();
}

// True means the data is to be stored uncompressed, whatever the name suggests. The two debug
// settings are asked before the host, and "always compressed" wins if both are set.
bool AnalysisEffect::ChooseDataCompression() {
  const teskcore::debug::DebugDatabase& database = teskcore::debug::DebugDatabase::Instance();
  if (qel::effect::ReadDebugDatabaseBool(database, "AnalysisDataIsAlwaysCompressed", false)) return false;
  if (qel::effect::ReadDebugDatabaseBool(database, "AnalysisDataIsNeverCompressed", false)) return true;
  qel::effect::SuiteScoper<AnalysisHostSuite2> suite(GetInData(), ANALYSISHOSTSUITE2_NAME,
                                                     ANALYSISHOSTSUITE2_VERSION, GetOutData());
  std::uint8_t uncompressed = 0;
  qel::effect::ThrowIfError(suite->store_uncompressed(&uncompressed));
  return uncompressed > 0;
}

}  // namespace qel::analysis::effect
