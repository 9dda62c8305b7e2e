/*
 * Serves analysis jobs to clients as JSON frames over a socket transport. A session starts on the
 * greeting list with a time limit and small frame limits; its first frame must hold the launch
 * token, after which the limits rise and later frames are handled as requests. Requests act on the
 * job table, jobs_. A new job tracks footage, loads a track file on the worker pool, or is marked
 * failed at once. Workers post their outcome back to the transport's I/O context, where the table
 * is updated. The server must be owned by a shared pointer before Start.
 */
#include "server/AnalysisServer.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/FootageJob.h"
#include "server/ParameterChecks.h"
#include "server/TrackerSettings.h"
#include "teskcore/serialization/Json.h"
#include "teskcore/utility/Guid.h"

namespace zentari::server {
namespace {

namespace serialization = teskcore::serialization;
using serialization::AddToObject;
using serialization::GetVariantInObject;
using serialization::Variant;
using serialization::VariantArray;
using serialization::VariantObject;
using tesktransport::Session;

// Bounds how many track files load at once: with four threads busy, a fifth load waits in the
// pool's queue.
constexpr std::size_t kWorkerThreads = 4;
constexpr char kNilGuidText[] = "00000000-0000-0000-0000-000000000000";

// Compares all of both texts whatever they hold, so the time taken tells
// nothing of how much of a guessed token was right.
bool SameToken(const std::string& a, const std::string& b) {
  // Starting from the length check matters because the shorter text is padded with zeros below:
  // "ab" and "ab" plus a zero byte differ in no padded byte, yet must not match.
  unsigned char difference = a.size() == b.size() ? 0 : 1;
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    difference |= static_cast<unsigned char>(x ^ y);
  }
  return difference == 0;
}

// A real pointer to an empty value, for replies that have no usable request id to echo.
Variant NullId() { return std::make_shared<boost::any>(); }

// Takes a null id as well, and puts the empty value in its place so that the reply still has an
// "id" member.
void SendError(Session& session, const Variant& id, std::int32_t code, const std::string& message) {
  VariantObject error;
  // boost::any keeps the exact type it is given, so the 32-bit code is widened to one of the
  // integer types used for JSON values here.
  AddToObject(error, "code", boost::any(std::int64_t{code}));
  AddToObject(error, "message", boost::any(message));
  VariantObject reply;
  AddToObject(reply, "id", id ? id : NullId());
  AddToObject(reply, "error", boost::any(std::move(error)));
  session.Send(serialization::GetJSONUTF8String(boost::any(reply), false));
}

void SendValue(Session& session, const Variant& id, boost::any value) {
  VariantObject reply;
  AddToObject(reply, "id", id);
  AddToObject(reply, "value", std::move(value));
  session.Send(serialization::GetJSONUTF8String(boost::any(reply), false));
}

void SendBadParameters(Session& session, const Variant& id, const std::string& member) {
  SendError(session, id, kBadParameters, "bad parameters: \"" + member + "\"");
}

// The job named by a one-text parameter array: exactly a GUID's 36
// characters. Nullopt for anything else.
std::optional<teskcore::utility::Guid> JobParameter(const Variant& params) {
  const auto* array = params ? boost::any_cast<VariantArray>(params.get()) : nullptr;
  // The element pointer is tested before it is dereferenced on the next line; the pointer form of
  // any_cast then gives null, not an exception, for a value that is no text.
  if (array == nullptr || array->size() != 1 || !(*array)[0]) return std::nullopt;
  const auto* text = boost::any_cast<std::string>((*array)[0].get());
  // sizeof counts the terminating zero, so the length asked for is 37 - 1 = 36.
  if (text == nullptr || text->size() != sizeof kNilGuidText - 1) return std::nullopt;
  const auto guid = teskcore::utility::Guid::StringToGUID(text->c_str(), text->size());
  // The parser answers the nil GUID for text it cannot read.
  if (guid.IsNil() && *text != kNilGuidText) return std::nullopt;
  return guid;
}

// Room in the largest reply a client reads for the id and the counts.
constexpr std::size_t kMaxFeaturesJsonBytes = tesktransport::kMaxReplyFrameBytes - 1024;

// The selector and tracker members the stand-in accepts but cannot honour,
// named on the server's standard error the first time a job tracks footage.
void LogIgnoredSettingsOnce(const TrackerSettings& settings) {
  static std::once_flag logged;
  std::call_once(logged, [&] {
    std::string names;
    for (const std::string& member : settings.ignored) names += (names.empty() ? "" : ", ") + member;
    std::fprintf(stderr, "Zentari Analysis Server: accepted but not honoured: %s\n", names.c_str());
  });
}

}  // namespace

