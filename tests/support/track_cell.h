#pragma once

#include "server/TrkCodec.h"

namespace vistrel::support {

// The feature table as a TRK file holds it, in the shared codec's types.
using TrackCell = zentari::trk::Cell;
using TrackTable = zentari::trk::Table;

}  // namespace vistrel::support
