#include "repository/ConfTemplateParser.h"

#include "repository/RepositoryErrors.h"

#include "corlibw/StringUtils.h"

namespace {

const std::wstring kHostName = L"[_a-zA-Z][_a-zA-Z0-9\\-]*([\\.][_a-zA-Z0-9\\-]+)*";
const std::wstring kIpv4 = L"[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}";
const std::wstring kHost = L"(" + kHostName + L"|" + kIpv4 + L")";

struct TypeLetter {
    wchar_t letter;
    int32_t type;
    std::wstring validation;
};

const TypeLetter kTypes[] = {
    {L'S', 0, L""},
    {L'N', 1, L""},
    {L'L', 2, L""},
    {L'E', 3, L"^[_a-zA-Z0-9\\-\\.]+@" + kHost + L"$"},
    {L'H', 4, L"^" + kHost + L"$"},
    {L'B', 6, L""},
    {L'M', 7, L""},
    {L'I', 8, L"^" + kIpv4 + L"$"},
    {L'U', 9, L"^[Hh][Tt][Tt][Pp][Ss]?://" + kHost + L"(:[0-9]+)?$"},
    {L'P', 10, L""},
    {L'G', 13, L""},
    {L'C', 14, L""},
};

uint32_t WholeNumber(const std::wstring& text) {
    const std::wstring trimmed = get_trim(text);
    if (trimmed.empty()) return 0;
    size_t i = 0;
    bool negative = false;
    if (trimmed[0] == L'-' || trimmed[0] == L'+') {
        negative = trimmed[0] == L'-';
        i = 1;
    }
    if (i == trimmed.size()) return 0;
    uint64_t value = 0;
    for (; i < trimmed.size(); ++i) {
        if (trimmed[i] < L'0' || trimmed[i] > L'9') return 0;
        value = value * 10 + static_cast<uint64_t>(trimmed[i] - L'0');
        if (value > 0xFFFFFFFFull) return 0;
    }
    return negative ? static_cast<uint32_t>(-static_cast<int64_t>(value)) : static_cast<uint32_t>(value);
}

}  // namespace

ConfTemplateParser::ConfTemplateParser(ConfigurationRecord& target, bool commands, bool profilesOff)
    : m_target(target), m_commands(commands), m_profilesOff(profilesOff) {
    m_target.flags = kConfigurationNotAvailable;
}

void ConfTemplateParser::onBranch(int depth, const std::wstring& elementName) {
    const std::wstring name = getLower(elementName);
    if (depth == 1 && (name == L"config" || name == L"setup" || name == L"modify" || name == L"commands")) {
        m_partName = name;
        m_position = Position::Part;
        return;
    }
    if (depth == 2 && m_position != Position::None && name == (m_commands ? L"command" : L"section")) {
        if (!Skipping()) {
            ConfigurationSectionRecord section;
            section.profileLabel = m_profileLabel;
            m_target.sections.push_back(section);
        }
        m_position = Position::Section;
        return;
    }
    if (depth == 3 && !m_commands && name == L"subsection" &&
        (m_position == Position::Section || m_position == Position::Parameter)) {
        m_position = Position::Subsection;
        return;
    }
    ThrowRepositoryError(7259, m_path, std::to_wstring(depth), elementName);
}

void ConfTemplateParser::onElement(int depth, const std::wstring& elementName) {
    const std::wstring name = getLower(elementName);
    if (depth == 1 && (name == L"setup" || name == L"modify")) {
        m_partName = name;
        m_position = Position::Part;
        m_target.flags = kConfigurationEmpty;
        return;
    }
    if (depth == 2 && m_commands && name == L"command" && m_position != Position::None) {
        if (!Skipping()) m_target.sections.push_back(ConfigurationSectionRecord());
        m_position = Position::Section;
        return;
    }
    if (depth >= 1 && depth <= 4 && name == L"parameter" && m_position != Position::None) {
        if (Skipping()) {
            m_position = Position::Parameter;
            return;
        }
        if (m_target.sections.empty() || m_position == Position::Part)
            ThrowRepositoryError(7259, m_path, std::to_wstring(depth), elementName);
        ConfigurationParameterRecord parameter;
        parameter.subsection = m_subsectionLabel;
        m_target.sections.back().parameters.push_back(parameter);
        m_position = Position::Parameter;
        return;
    }
    ThrowRepositoryError(7260, m_path, elementName);
}

