/*
 * Defines the class's out-of-line members; the destructor here anchors its virtual table.
 */
#include "qel/effect/RQSession.h"

namespace qel::effect {

RQSession::RQSession() = default;
RQSession::RQSession(const RQSession&) {}
RQSession& RQSession::operator=(const RQSession&) { return *this; }
RQSession::~RQSession() = default;

}  // namespace qel::effect
