/*
 * Saves the node container to one path at each run and turns a failed save into a log entry, so
 * that these exceptions do not reach the caller of Execute.
 */
#include "scheduler/CIntervalNodeDataSaver.h"

#include "nodes/CNodeContainer.h"

#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizedLogFile.h"

#include "corlibw/CKvLogger.h"

namespace {

// Runs while the base is being constructed, so the warning comes once per object. A 0 passed on
// would make NextOnGrid answer -1, and the tree would not be saved periodically.
uint32_t SaveInterval(uint32_t configured) {
    if (configured != 0) return configured;
    KVLOG(KvLogWarning, L"NodeSaveInterval 0 is not a valid interval; the node tree is saved every "
                            << CIntervalNodeDataSaver::kDefaultInterval << L" seconds.");
    return CIntervalNodeDataSaver::kDefaultInterval;
}

}  // namespace

CIntervalNodeDataSaver::CIntervalNodeDataSaver(uint32_t interval, CNodeContainer& nodes, CKvLocalizedLogFile* log,
                                               std::wstring nodeFilePath, ISchedulerClock* clock)
    : CIntervalObjectBase(SaveInterval(interval), clock), m_nodes(nodes), m_log(log), m_path(std::move(nodeFilePath)) {}

void CIntervalNodeDataSaver::Execute() {
    try {
        m_nodes.Save(m_path);
    } catch (const CKvLocalizedException& e) {
        // The display text alone, without a source position.
        CKvLogger& log = m_log ? static_cast<CKvLogger&>(*m_log) : CKvLogger::instance();
        const std::wstring text = e.GetDisplayText();
        // An exception without a display text would leave an empty log entry, so a sentence with
        // the path stands in.
        log.log(KvLogError, text.empty() ? L"The node tree could not be saved to " + m_path + L"." : text);
    } catch (const Exception& e) {
        KVLOG(KvLogError, L"The node tree could not be saved to " << m_path << L": " << e.text());
    }
}