void ConfTemplateParser::onAttribute(int, const std::wstring& attributeName, const std::wstring& value) {
    const std::wstring name = getLower(attributeName);
    switch (m_position) {
    case Position::Part: PartAttribute(name, value); break;
    case Position::Section:
    case Position::Subsection:
        if (Skipping()) return;
        SectionAttribute(name, value);
        break;
    case Position::Parameter:
        if (Skipping()) return;
        ParameterAttribute(name, value);
        break;
    case Position::None: return;
    }
    m_target.flags = kConfigurationAvailable;
}

void ConfTemplateParser::PartAttribute(const std::wstring& name, const std::wstring& value) {
    if (m_partName != L"config") return;  // ignored, but the part counts as given
    if (name == L"profilename")
        m_profileName = getLower(value);
    else if (name == L"profilelabel")
        m_profileLabel = value;
    else
        ThrowRepositoryError(7257, m_path, m_partName, name);
}

void ConfTemplateParser::SectionAttribute(const std::wstring& name, const std::wstring& value) {
    if (m_position == Position::Subsection) {
        if (name != L"label") ThrowRepositoryError(7257, m_path, m_target.sections.back().name, name);
        m_subsectionLabel = value;
        return;
    }
    ConfigurationSectionRecord& section = m_target.sections.back();
    if (name == L"name")
        section.name = (m_profileName.empty() ? L"" : L"[" + m_profileName + L"].") + getLower(value);
    else if (name == L"label")
        section.label = value;
    else
        ThrowRepositoryError(7257, m_path, section.name, name);
}

void ConfTemplateParser::ParameterAttribute(const std::wstring& name, const std::wstring& value) {
    ConfigurationParameterRecord& parameter = m_target.sections.back().parameters.back();
    if (name == L"name") {
        parameter.name = getLower(value);
    } else if (name == L"value") {
        parameter.value = value;
    } else if (name == L"label") {
        parameter.label = value;
    } else if (name == L"help") {
        parameter.help = value;
    } else if (name == L"errmsg") {
        parameter.err = value;
    } else if (name == L"listelements") {
        parameter.listelements = value;
    } else if (name == L"validation") {
        parameter.validation = value;
    } else if (name == L"flags") {
        parameter.flags = (value == L"ro" || value == L"RO") ? 0 : 1;
    } else if (name == L"type") {
        const std::wstring letter = getUpper(value);
        const TypeLetter* found = nullptr;
        for (const TypeLetter& type : kTypes)
            if (letter.size() == 1 && letter[0] == type.letter) found = &type;
        if (!found) ThrowRepositoryError(7261, m_path, parameter.name, name);
        parameter.type = found->type;
        if (parameter.validation.empty()) parameter.validation = found->validation;
    } else if (name == L"min") {
        parameter.minVal = WholeNumber(value);
    } else if (name == L"max") {
        parameter.maxVal = WholeNumber(value);
    } else {
        ThrowRepositoryError(7258, m_path, parameter.name, name);
    }
}

void ConfTemplateParser::onEndBranch(int depth, const std::wstring&) {
    if (depth == 1) {
        m_partName.clear();
        m_profileName.clear();
        m_profileLabel.clear();
        m_position = Position::None;
    } else if (depth == 2) {
        if (!Skipping() && !m_target.sections.empty()) {
            const ConfigurationSectionRecord& section = m_target.sections.back();
            if (section.name.empty() || section.label.empty()) ThrowRepositoryError(7262, m_path, section.name);
        }
        m_position = Position::Part;
    } else if (depth == 3) {
        m_subsectionLabel.clear();
        m_position = Position::Section;
    }
}