// What the server knows of one session. The session's own handlers hold the connection, so it
// refers back weakly; a shared pointer here would make a cycle that keeps both alive.
struct AnalysisServer::Connection {
  std::weak_ptr<Session> session;
  bool authenticated = false;
  std::unique_ptr<boost::asio::steady_timer> hello_timer;
  bool greeting = false;  // on the greeting list, at `place`
  std::list<std::shared_ptr<Connection>>::iterator place;
};

AnalysisServer::AnalysisServer(std::shared_ptr<tesktransport::SocketTransport> transport, ServerOptions options,
                               std::string launch_token, JobLimits limits)
    : transport_(std::move(transport)),
      options_(options),
      launch_token_(std::move(launch_token)),
      jobs_(options, limits),
      tracks_(std::make_shared<TrackCache>(kMaxFeaturesJsonBytes)),
      refusals_left_(options.refuse_jobs),
      workers_(kWorkerThreads) {
  // Opened for appending, so a restarted server adds to the requests already in the file.
  if (!options.request_log.empty()) request_log_.open(options.request_log, std::ios::app);
}

// Waits for loads still running. Worker tasks hold the server weakly and lock it only in the
// handler they post to the I/O context, so a worker does not end up running this destructor and
// joining itself.
AnalysisServer::~AnalysisServer() { workers_.join(); }

std::uint16_t AnalysisServer::Start() {
  // The server keeps both caps itself; this only bounds their sum.
  transport_->SetMaxSessions(kMaxConnections + kMaxGreetingConnections);
  // Registered before the transport starts listening, so the first session finds its handler. The
  // weak pointer keeps the transport, which the server owns a share of, from owning the server in
  // turn.
  transport_->RegisterSessionHandler([weak = weak_from_this()](const std::shared_ptr<Session>& session) {
    if (const auto self = weak.lock()) self->OnSession(session);
    return tesktransport::kNoTransportError;
  });
  return transport_->ServerStart(options_.port);
}

// Puts a new session on the greeting list and sets its limits, timer and handlers. When the list
// is full the session that has waited longest makes room, so idle connections cannot keep
// newcomers out.
void AnalysisServer::OnSession(const std::shared_ptr<Session>& session) {
  if (greeting_.size() >= kMaxGreetingConnections) {
    // A copy of the pointer, not a reference into the list: EndGreeting erases the list's entry,
    // and the connection is still used after that.
    const std::shared_ptr<Connection> oldest = greeting_.front();
    EndGreeting(*oldest);
    if (const auto waiting = oldest->session.lock()) waiting->Close();
  }
  auto connection = std::make_shared<Connection>();
  connection->session = session;
  // New entries go to the end, which keeps the list in order of arrival and the oldest at the
  // front. List iterators stay valid while other entries come and go, so place can be kept for a
  // later erase.
  connection->place = greeting_.insert(greeting_.end(), connection);
  connection->greeting = true;
  connection->hello_timer = std::make_unique<boost::asio::steady_timer>(transport_->GetIOContext(), kHelloWait);
  connection->hello_timer->async_wait([weak = weak_from_this(), connection](const boost::system::error_code& error) {
    // A cancelled timer reports an error. One that had already expired when it was cancelled can
    // still arrive without an error, so the flag is tested too, lest a client that has just been
    // let in be thrown out.
    if (error || connection->authenticated) return;
    if (const auto self = weak.lock()) self->EndGreeting(*connection);
    if (const auto live_session = connection->session.lock()) {
      SendError(*live_session, NullId(), kAuthenticationFailed, "authentication failed");
      live_session->CloseAfterSending();
    }
  });
  session->SetMaxFrameBytes(kMaxHelloBytes);
  session->SetWriteQueueLimit(kMaxHelloBytes);
  const std::weak_ptr<Session> weak = session;
  // Holds the session weakly because the session stores this handler. A frame that broke the
  // protocol was not parsed, so its error carries no request id.
  session->SetProtocolErrorHandler([weak](tesktransport::FrameError error) {
    const auto live_session = weak.lock();
    if (!live_session) return;
    if (error == tesktransport::FrameError::kTooLarge) {
      SendError(*live_session, NullId(), kFrameTooLarge, "frame too large");
    } else {
      SendError(*live_session, NullId(), kMalformedFrame, "malformed frame");
    }
  });
  session->SetHandlers(
      [self = shared_from_this(), connection](std::string frame) { self->OnFrame(connection, frame); },
      [weak = weak_from_this(), connection] {
        if (const auto self = weak.lock()) self->OnClosed(*connection);
      });
}

