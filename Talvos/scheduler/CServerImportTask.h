#pragma once
// Imports computers into the tree from the directory service (ImportType
// 0) or the network (2). The three import settings are kept as the
// command's parameters "ImportType", "ImportAdsSetting" and
// "ImportNetworkSetting", so the task file stores them.

#include "scheduler/CServerTaskBase.h"

class CServerImportTask : public CServerTaskBase {
public:
    // A record whose command has parameters keeps them; otherwise they
    // become the given settings.
    CServerImportTask(const ServerTaskData& record, const ImportTaskParameters& parameters,
                      const CServerTaskEnvironment& environment);

    ImportTaskParameters GetParameters() const;
    // The settings as the command's parameters hold them.
    static ImportTaskParameters ReadParameters(const CommandRecord& command);
    static ServerTaskData WithParameters(const ServerTaskData& record, const ImportTaskParameters& parameters);

protected:
    bool Work(const ServerTaskData& record) override;
    void OnFailure(const ServerTaskData& record, const Exception& e) override;
};
