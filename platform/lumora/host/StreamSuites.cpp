// Stream, keyframe, text document, composition and undo suites.
#include <algorithm>
#include <cstring>

#include "lumora/host/CompositionHandles.h"
#include "lumora/host/SuiteTables.h"

namespace lumora::host {

namespace detail {

// Implements the host's side of the suites through which a plug-in reads and writes layer streams,
// adds keyframes, sets text, creates layers and groups undo steps. The handles for stream
// references, text documents and keyframe batches are record addresses, looked up in their record
// set before they are cast back. What the plug-in must give back is opened in the ledger by one
// call and closed by its partner. Keyframes go through a batch that is started, filled and ended,
// and AddStreamSuites publishes the functions in tables.
RecordSet<StreamRefRecord>& StreamRefs() {
  static RecordSet<StreamRefRecord> set;
  return set;
}

RecordSet<TextDocumentRecord>& TextDocuments() {
  static RecordSet<TextDocumentRecord> set;
  return set;
}

// Samples a stream at layer time t. Without keys it gives the constant value; before the first key
// or after the last it holds that key's value; in between it interpolates linearly. The keys must
// be sorted by time for the end tests and the binary search to work. The result carries no keys of
// its own.
Stream StreamAt(const Stream& stream, const Rational& t) {
  Stream out;
  out.value = stream.value;
  out.text = stream.text;
  out.is_text = stream.is_text;
  const auto& keys = stream.keys;
  if (keys.empty()) return out;
  if (t <= keys.front().time || keys.size() == 1) {
    out.value = keys.front().value;
    out.text = keys.front().text;
    return out;
  }
  if (t >= keys.back().time) {
    out.value = keys.back().value;
    out.text = keys.back().text;
    return out;
  }
  // The first key at or after t; it has one before it.
  const auto b = std::lower_bound(keys.begin(), keys.end(), t,
                                  [](const Keyframe& k, const Rational& time) { return k.time < time; });
  // The early returns leave t strictly between the first and last key times, so b is neither begin
  // nor end, and a.time < t <= b->time keeps the divisor below above zero.
  const auto& a = *(b - 1);
  const double u = boost::rational_cast<double>((t - a.time) / (b->time - a.time));
  // With keys of value 10 at time 0 and 30 at time 2, t = 1/2 gives u = 0.25 and a value of 15.
  for (int c = 0; c < 4; ++c) out.value[c] = a.value[c] + u * (b->value[c] - a.value[c]);
  out.text = a.text;
  return out;
}

}  // namespace detail

namespace {

using namespace detail;

Host& H() { return Host::Current(); }

const char* const kStream = QXGP_STREAMSUITE9_NAME;
const char* const kKeyframe = QXGP_KEYFRAMESUITE4_NAME;
const char* const kComp = QXGP_COMPSUITE19_NAME;

struct KeyBatchRecord {
  KeyframeBatch batch;
};

RecordSet<KeyBatchRecord>& Batches() {
  static RecordSet<KeyBatchRecord> set;
  return set;
}

// Gives null for a handle that is not in the set, so callers test one pointer for both unknown and
// disposed references.
StreamRefRecord* RefOf(QXGP_StreamRefH h) {
  return StreamRefs().Contains(h) ? reinterpret_cast<StreamRefRecord*>(h) : nullptr;
}

// Fills a value record from a stream; a text stream gets a new document
// that the value owns.
void FillValue(const Stream& s, QXGP_StreamRefH ref, QXGP_StreamValue* value) {
  *value = QXGP_StreamValue{};
  value->stream = ref;
  if (s.is_text) {
    TextDocumentRecord* doc = TextDocuments().Add({s.text});
    value->val.text_document = reinterpret_cast<QXGP_TextDocumentH>(doc);
  } else {
    // The byte count comes from val.v, so val.v must not be larger than the stream's value array.
    std::memcpy(value->val.v, s.value.data(), sizeof value->val.v);
  }
}

// ---- QXGP Stream Suite 9
LF_Err GetNewLayerStream(int32_t, QXGP_LayerH layer, int32_t stream, QXGP_StreamRefH* stream_ref) {
  LUMORA_ENTER(kStream, 9, 3);
  if (stream_ref == nullptr) return LF_Err_BAD_PARAMETER;
  *stream_ref = nullptr;
  Layer* l = FindLayer(layer);
  if (l == nullptr || stream < 0) return LF_Err_NOT_FOUND;
  l->streams[stream];  // a stream that was never written reads as zero
  // The record holds the layer's id and not its pointer; later calls look the layer up again and
  // answer LF_Err_NOT_FOUND if it is gone.
  StreamRefRecord* r = StreamRefs().Add({l->id, stream});
  *stream_ref = reinterpret_cast<QXGP_StreamRefH>(r);
  H().GetLedger().Open(LedgerKind::kStreamRef, Key(r),
                       std::to_string(stream) + " of layer " + std::to_string(l->id));
  return LF_Err_NONE;
}

LF_Err DisposeStream(QXGP_StreamRefH stream_ref) {
  LUMORA_ENTER(kStream, 9, 7);
  // The key is made while the record still exists. The ledger is touched only after Remove
  // succeeds, so an unknown handle closes nothing.
  const std::string key = Key(stream_ref);
  if (!StreamRefs().Remove(stream_ref)) return LF_Err_NOT_FOUND;
  H().GetLedger().Close(LedgerKind::kStreamRef, key);
  return LF_Err_NONE;
}

LF_Err GetNewStreamValue(int32_t, QXGP_StreamRefH stream_ref, int32_t time_mode, const LF_Time* time, uint8_t,
                         QXGP_StreamValue* value) {
  LUMORA_ENTER(kStream, 9, 13);
  if (time == nullptr || value == nullptr) return LF_Err_BAD_PARAMETER;
  const StreamRefRecord* r = RefOf(stream_ref);
  Layer* l = r ? H().Comp().FindLayer(r->layer_id) : nullptr;
  if (l == nullptr) return LF_Err_NOT_FOUND;
  FillValue(StreamAt(l->streams[r->stream], ToLayerTime(*l, time_mode, FromHostTime(*time))), stream_ref, value);
  // The entry is keyed on the caller's value pointer, so DisposeStreamValue must be given that
  // same pointer and not one to a copy of the record.
  H().GetLedger().Open(LedgerKind::kStreamValue, Key(value),
                       "of stream " + std::to_string(r->stream) + " of layer " + std::to_string(l->id));
  return LF_Err_NONE;
}

LF_Err DisposeStreamValue(QXGP_StreamValue* value) {
  LUMORA_ENTER(kStream, 9, 14);
  if (value == nullptr) return LF_Err_BAD_PARAMETER;
  // The ledger decides whether the value is live: a second dispose finds no entry and stops before
  // it reaches the document.
  if (!H().GetLedger().Close(LedgerKind::kStreamValue, Key(value))) return LF_Err_NOT_FOUND;
  // Only text streams were given a document by FillValue, so the set is asked whether there is one
  // to remove.
  if (TextDocuments().Contains(value->val.text_document)) TextDocuments().Remove(value->val.text_document);
  return LF_Err_NONE;
}

// Writes the stream's constant value or text and leaves its keys alone. StreamAt prefers keys, so
// a stream that has some goes on reading from them.
LF_Err SetStreamValue(int32_t, QXGP_StreamRefH stream_ref, QXGP_StreamValue* value) {
  LUMORA_ENTER(kStream, 9, 15);
  if (value == nullptr) return LF_Err_BAD_PARAMETER;
  const StreamRefRecord* r = RefOf(stream_ref);
  Layer* l = r ? H().Comp().FindLayer(r->layer_id) : nullptr;
  if (l == nullptr) return LF_Err_NOT_FOUND;
  Stream& s = l->streams[r->stream];
  if (s.is_text) {
    if (!TextDocuments().Contains(value->val.text_document)) return LF_Err_BAD_PARAMETER;
    // The text is copied into the stream; the document still belongs to the value and goes when
    // that is disposed.
    s.text = reinterpret_cast<TextDocumentRecord*>(value->val.text_document)->text;
  } else {
    std::memcpy(s.value.data(), value->val.v, sizeof value->val.v);
  }
  return LF_Err_NONE;
}

// Reads a stream without a reference. No ledger entry is opened and no document made, so the
// caller has nothing to dispose; for a text stream, stream_type is set to 1.
LF_Err GetLayerStreamValue(QXGP_LayerH layer, int32_t stream, int32_t time_mode, const LF_Time* time, uint8_t,
                           QXGP_StreamValue* value, int32_t* stream_type) {
  LUMORA_ENTER(kStream, 9, 16);
  if (time == nullptr || value == nullptr) return LF_Err_BAD_PARAMETER;
  Layer* l = FindLayer(layer);
  if (l == nullptr) return LF_Err_NOT_FOUND;
  const Stream s = StreamAt(l->streams[stream], ToLayerTime(*l, time_mode, FromHostTime(*time)));
  *value = QXGP_StreamValue{};
  std::memcpy(value->val.v, s.value.data(), sizeof value->val.v);
  if (stream_type) *stream_type = s.is_text ? 1 : 0;
  return LF_Err_NONE;
}

// ---- QXGP Keyframe Suite 4
KeyBatchRecord* BatchOf(QXGP_AddKeyframesInfoH h) {
  return Batches().Contains(h) ? reinterpret_cast<KeyBatchRecord*>(h) : nullptr;
}

LF_Err StartAddKeyframes(QXGP_StreamRefH stream_ref, QXGP_AddKeyframesInfoH* batch) {
  LUMORA_ENTER(kKeyframe, 4, 16);
  if (batch == nullptr) return LF_Err_BAD_PARAMETER;
  *batch = nullptr;
  const StreamRefRecord* r = RefOf(stream_ref);
  if (r == nullptr || H().Comp().FindLayer(r->layer_id) == nullptr) return LF_Err_NOT_FOUND;
  // New keys gather in the batch, apart from the stream, which keeps its old keys until
  // EndAddKeyframes commits.
  KeyBatchRecord* b = Batches().Add({KeyframeBatch{r->layer_id, r->stream, {}}});
  *batch = reinterpret_cast<QXGP_AddKeyframesInfoH>(b);
  H().GetLedger().Open(LedgerKind::kKeyframeBatch, Key(b),
                       "on stream " + std::to_string(r->stream) + " of layer " + std::to_string(r->layer_id));
  return LF_Err_NONE;
}

LF_Err AddKeyframe(QXGP_AddKeyframesInfoH batch, int32_t time_mode, const LF_Time* time, int32_t* index) {
  LUMORA_ENTER(kKeyframe, 4, 17);
  if (time == nullptr || index == nullptr) return LF_Err_BAD_PARAMETER;
  KeyBatchRecord* b = BatchOf(batch);
  Layer* l = b ? H().Comp().FindLayer(b->batch.layer_id) : nullptr;
  if (l == nullptr) return LF_Err_NOT_FOUND;
  Keyframe key;
  key.time = ToLayerTime(*l, time_mode, FromHostTime(*time));
  // The new key starts with what the stream already gives at that time, so a key that
  // SetAddKeyframe never touches keeps that value. Other keys of the batch are not seen here.
  const Stream now = StreamAt(l->streams[b->batch.stream], key.time);
  key.value = now.value;
  key.text = now.text;
  // Keys are only appended, so an index handed out earlier stays valid until the batch ends. It
  // counts within the batch, from 0, and not within the stream.
  b->batch.keys.push_back(key);
  *index = static_cast<int32_t>(b->batch.keys.size()) - 1;
  return LF_Err_NONE;
}

LF_Err SetAddKeyframe(QXGP_AddKeyframesInfoH batch, int32_t index, const QXGP_StreamValue* value) {
  LUMORA_ENTER(kKeyframe, 4, 18);
  if (value == nullptr) return LF_Err_BAD_PARAMETER;
  KeyBatchRecord* b = BatchOf(batch);
  // A batch of three keys accepts the indexes 0 to 2; an empty one accepts none.
  if (b == nullptr || index < 0 || index >= static_cast<int32_t>(b->batch.keys.size())) return LF_Err_NOT_FOUND;
  std::memcpy(b->batch.keys[index].value.data(), value->val.v, sizeof value->val.v);
  return LF_Err_NONE;
}

LF_Err EndAddKeyframes(uint8_t commit, QXGP_AddKeyframesInfoH batch) {
  LUMORA_ENTER(kKeyframe, 4, 19);
  KeyBatchRecord* b = BatchOf(batch);
  if (b == nullptr) return LF_Err_NOT_FOUND;
  // A commit of zero drops the collected keys. If the layer has gone in the meantime they are
  // dropped too, and the batch still ends normally.
  if (commit) {
    if (Layer* l = H().Comp().FindLayer(b->batch.layer_id)) MergeKeys(l->streams[b->batch.stream], b->batch.keys);
  }
  H().GetLedger().Close(LedgerKind::kKeyframeBatch, Key(b));
  Batches().Remove(b);  // b is gone from here on
  return LF_Err_NONE;
}

// ---- QXGP Text Document Suite 1
LF_Err SetText(QXGP_TextDocumentH document, const uint16_t* text, int32_t length) {
  LUMORA_ENTER(QXGP_TEXTDOCUMENTSUITE1_NAME, 1, 1);
  if (text == nullptr || length < 0) return LF_Err_BAD_PARAMETER;
  if (!TextDocuments().Contains(document)) return LF_Err_NOT_FOUND;
  // `length` counts 16-bit units and no terminator is needed; zero empties the text. Only the
  // document changes until SetStreamValue copies it into a stream.
  reinterpret_cast<TextDocumentRecord*>(document)->text.assign(reinterpret_cast<const char16_t*>(text), length);
  return LF_Err_NONE;
}

// ---- QXGP Comp Suite 18 and 19
std::u16string NameOf(const uint16_t* name) {
  std::u16string s;
  // Reads up to the first zero unit, so the name must be terminated; a null name gives an empty
  // string, which CreateTextLayer relies on.
  for (const uint16_t* p = name; p && *p; ++p) s.push_back(static_cast<char16_t>(*p));
  return s;
}

// A layer as the host makes one: at 100 % scale, for 250 frames from 0.
Layer NewLayer(const uint16_t* name, int32_t object_type) {
  Layer l;
  l.name = NameOf(name);
  l.object_type = object_type;
  l.in_point = 0;
  // Rational arithmetic keeps this exact: with frames of 1/25 second it comes to 10 seconds.
  l.duration = H().Comp().frame_duration * Rational(250);
  // Scale is in percent: LayerToWorldFromStreams divides by 100, so this gives a factor of 1 on
  // each axis.
  l.streams[kScaleStream].value = {100.0, 100.0, 100.0, 0};
  return l;
}

LF_Err CreateCamera(const uint16_t* name, LF_FloatPoint centre, QXGP_CompH comp, QXGP_LayerH* camera) {
  LUMORA_ENTER_OR_NONE(QXGP_COMPSUITE18_NAME, 18, 17, none);
  if (camera == nullptr) return LF_Err_BAD_PARAMETER;
  *camera = nullptr;
  // When `none` is set the call succeeds with a null handle and adds no layer, which is why the
  // output is cleared first.
  if (none) return LF_Err_NONE;
  // Layers can be added only to the host's current composition; a handle to another id is refused
  // before anything is built.
  if (CompId(comp) != H().Comp().id) return LF_Err_NOT_FOUND;
  Layer l = NewLayer(name, QXGP_ObjectType_CAMERA);
  l.streams[1].value = {centre.x, centre.y, -1000.0, 0};
  l.streams[11].value = {1000.0, 0, 0, 0};
  *camera = LayerHandle(H().Comp().AddLayer(std::move(l)).id);
  return LF_Err_NONE;
}

LF_Err CreateSolid(const uint16_t* name, int32_t width, int32_t height, const QXGP_ColorVal* color, QXGP_CompH comp,
                   const LF_Time* duration, QXGP_LayerH* solid) {
  LUMORA_ENTER_OR_NONE(kComp, 19, 16, none);
  if (color == nullptr || solid == nullptr || width <= 0 || height <= 0) return LF_Err_BAD_PARAMETER;
  *solid = nullptr;
  if (none) return LF_Err_NONE;
  if (CompId(comp) != H().Comp().id) return LF_Err_NOT_FOUND;
  Layer l = NewLayer(name, QXGP_ObjectType_AV);
  l.width = width;
  l.height = height;
  // Puts the anchor at the middle, so the solid turns and scales about its centre: 1920 by 1080
  // gives (960, 540). Dividing by 2.0 keeps the half of an odd size.
  l.streams[kAnchorStream].value = {width / 2.0, height / 2.0, 0, 0};
  l.color = {color->alpha, color->red, color->green, color->blue};
  // A null duration keeps the 250 frames set by NewLayer.
  if (duration) l.duration = FromHostTime(*duration);
  l.streams[4].value = {100.0, 0, 0, 0};
  *solid = LayerHandle(H().Comp().AddLayer(std::move(l)).id);
  return LF_Err_NONE;
}

LF_Err CreateLight(const uint16_t* name, LF_FloatPoint centre, QXGP_CompH comp, QXGP_LayerH* light) {
  LUMORA_ENTER_OR_NONE(kComp, 19, 18, none);
  if (light == nullptr) return LF_Err_BAD_PARAMETER;
  *light = nullptr;
  if (none) return LF_Err_NONE;
  if (CompId(comp) != H().Comp().id) return LF_Err_NOT_FOUND;
  Layer l = NewLayer(name, QXGP_ObjectType_LIGHT);
  l.streams[1].value = {centre.x, centre.y, 0, 0};
  l.streams[28].value = {100.0, 0, 0, 0};
  *light = LayerHandle(H().Comp().AddLayer(std::move(l)).id);
  return LF_Err_NONE;
}

LF_Err CreateTextLayer(QXGP_CompH comp, uint8_t, QXGP_LayerH* text_layer) {
  LUMORA_ENTER_OR_NONE(kComp, 19, 27, none);
  if (text_layer == nullptr) return LF_Err_BAD_PARAMETER;
  *text_layer = nullptr;
  if (none) return LF_Err_NONE;
  if (CompId(comp) != H().Comp().id) return LF_Err_NOT_FOUND;
  Layer l = NewLayer(nullptr, QXGP_ObjectType_TEXT);
  // This mark makes FillValue hand out a document for the stream and makes SetStreamValue require
  // one.
  l.streams[31].is_text = true;
  *text_layer = LayerHandle(H().Comp().AddLayer(std::move(l)).id);
  return LF_Err_NONE;
}

// ---- QXGP Utility Suite 11: nested undo groups.
LF_Err StartUndoGroup(const char* name) {
  LUMORA_ENTER(QXGP_UTILITYSUITE11_NAME, 11, 6);
  const std::string text = name ? name : "";
  // The depth is read before Begin so that it matches what EndUndoGroup reads after End. The outer
  // group gets key 0 and one nested in it key 1; ending the inner group brings the depth back to 1
  // and closes that entry.
  const int depth = H().Journal().Depth();
  H().Journal().Begin(text, H().Comp());
  H().GetLedger().Open(LedgerKind::kUndoGroup, std::to_string(depth), "\"" + text + "\"");
  return LF_Err_NONE;
}

LF_Err EndUndoGroup() {
  LUMORA_ENTER(QXGP_UTILITYSUITE11_NAME, 11, 7);
  // An end without a start is flagged and leaves the ledger's entries as they were.
  if (!H().Journal().End()) {
    H().GetLedger().Flag("end of an undo group that was not started");
    return LF_Err_UNBALANCED;
  }
  H().GetLedger().Close(LedgerKind::kUndoGroup, std::to_string(H().Journal().Depth()));
  return LF_Err_NONE;
}

}  // namespace

namespace detail {

// Enters each table under its name and version. The two composition versions hold different
// functions: cameras are created through 18, and solids, lights and text layers through 19, so a
// plug-in that needs both kinds must ask for both.
void AddStreamSuites(SuiteMap& map) {
  map[{QXGP_STREAMSUITE9_NAME, 9}] = MakeSuite<QXGP_StreamSuite9>([](auto& s) {
    s.get_new_layer_stream = &GetNewLayerStream;
    s.dispose_stream = &DisposeStream;
    s.get_new_stream_value = &GetNewStreamValue;
    s.dispose_stream_value = &DisposeStreamValue;
    s.set_stream_value = &SetStreamValue;
    s.get_layer_stream_value = &GetLayerStreamValue;
  });
  map[{QXGP_KEYFRAMESUITE4_NAME, 4}] = MakeSuite<QXGP_KeyframeSuite4>([](auto& s) {
    s.start_add_keyframes = &StartAddKeyframes;
    s.add_keyframe = &AddKeyframe;
    s.set_add_keyframe = &SetAddKeyframe;
    s.end_add_keyframes = &EndAddKeyframes;
  });
  map[{QXGP_TEXTDOCUMENTSUITE1_NAME, 1}] = MakeSuite<QXGP_TextDocumentSuite1>([](auto& s) { s.set_text = &SetText; });
  map[{QXGP_COMPSUITE18_NAME, 18}] = MakeSuite<QXGP_CompSuite18>([](auto& s) { s.create_camera_in_comp = &CreateCamera; });
  map[{QXGP_COMPSUITE19_NAME, 19}] = MakeSuite<QXGP_CompSuite19>([](auto& s) {
    s.create_solid_in_comp = &CreateSolid;
    s.create_light_in_comp = &CreateLight;
    s.create_text_layer_in_comp = &CreateTextLayer;
  });
  map[{QXGP_UTILITYSUITE11_NAME, 11}] = MakeSuite<QXGP_UtilitySuite11>([](auto& s) {
    s.start_undo_group = &StartUndoGroup;
    s.end_undo_group = &EndUndoGroup;
  });
}

}  // namespace detail
}  // namespace lumora::host