void AnalysisServer::OnClosed(Connection& connection) {
  // Covers a session that closes before its hello; for one already off the list this does nothing.
  EndGreeting(connection);
  if (connection.authenticated) {
    // Cleared along with the count, so a second call for the same connection cannot lower
    // authenticated_ twice.
    connection.authenticated = false;
    --authenticated_;
  }
}

// Takes a connection off the greeting list and stops its timer. It is reached from eviction,
// timeout, hello and close, sometimes more than once for one connection; the flag makes later
// calls harmless, where erasing place again would use an invalid iterator.
void AnalysisServer::EndGreeting(Connection& connection) {
  if (!connection.greeting) return;
  connection.greeting = false;
  connection.hello_timer->cancel();
  greeting_.erase(connection.place);
}

void AnalysisServer::OnFrame(const std::shared_ptr<Connection>& connection, const std::string& frame) {
  const auto session = connection->session.lock();
  // Frames read in one go with a request that closed the connection are not answered.
  if (!session || session->IsClosed()) return;
  if (!connection->authenticated) {
    OnHello(connection, frame);
    return;
  }
  OnRequest(session, frame);
}

// Judges the first frame. Text that is not JSON, a frame that is no object, and a missing,
// non-text or wrong token all end in the same error, so the client is not told which it was.
void AnalysisServer::OnHello(const std::shared_ptr<Connection>& connection, const std::string& frame) {
  const auto session = connection->session.lock();
  if (!session) return;
  const Variant hello = serialization::JSONParse(frame);
  const auto* object = hello ? boost::any_cast<VariantObject>(hello.get()) : nullptr;
  const Variant token = object ? GetVariantInObject(*object, "token") : nullptr;
  const auto* text = token ? boost::any_cast<std::string>(token.get()) : nullptr;
  // Done before the verdict, so the place on the list is freed and the timer stopped whether or
  // not the token matches.
  EndGreeting(*connection);
  if (text == nullptr || !SameToken(*text, launch_token_)) {
    SendError(*session, NullId(), kAuthenticationFailed, "authentication failed");
    session->CloseAfterSending();
    return;
  }
  // Tested after the token, so a client without it learns nothing of how full the server is. A
  // full server closes the session without a reply.
  if (authenticated_ >= kMaxConnections) {
    session->Close();
    return;
  }
  connection->authenticated = true;
  ++authenticated_;
  // The small hello limits held until now; requests and their queued replies need the larger ones.
  session->SetMaxFrameBytes(kMaxRequestBytes);
  session->SetWriteQueueLimit(kMaxQueuedReplyBytes);
  VariantObject welcome;
  AddToObject(welcome, "welcome", boost::any(std::string("Zentari Analysis Server")));
  session->Send(serialization::GetJSONUTF8String(boost::any(welcome), false));
}

