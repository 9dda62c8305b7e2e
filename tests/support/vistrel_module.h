// The tracker effect's module made from its entries compiled into the
// program, for tests and benchmarks that drive it in-process.
#pragma once

#include <memory>

#include "host/Module.h"

namespace vistrel::support {

std::unique_ptr<lumora::driver::Module> InProcessVistrelModule();

}  // namespace vistrel::support
