#pragma once
// Shows a window and runs the message loop until its showing handler has
// run.  The showing runs from the message loop after the window's first
// paint, so what it starts (the poll timer, the UDP link and its worker)
// exists only once this has returned true; false when deadlineMs passed
// first.
#include "shared/ServisForm.h"
#include "tests/platform/QtTestApp.h"

namespace testsupport {

inline bool ShowAndAwaitShowing(common::ServisForm& form, int deadlineMs = 5000)
{
    form.show();
    return qttest::RunUntil([&] { return form.ShowingDone(); }, deadlineMs);
}

} // namespace testsupport