void AnalysisServer::OnRequest(const std::shared_ptr<Session>& session, const std::string& frame) {
  // Written before the answer is sent, so a client that has its answer
  // finds the request in the log.
  if (request_log_.is_open()) request_log_ << frame << '\n' << std::flush;
  const Variant request = serialization::JSONParse(frame);
  const auto* object = request ? boost::any_cast<VariantObject>(request.get()) : nullptr;
  if (object == nullptr) {
    SendError(*session, NullId(), kMalformedFrame, "malformed frame");
    return;
  }
  const Variant id = GetVariantInObject(*object, "id");
  const Variant method_value = GetVariantInObject(*object, "method");
  const auto* method = method_value ? boost::any_cast<std::string>(method_value.get()) : nullptr;
  // The parser may yield either integer type, so both are accepted. A fractional or text id counts
  // as malformed and is not echoed.
  const bool id_ok = id && (id->type() == typeid(std::uint64_t) || id->type() == typeid(std::int64_t));
  if (!id_ok || method == nullptr) {
    SendError(*session, id_ok ? id : NullId(), kMalformedFrame, "malformed frame");
    return;
  }
  // Nothing thrown while answering leaves this method: it becomes an error reply under the
  // request's id, and the connection stays open. bad_alloc derives from std::exception, so it has
  // to be caught first to get its own text.
  try {
    Answer(*session, id, *method, GetVariantInObject(*object, "params"));
  } catch (const std::bad_alloc&) {
    SendError(*session, id, kServerError, "server error: out of memory");
  } catch (const std::exception& failure) {
    SendError(*session, id, kServerError, std::string("server error: ") + failure.what());
  }
}

// Dispatches by method name. Unknown names are turned away before the parameters are looked at, so
// they are reported as unknown methods and not as bad parameters.
void AnalysisServer::Answer(Session& session, const Variant& id, const std::string& method, const Variant& params) {
  if (method == "IsPresent") {
    SendValue(session, id, boost::any(true));
    return;
  }
  if (method == "GetAnalysisServerProcessID") {
    SendValue(session, id, boost::any(static_cast<std::uint64_t>(getpid())));
    return;
  }
  if (method == "CreateJob") {
    CreateJob(session, id, params);
    return;
  }
  const bool job_method = method == "GetJobStatus" || method == "CancelJob" || method == "GetJobResults" ||
                          method == "IsJobValid" || method == "GetJobFailureZString";
  if (!job_method) {
    SendError(session, id, kUnknownMethod, "unknown method \"" + method + "\"");
    return;
  }
  const auto job = JobParameter(params);
  if (!job) {
    SendBadParameters(session, id, "job");
    return;
  }
  // Status and validity are answered for any well-formed GUID; the branches after them need a job
  // the table knows.
  if (method == "GetJobStatus") {
    SendValue(session, id, jobs_.Status(*job));
  } else if (method == "IsJobValid") {
    SendValue(session, id, boost::any(jobs_.Knows(*job)));
  } else if (!jobs_.Knows(*job)) {
    SendError(session, id, kUnknownJob, "unknown job");
  } else if (method == "CancelJob") {
    jobs_.Cancel(*job);
    SendValue(session, id, boost::any(true));
  } else if (method == "GetJobFailureZString") {
    // A job without a failure text gets an empty string as its value, not an error.
    SendValue(session, id, boost::any(jobs_.FailureText(*job).value_or(std::string())));
  } else if (auto results = jobs_.ResultsOf(*job)) {
    // The tracks' text is large and shared by every reply that carries it.
    const ServedTracks& tracks = *results->tracks;
    // The reply goes out in pieces that join into one JSON object: for id 7, {"id":7,"value": then
    // the head, the tracks' text, the tail and a closing brace. The middle pointer shares
    // ownership of the whole tracks object while pointing at its text, so the text outlives the
    // job for as long as the reply is queued.
    session.Send({std::make_shared<const std::string>("{\"id\":" + serialization::GetJSONUTF8String(id, false) +
                                                      ",\"value\":" + results->head),
                  std::shared_ptr<const std::string>(results->tracks, &tracks.features_json),
                  std::make_shared<const std::string>(results->tail + "}")});
  } else {
    // The job is known here but has no results to give; the code is the one for an unknown job,
    // and the message tells the two apart.
    SendError(session, id, kUnknownJob, "the job has no results");
  }
}

