/*
 * Turns a shared library, or a pair of functions linked into the process, into a module ready for
 * commands. Register runs the registration entry, whose callback fills registration_ through
 * g_registering; only after that does Load know the name of the command entry to look up. When a
 * step fails the result is null, and destroying the half-built module closes a library that was
 * already opened.
 */
#include "host/Module.h"

#include <dlfcn.h>

#include "lumora/LF_Constants.h"

namespace lumora::driver {
namespace {

// The registration callback has no user argument; the module being
// registered is kept here for the duration of the call.
thread_local Registration* g_registering = nullptr;

// Copies the strings into the record, taking null as empty. Without a Register call running on
// this thread there is no record to fill, and the call is refused.
LF_Err CaptureRegistration(void* host, const char* name_key, const char* match_name, const char* category_key,
                           const char* entry_point_name, int32_t kind, int32_t v1, int32_t v2, int32_t v3) {
  if (g_registering == nullptr) return LF_Err_BAD_PARAMETER;
  Registration& r = *g_registering;
  r.host = host;
  r.name_key = name_key ? name_key : "";
  r.match_name = match_name ? match_name : "";
  r.category_key = category_key ? category_key : "";
  r.entry_point_name = entry_point_name ? entry_point_name : "";
  r.kind = kind;
  r.v1 = v1;
  r.v2 = v2;
  r.v3 = v3;
  ++r.calls;
  return LF_Err_NONE;
}

}  // namespace

bool Module::Register(LF_PluginDataEntryFunction function, std::string* error) {
  static int host_token = 0;
  g_registering = &registration_;
  registration_result_ = function(&host_token, &CaptureRegistration, nullptr, nullptr);
  g_registering = nullptr;
  // With no callback there is no entry name, and with several the record holds the last one's
  // values, so exactly one is accepted. The entry's own result is not judged here but kept for
  // RegistrationResult.
  if (registration_.calls != 1) {
    if (error) *error = "the registration entry called back " + std::to_string(registration_.calls) + " times";
    return false;
  }
  return true;
}

std::unique_ptr<Module> Module::Load(const std::string& path, std::string* error) {
  std::unique_ptr<Module> module(new Module);
  // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
  // keeps the module's symbols from resolving those of libraries loaded later.
  module->library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module->library_ == nullptr) {
    if (error) *error = dlerror();
    return nullptr;
  }
  auto registration = reinterpret_cast<LF_PluginDataEntryFunction>(dlsym(module->library_, "PluginDataEntryFunction"));
  if (registration == nullptr) {
    if (error) *error = "no PluginDataEntryFunction in " + path;
    return nullptr;
  }
  if (!module->Register(registration, error)) return nullptr;
  module->entry_ =
      reinterpret_cast<LF_CommandEntry>(dlsym(module->library_, module->registration_.entry_point_name.c_str()));
  if (module->entry_ == nullptr) {
    if (error) *error = "no entry \"" + module->registration_.entry_point_name + "\" in " + path;
    return nullptr;
  }
  return module;
}

std::unique_ptr<Module> Module::FromPointers(LF_PluginDataEntryFunction registration, LF_CommandEntry entry,
                                             std::string* error) {
  std::unique_ptr<Module> module(new Module);
  if (registration == nullptr || entry == nullptr) {
    if (error) *error = "null registration or entry";
    return nullptr;
  }
  if (!module->Register(registration, error)) return nullptr;
  module->entry_ = entry;
  return module;
}

Module::~Module() {
  // Null for a module made by FromPointers. A pointer got from Entry() must not be called once its
  // library is closed.
  if (library_) dlclose(library_);
}

}  // namespace lumora::driver
