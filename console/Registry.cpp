#include "console/Registry.h"

#include <algorithm>
#include <limits>

#include "platform/Exception.h"

namespace kelvora {

std::string Registry::SectionName(int32_t n) { return "Zar" + std::to_string(n); }

std::optional<int64_t> Registry::HexValue(std::string_view text)
{
    int64_t v = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            break;
        if (v > (std::numeric_limits<int64_t>::max() - d) / 16)
            return std::nullopt;
        v = v * 16 + d;
    }
    if (i == 0)
        return std::nullopt;
    return v;
}

std::optional<int32_t> Registry::SectionNumber(std::string_view name)
{
    // Exactly the names SectionName gives, in any letter case: no sign, no
    // blank, no leading zero.
    if (name.size() < 4 || name.size() > 13)
        return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i)
        if ((name[i] | 0x20) != "zar"[i])
            return std::nullopt;
    const std::string_view digits = name.substr(3);
    if (digits.size() > 1 && digits.front() == '0')
        return std::nullopt;
    int64_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(n);
}

std::optional<int32_t> Registry::FindPanel(platform::IniFile& ini, int32_t count, int64_t v)
{
    // One look at the file for the whole search: a read per section would
    // check the file once per registered panel.
    std::optional<int32_t> found;
    for (const auto& [name, idText] : ini.ReadKeyOfSections(kId)) {
        const std::optional<int32_t> n = SectionNumber(name);
        if (!n || *n >= count || (found && *n > *found))
            continue;
        // A missing or unreadable id matches no panel, not even an all-zero ID.
        const std::optional<int64_t> id = HexValue(idText);
        if (id && *id == v)
            found = n;
    }
    return found;
}

platform::IniFile& Registry::Ini()
{
    if (ini_ == nullptr)
        throw platform::Exception("The settings file is not open");
    return *ini_;
}

template <typename Step> void Registry::Run(Step step)
{
    try {
        step();
    } catch (const platform::Exception& e) {
        failure_.Failed(e.what());
        throw;
    }
}

void Registry::RegistryStep(const std::string& idText)
{
    const int64_t v = HexValue(idText).value_or(0);
    if (v == unit_.CurrentDeviceId) {
        pending_ = false;
        return;
    }
    pending_ = true;
    Run([&] { ChangePanel(v, idText); });
    pending_ = false;
}

void Registry::ChangePanel(int64_t v, const std::string& idText)
{
    platform::IniFile& ini = Ini();

    // Read afresh at every change of panel, so edits made meanwhile count.
    // A negative count is no count of sections: it counts as none.
    const int32_t count = std::max(ini.ReadInteger(kGeneral, kPocetZar, 0), 0);

    // The search runs over Zar0 .. Zar<count - 1> in order, but a section the
    // file does not hold cannot match: only those it holds are looked at, so a
    // damaged count of billions costs no more than the file's own sections.
    if (const std::optional<int32_t> n = FindPanel(ini, count, v)) {
        unit_.DeviceCount = count;
        unit_.CurrentDeviceId = v;
        unit_.HasCurrentDevice = true;
        // A stored position the ring cannot have restarts the download at 0.
        const int index = ini.ReadInteger(SectionName(*n), kIndex, 0);
        unit_.EventIndex = index >= 0 && index <= 0xFFFF ? static_cast<uint16_t>(index) : 0;
        unit_.CurrentDeviceNo = *n;
        return;
    }

    if (count == std::numeric_limits<int32_t>::max())
        throw platform::Exception("Too many registered panels");
    const std::string section = SectionName(count);
    // One replacement for the three keys: a count with no section behind it
    // can never be left, and the file is synced once, not three times.
    ini.WriteStrings({{kGeneral, kPocetZar, std::to_string(count + 1)},
                      {section, kIndex, "0"},
                      {section, kId, idText}});
    ini.UpdateFile();
    failure_.Worked();
    // Current only now that its section is on disk: the positions stored
    // from here on go where an id says whose they are.
    unit_.CurrentDeviceId = v;
    unit_.HasCurrentDevice = true;
    unit_.EventIndex = 0;
    unit_.DeviceCount = count + 1;
    unit_.CurrentDeviceNo = count;
}

void Registry::StoreEventIndex()
{
    if (!unit_.HasCurrentDevice)
        return;
    Run([&] {
        platform::IniFile& ini = Ini();
        ini.WriteInteger(SectionName(unit_.CurrentDeviceNo), kIndex, unit_.EventIndex);
        ini.UpdateFile();
        failure_.Worked();
    });
}

} // namespace kelvora