// Checks everything in the request before it touches any state, so a request with bad parameters
// uses up neither a refusal nor a place in the job table.
void AnalysisServer::CreateJob(Session& session, const Variant& id, const Variant& params) {
  const std::string bad = FirstBadCreateJobMember(params);
  if (!bad.empty()) {
    SendBadParameters(session, id, bad);
    return;
  }
  const JobRequest request = ReadJobRequest(params);
  std::string bad_time;
  const auto times =
      CheckJobTimes(request.start_time, request.duration, request.step_time, request.field_type, bad_time);
  if (!times) {
    SendBadParameters(session, id, bad_time);
    return;
  }
  const std::string path = jobs_.TrackPathFor(request);
  // A job that names no track file, on a server given none, tracks the
  // footage its project names.
  const bool tracks_footage = path.empty() && !request.project_path.empty();
  TrackerSettings settings;
  if (tracks_footage) {
    // The tracker's members are read and checked just for footage jobs; a job served from a track
    // file is not rejected for them here.
    settings = ReadTrackerSettings(params);
    if (const std::string bad_setting = settings.Check(); !bad_setting.empty()) {
      SendBadParameters(session, id, bad_setting);
      return;
    }
  }
  if (refusals_left_ > 0) {
    // With refuse_jobs at 2, the first two well-formed requests are refused and the third goes on.
    --refusals_left_;
    SendError(session, id, kJobRefused, "job refused");
    return;
  }
  // Tested before the job is made, so a refused footage job leaves no entry behind. Jobs served
  // from a track file are not held to this cap.
  if (tracks_footage && jobs_.TrackingJobs() >= kMaxTrackingJobs) {
    SendError(session, id, kJobRefused, "job refused: too many footage jobs at once");
    return;
  }
  const auto job = jobs_.Create(request, *times);
  if (!job) {
    SendError(session, id, kJobRefused, "job refused: too many jobs");
    return;
  }
  if (tracks_footage) {
    // Has to come before the next statement, which moves the settings into the footage job.
    LogIgnoredSettingsOnce(settings);
    jobs_.Track(*job, std::make_unique<FootageJob>(FootageJob::Request{
                          request.project_path, request.field_type, *times, request.duration, request.step_time,
                          std::move(settings), kMaxFeaturesJsonBytes}));
    SendValue(session, id, boost::any(job->AsUTF8String()));
    return;
  }
  // Reached when the request names no project either. The job is still created and its id
  // returned; the reason is stored with the job as its failure.
  if (path.empty()) {
    jobs_.Loaded(*job, nullptr, "no track file to serve: the job names none and the server was given no --trk");
    SendValue(session, id, boost::any(job->AsUTF8String()));
    return;
  }
  // Answered once the tracks are in, so the job's first status is the one it
  // would have had with the tracks read at once; meanwhile other requests
  // and clients are served.
  boost::asio::post(workers_, [transport = transport_, weak = weak_from_this(), tracks = tracks_, path, job = *job,
                               client = session.weak_from_this(), id] {
    // Stays null when loading throws, and failure then says why. The exceptions are caught here
    // because one leaving a pool task would end the process.
    std::shared_ptr<const ServedTracks> served;
    std::string failure;
    try {
      served = tracks->Load(path, failure);
    } catch (const std::bad_alloc&) {
      failure = "the track file \"" + path + "\" is too large to serve: out of memory";
    } catch (const std::exception& error) {
      failure = "the track file \"" + path + "\" could not be read: " + error.what();
    }
    // The job table is updated from the I/O context and not from this worker thread, which
    // therefore needs no lock on it.
    boost::asio::post(transport->GetIOContext(), [weak, job, served = std::move(served), failure, client, id] {
      const auto self = weak.lock();
      if (!self) return;
      self->jobs_.Loaded(job, served, failure);
      // The job is completed even if the client has gone meanwhile; just the reply is dropped.
      if (const auto live_session = client.lock()) SendValue(*live_session, id, boost::any(job.AsUTF8String()));
    });
  });
}

}  // namespace zentari::server
