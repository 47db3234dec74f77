/*
 * Keeps one process-wide catalogue of texts and routes loading, formatting and translation through
 * it. A load parses the file into a table of its own and only then refills the catalogue, so the
 * accessors and FormatText work on whatever the last successful load left there. TranslateText
 * builds on the same catalogue and falls back to the text inside the quotes.
 */
#include "ConsoleMessages.h"

#include "ConsoleMessageIds.h"
#include "KvCommon/CKvMessageParam.h"
#include "corlibw/CKvMsgTable.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <mutex>

namespace {

// Built on the first call, so no initialisation order between source files matters. GetKvMessage
// and GetKvLocalizer hand out this same object under two types.
CKvLocalizer& Catalogue() {
    static CKvLocalizer localizer;
    return localizer;
}

std::mutex& CatalogueMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

bool LoadConsoleMessages(const std::wstring& path, std::wstring& error) {
    CKvMsgTable table;
    try {
        // Parsing comes before the lock and the Clear: when Load throws, the texts loaded earlier
        // stay in use.
        table.Load(path);
    } catch (const Exception& e) {
        error = Utf8ToWide(e.what());
        return false;
    }
    // Keeps two loads from mixing their Clear and AddMessage steps.
    std::lock_guard<std::mutex> lock(CatalogueMutex());
    CKvLocalizer& localizer = Catalogue();
    // Without this, ids that the new file lacks would keep their text from the earlier one.
    localizer.Clear();
    for (uint32_t id : table.GetIds()) {
        std::wstring text;
        if (table.Find(id, text)) localizer.AddMessage(id, text);
    }
    return true;
}

CKvMessage& GetKvMessage() { return Catalogue(); }
CKvLocalizer& GetKvLocalizer() { return Catalogue(); }

std::wstring FormatText(uint32_t id) { return Catalogue().FormatText(id); }

// The localizer takes its parameters as separate arguments, so the size of the vector picks the
// call. The default branch serves four and more: with six entries, p[0] to p[3] are passed and the
// last two have no effect.
std::wstring FormatText(uint32_t id, const std::vector<std::wstring>& p) {
    switch (p.size()) {
    case 0: return Catalogue().FormatText(id);
    case 1: return Catalogue().FormatText(id, CKvMessageParam(p[0]));
    case 2: return Catalogue().FormatText(id, CKvMessageParam(p[0]), CKvMessageParam(p[1]));
    case 3: return Catalogue().FormatText(id, CKvMessageParam(p[0]), CKvMessageParam(p[1]), CKvMessageParam(p[2]));
    default:
        return Catalogue().FormatText(id, CKvMessageParam(p[0]), CKvMessageParam(p[1]), CKvMessageParam(p[2]),
                                      CKvMessageParam(p[3]));
    }
}

std::wstring TranslateText(const std::wstring& text) {
    std::wstring rendered;
    if (Catalogue().ParsePortable(text, rendered)) return rendered;
    // A portable text whose id the catalogue lacks: its quoted text.
    if (text.size() > 1 && text.front() == L'"') {
        // The closing quote is searched together with the ;[ after it, so a quote inside the text
        // does not end it. For "Busy";[12] the match is at 5 and substr(1, 4) gives Busy; without
        // a match the text is returned whole.
        const size_t end = text.find(L"\";[");
        if (end != std::wstring::npos) return text.substr(1, end - 1);
    }
    return text;
}

// An id left out of this list is not covered by a check that walks it, so a new id has to be
// entered here too.
const std::vector<uint32_t>& ConsoleMessageIds() {
    static const std::vector<uint32_t> ids = {
        MSG_ERROR_CAPTION,
        MSG_QUESTION_CAPTION,
        MSG_SERVER_ERROR_CAPTION,
        MSG_LOGIN_NO_SERVER,
        MSG_LOGIN_NO_NAME,
        MSG_LOGIN_NO_PASSWORD,
        MSG_CHOOSE_COMPUTER,
        MSG_NO_CONNECTION_FOR_REPOSITORY,
        MSG_FAULT_WITHOUT_TEXT,
        MSG_FAULT_WITHOUT_RECORD,
        MSG_ROOT_NAME,
        MSG_SERVER_SETTINGS_NODE,
        MSG_EVENTS_NODE,
        MSG_NETWORK_NODE,
        MSG_REPOSITORY_NODE,
        MSG_REPORTS_NODE,
        MSG_USER_MANAGEMENT_NODE,
        MSG_SERVER_UNREACHABLE,
        MSG_BAD_PORT,
        MSG_TLS_REFUSED,
        MSG_LINE_BREAK_IN_NAME,
        MSG_CLEAR_TEXT_CONNECTION,
        MSG_LOGIN_REFUSED_30020,
        MSG_LOGIN_REFUSED_30021,
        MSG_SERVER_REFUSED,
        MSG_BAD_REPLY,
        MSG_ASYNC_DROPPED,
        MSG_CONNECT_COMMAND,
        MSG_CONNECT_STATUS,
        MSG_SETTINGS_COMMAND,
        MSG_SETTINGS_STATUS,
        MSG_LOGIN_TITLE,
        MSG_LOGIN_THIS_COMPUTER,
        MSG_LOGIN_NAMED_SERVER,
        MSG_LOGIN_NAME_LABEL,
        MSG_LOGIN_PASSWORD_LABEL,
        MSG_NAME_COLUMN,
        MSG_COLUMN_NAME,
        MSG_COLUMN_OS,
        MSG_COLUMN_OUT_OF_RANGE,
        MSG_NOT_KNOWN,
        MSG_STATE_UNKNOWN,
        MSG_COLUMN_STATUS,
        MSG_STATE_20000,
        MSG_STATE_20001,
        MSG_STATE_20002,
        MSG_STATE_20003,
        MSG_STATE_20005,
        MSG_STATE_20006,
        MSG_STATE_20007,
        MSG_PRODUCT_STATE_1,
        MSG_PRODUCT_STATE_2,
        MSG_PRODUCT_STATE_4,
        MSG_COLUMN_HOST_NAME,
        MSG_UNKNOWN_PRODUCT,
        MSG_COLUMN_CONFIGURATION,
        MSG_COLUMN_LAST_REGISTER,
        MSG_STATE_20008,
        MSG_COLUMN_GROUP,
        MSG_COLUMN_FILTER_TYPE,
        MSG_COLUMN_PRODUCTS,
        MSG_INFO_NODE,
        MSG_INFO_PAGE,
        MSG_AUTO_UPDATE_EXPLANATION,
        MSG_AUTO_UPDATE_INHERIT,
        MSG_AUTO_UPDATE_NO_MIRROR_KNOWN,
        MSG_AUTO_UPDATE_TEST_MODE,
        MSG_AUTO_UPDATE_NO_MIRROR,
        MSG_GROUP_INFORMATION_TITLE,
        MSG_GROUP_PRODUCT_COLUMN,
        MSG_GROUP_PRODUCT_COUNT_COLUMN,
        MSG_GROUP_COMPUTER_COUNT,
        MSG_GROUP_ONLINE_COUNT,
        MSG_FILE_NOT_WRITTEN,
        MSG_FILE_NOT_READ,
    };
    return ids;
}
