/*
 * Makes hosted controls from registered factories and keeps a package record in step with its
 * control. LoadControl sends four texts through the driver, and ReadControl fetches them back into
 * the edited copy. The reference copy stays as it was, and the saved state after a change event
 * comes from comparing the two template files. Control events reach the helper through Advise and
 * go on to one current node, which all helpers share.
 */
#include "SoftwareControlHost.h"

#include "ConsoleMessages.h"
#include "SoftwareMessageIds.h"
#include "corlibw/CKvLogger.h"
#include "corlibw/StringConv.h"

#include "mmc/MmcTypes.h"

#include <filesystem>
#include <map>

namespace {

std::map<std::wstring, HostedControlFactory>& Factories() {
    static std::map<std::wstring, HostedControlFactory> factories;
    return factories;
}

// One pointer for the whole process, not owned. It must be reset before its node is destroyed,
// since a later control event would call through it.
ISoftwareConfigTarget*& CurrentNode() {
    static ISoftwareConfigTarget* node = nullptr;
    return node;
}

// A text as the control's buffer holds it: at most its size less the end.
std::wstring Buffered(const std::wstring& text) {
    // The limit counts UTF-8 bytes, not characters: up to 259 bytes pass unchanged.
    const std::string bytes = WideToUtf8(text);
    if (bytes.size() < CKvSoftwareConfigDriver::kBufferSize) return text;
    std::string cut = bytes.substr(0, CKvSoftwareConfigDriver::kBufferSize - 1);
    // No cut inside a character.
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    // Drops a lead byte left without its followers. With 258 plain letters and a two-byte
    // character, the cut at 259 bytes ends in that lead byte, and 258 letters remain.
    if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0x80)) cut.pop_back();
    return Utf8ToWide(cut);
}

}  // namespace

void RegisterHostedControl(const std::wstring& classId, HostedControlFactory factory) {
    if (factory)
        Factories()[classId] = std::move(factory);
    else
        Factories().erase(classId);
}

bool HasHostedControl(const std::wstring& classId) { return Factories().count(classId) != 0; }

std::unique_ptr<COcxHelperBase> CreateHostedControl(const std::wstring& classId) {
    const auto found = Factories().find(classId);
    if (found == Factories().end()) return nullptr;
    return found->second();
}

// Only the low byte counts: "1" is true, "0" and "256" are false. A text that is no number makes
// stoul throw, which is answered as false too.
bool CKvSoftwareConfigDriver::Answer(bool called, const std::wstring& result) const {
    if (!called) return false;
    try {
        return (std::stoul(result) & 0xFF) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool CKvSoftwareConfigDriver::SetSaved(bool saved) {
    if (!m_control) return false;
    std::wstring result;
    return Answer(m_control->Invoke(kSetSaved, {saved ? L"1" : L"0"}, result), result);
}

bool CKvSoftwareConfigDriver::SetSoftwareConfig(const std::array<std::wstring, 4>& texts) {
    if (!m_control) return false;
    std::wstring result;
    return Answer(m_control->Invoke(kSetSoftwareConfig, {texts.begin(), texts.end()}, result), result);
}

// On failure the caller's texts stay untouched. If fewer than four buffers come back, the missing
// places become empty.
bool CKvSoftwareConfigDriver::GetSoftwareConfig(std::array<std::wstring, 4>& texts) {
    if (!m_control) return false;
    std::vector<std::wstring> buffers(4);
    std::wstring result;
    if (!Answer(m_control->InvokeByRef(kGetSoftwareConfig, buffers, result), result)) return false;
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = i < buffers.size() ? Buffered(buffers[i]) : std::wstring();
    return true;
}

CKvSoftwareConfigHelper::CKvSoftwareConfigHelper(const console::CSoftwarePackageInfo& record)
    : m_edited(record), m_reference(record) {}

CKvSoftwareConfigHelper::~CKvSoftwareConfigHelper() { ReleaseControl(); }

// Events are disconnected first, and the driver goes before the control because it holds a bare
// pointer to it.
void CKvSoftwareConfigHelper::ReleaseControl() {
    if (m_control) m_control->Unadvise();
    m_driver.reset();
    m_control.reset();
}

// The old control is released even when no new one can be made, so HasControl is false after a
// failure. Events are connected last, when the driver that their handling needs exists.
bool CKvSoftwareConfigHelper::CreateControl(const std::wstring& classId) {
    ReleaseControl();
    m_control = CreateHostedControl(classId);
    if (!m_control) {
        KVLOG(KvLogDebug, L"No control can be made for " << classId);
        return false;
    }
    m_driver = std::make_unique<CKvSoftwareConfigDriver>(m_control.get());
    m_control->Advise(this);
    return true;
}

void CKvSoftwareConfigHelper::SetRecords(const console::CSoftwarePackageInfo& record) {
    m_edited = record;
    m_reference = record;
}

bool CKvSoftwareConfigHelper::TemplateFileExists() const {
    if (m_edited.templateFile.empty()) return false;
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(WideToUtf8(m_edited.templateFile)), ec);
}

// The flag is kept even without a control; with one, the control is told as well and its answer is
// not used.
void CKvSoftwareConfigHelper::SetSavedState(bool saved) {
    m_saved = saved;
    if (m_driver) m_driver->SetSaved(saved);
}

// Making both template files equal turns IsChanged false, which agrees with the saved state set
// here.
void CKvSoftwareConfigHelper::RestoreTemplateFile() {
    m_edited.templateFile = m_reference.templateFile;
    SetSavedState(true);
}

long CKvSoftwareConfigHelper::LoadControl() {
    if (!m_driver) return E_FAIL;
    m_saved = true;
    m_driver->SetSaved(true);
    // Name, version, setup file (or the no-setup text) and template file:
    // the control hands the same four texts back in the same places.
    const std::wstring setup = m_edited.installer.empty() ? FormatText(MSG_SOFTWARE_NO_SETUP) : m_edited.installer;
    const std::array<std::wstring, 4> texts = {m_edited.name, m_edited.version, setup, m_edited.templateFile};
    return m_driver->SetSoftwareConfig(texts) ? S_OK : E_FAIL;
}

bool CKvSoftwareConfigHelper::ReadControl(std::wstring& text) {
    if (!m_driver) return false;
    std::array<std::wstring, 4> texts;
    if (!m_driver->GetSoftwareConfig(texts)) return false;
    // The second place is the one LoadControl filled with the version. It goes to the caller only;
    // the record keeps its own version.
    text = texts[1];
    // A configured package counts as one with a setup of its own.
    m_edited.maxCount = 123;
    m_edited.withInstaller = true;
    m_edited.templateFile = texts[3];
    return true;
}

void CKvSoftwareConfigHelper::SetCurrentSoftwareNode(ISoftwareConfigTarget* node) { CurrentNode() = node; }

ISoftwareConfigTarget* CKvSoftwareConfigHelper::GetCurrentSoftwareNode() { return CurrentNode(); }

bool CKvSoftwareConfigHelper::HandleControlEvent(int32_t event) {
    switch (event) {
    case 1:
        if (ISoftwareConfigTarget* node = CurrentNode()) node->TakeOverControlConfig();
        return true;
    case 2:
        // If the reference names a.cfg and the control returns b.cfg, IsChanged is true and the
        // state becomes unsaved; going back to a.cfg makes it saved again. Without a current node
        // the event counts as handled but nothing is read.
        if (CurrentNode()) {
            std::wstring text;
            ReadControl(text);
            SetSavedState(!IsChanged());
        }
        return true;
    default: return false;
    }
}
