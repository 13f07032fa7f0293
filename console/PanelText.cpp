/*
 * Returns a copy in which each byte below 0x20 becomes kControlSubstitute, so the length is
 * unchanged.
 */
#include "console/PanelText.h"

namespace kelvora {

std::string VisiblePanelText(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = kControlSubstitute;
    return text;
}

} // namespace kelvora
