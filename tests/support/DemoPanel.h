#pragma once
// The fake panel's demo, for trying the console by hand: a master with two
// slaves, every shown page with values, and three events in the ring.
#include <vector>

#include "tests/support/PanelFrames.h"

namespace testsupport {

PanelModel DemoModel();
std::vector<PanelEvent> DemoEvents();

} // namespace testsupport
