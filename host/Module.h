// A loaded effect module: its registration, captured from the registration
// entry, and the command entry it registered.
#pragma once

#include <memory>
#include <string>

#include "lumora/LF_Records.h"

namespace lumora::driver {

// The arguments of the registration callback, in order.
struct Registration {
  std::string name_key;
  std::string match_name;
  std::string category_key;
  std::string entry_point_name;
  int32_t kind = 0;
  int32_t v1 = 0, v2 = 0, v3 = 0;
  void* host = nullptr;  // passed through unchanged
  int calls = 0;         // how often the callback ran
};

class Module {
 public:
  // dlopen()s the file, runs "PluginDataEntryFunction" and dlsym()s the entry
  // it registered. Null with `error` set on failure.
  static std::unique_ptr<Module> Load(const std::string& path, std::string* error);
  // A module linked into this process: the registration entry runs as for a
  // loaded one and `entry` answers every command.
  static std::unique_ptr<Module> FromPointers(LF_PluginDataEntryFunction registration, LF_CommandEntry entry,
                                              std::string* error);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  const Registration& GetRegistration() const { return registration_; }
  LF_Err RegistrationResult() const { return registration_result_; }
  LF_CommandEntry Entry() const { return entry_; }

 private:
  Module() = default;
  bool Register(LF_PluginDataEntryFunction function, std::string* error);

  void* library_ = nullptr;
  LF_CommandEntry entry_ = nullptr;
  Registration registration_;
  LF_Err registration_result_ = 0;
};

}  // namespace lumora::driver
