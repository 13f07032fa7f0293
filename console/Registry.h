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

#include "console/UntoldFailure.h"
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
    // panel is appended.  An appended panel becomes current only once its
    // section is on disk: when the settings file cannot be written this
    // raises and leaves the current panel as it was, and the next status
    // reply tries again.
    void RegistryStep(const std::string& idText);
    // Whether the last status reply named a panel the step could not make
    // current: no record may be asked for until it has.
    bool RegistrationPending() const { return pending_; }

    // Writes EventIndex as key index of the current panel's section and
    // flushes.  Before any panel has been current there is no section of its
    // own, and nothing is written.  Raises when the file cannot be written.
    void StoreEventIndex();

    // A failure of the two steps the user has not been told of, as a line
    // for the memo ("Unable to write to <path>: <reason>"); "" when there is
    // none.  Told once until a write works again.
    std::string TakeFailure() { return failure_.Take(); }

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
    // The panel of ID v (text idText) made current, found or appended.
    void ChangePanel(int64_t v, const std::string& idText);
    // Runs a step: its failure is kept to be told, and raised.
    template <typename Step> void Run(Step step);

    CommandLink& unit_;
    platform::IniFile* ini_ = nullptr;
    bool pending_ = false;
    UntoldFailure failure_;
};

} // namespace kelvora
