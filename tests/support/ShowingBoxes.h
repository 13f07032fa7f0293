#pragma once
// The error boxes a window's showing opens, each with the number of paint
// events the window had received when it opened: a box of the showing must
// open over a drawn window.
#include <QWidget>
#include <string>
#include <vector>

#include "platform/Application.h"

namespace testsupport {

struct BoxSeen {
    std::string text;
    int paintsBefore;
};

// Shows the window with app's error box recording, and runs the message
// loop until a box has opened (or a deadline has passed).  app is left with
// no error box.
std::vector<BoxSeen> ShowAndRecordBoxes(QWidget& window, platform::Application& app);

} // namespace testsupport
