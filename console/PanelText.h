#pragma once
// Texts that come from the panel, as they are written into a report line or
// a memo line: every control character (below 0x20: CR, LF, TAB, ...) is
// replaced by '?', one for one, so a panel text can neither start a line of
// its own (a forged report line) nor hide characters; all other bytes,
// 8-bit letters included, stay as they are.
#include <string>

namespace kelvora {

constexpr char kControlSubstitute = '?';

std::string VisiblePanelText(std::string text);

} // namespace kelvora
