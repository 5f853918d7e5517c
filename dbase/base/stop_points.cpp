// The hook of the named stop points (see stop_points.h).
#include "dbase/base/stop_points.h"

namespace xbstop_detail {
TxbStopHook hook = nullptr;
}  // namespace xbstop_detail

void SetStopHook(TxbStopHook hook) { xbstop_detail::hook = hook; }
