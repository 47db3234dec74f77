#pragma once
// Saves the node tree every NodeSaveInterval seconds ("talvos.ini",
// [Nodes]); the tree writes its file only when it changed since the last
// save. A failed save is logged at error level; the next one comes an
// interval later.

#include "scheduler/CIntervalObjectBase.h"

#include <string>

class CKvLocalizedLogFile;
class CNodeContainer;

class CIntervalNodeDataSaver : public CIntervalObjectBase {
public:
    static constexpr uint32_t kDefaultInterval = 1800;

    // interval 0 reads as kDefaultInterval (with a warning); log may be null.
    CIntervalNodeDataSaver(uint32_t interval, CNodeContainer& nodes, CKvLocalizedLogFile* log,
                           std::wstring nodeFilePath, ISchedulerClock* clock = nullptr);

    void Execute() override;

private:
    CNodeContainer& m_nodes;
    CKvLocalizedLogFile* m_log;
    std::wstring m_path;
};
