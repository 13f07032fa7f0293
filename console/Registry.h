#pragma once
// The panel registry in the settings file: one section Zar<n> per panel the
// console has met, holding the panel's master ID (key id) and the position
// up to which its event ring has been read (key index); General/PocetZar
// counts the sections.  A change of panel looks the new ID up and restores
// its read position, or appends the panel with position 0.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/prik_232.h"
#include "platform/IniFile.h"

namespace kelvora {

class Registry {
public:
    static constexpr const char* kGeneral = "General";
    static constexpr const char* kPocetZar = "PocetZar";
    static constexpr const char* kId = "id";
    static constexpr const char* kIndex = "index";

    // The current panel, DeviceCount and EventIndex live in the link's unit state.
    explicit Registry(CommandLink& unit) : unit_(unit) {}

    // The settings object, while it exists (from the window's showing to its
    // close); nullptr when it is gone.
    void SetIniFile(platform::IniFile* ini) { ini_ = ini; }

    // The step of every status reply, with its master ID text: nothing when
    // the ID is the current panel's; otherwise the panel's section is looked
    // up in order Zar0, Zar1, ... and its read position restored, or the
    // panel is appended.  Raises when the settings file cannot be written.
    void RegistryStep(const std::string& idText);

    // Writes EventIndex as key index of the current panel's section and
    // flushes.  Before any panel has been current there is no section of its
    // own, and nothing is written.
    void StoreEventIndex();

    // "Zar" followed by n in decimal.
    static std::string SectionName(int32_t n);
    // n for a section name that SectionName(n) gives (letter case aside).
    static std::optional<int32_t> SectionNumber(std::string_view name);

    // The value of the text's leading hexadecimal digits (either case); none
    // when it does not begin with one, or when the value exceeds 63 bits (a
    // text no panel ID can match).
    static std::optional<int64_t> HexValue(std::string_view text);

private:
    platform::IniFile& Ini();
    // The lowest number below count of a panel section the file holds whose
    // id has the value v.
    static std::optional<int32_t> FindPanel(platform::IniFile& ini, int32_t count, int64_t v);

    CommandLink& unit_;
    platform::IniFile* ini_ = nullptr;
};

} // namespace kelvora
