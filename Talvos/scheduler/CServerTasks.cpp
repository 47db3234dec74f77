#include "scheduler/CServerTasks.h"

#include "scheduler/CScheduler.h"
#include "scheduler/CServerImportTask.h"
#include "scheduler/CServerSoftwarePackageUpdateTask.h"
#include "scheduler/CServerSoftwareReposUpdateTask.h"
#include "scheduler/CServerTask.h"
#include "scheduler/CServerTaskPersistence.h"
#include "scheduler/CServerUpdateTask.h"

#include "nodes/CNodeContainer.h"
#include "nodes/NodeTreeMessages.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/TimeUtils.h"

#include <cstdio>
#include <set>

namespace {

constexpr uint32_t kTaskNotFoundOnModify = 7080;
constexpr uint32_t kTaskNotFoundOnDelete = 7659;
constexpr uint32_t kNoTaskId = 0xFFFFFFFFu;

}  // namespace

CServerTasks::CServerTasks(const CServerTaskEnvironment& environment, std::wstring path)
    : m_environment(environment), m_path(std::move(path)) {}

CServerTasks::~CServerTasks() {
    TaskMap tasks;
    {
        CKvCriticalSection hold(&m_lock);
        tasks.swap(m_tasks);
    }
    for (auto& [nodeId, task] : tasks) Unschedule(task);
}

void CServerTasks::Unschedule(CServerTaskScheduledObject* task) {
    // The scheduler stops and deletes what it holds; what it no longer holds
    // is the table's.
    if (!m_environment.scheduler || !m_environment.scheduler->RemoveObject(task)) {
        task->Stop(-1);
        delete task;
    }
}

uint32_t CServerTasks::GetNextTaskId() {
    CKvCriticalSection hold(&m_lock);
    return m_nextTaskId >= kNoTaskId ? kNoTaskId : static_cast<uint32_t>(m_nextTaskId);
}

uint32_t CServerTasks::DrawTaskId() {
    if (m_nextTaskId >= kNoTaskId) throw Exception(L"No task id is left: the highest id 4294967294 is taken.", -1);
    return static_cast<uint32_t>(m_nextTaskId++);
}

CServerTaskScheduledObject* CServerTasks::MakeTask(uint32_t type, uint32_t nodeId, const ServerTaskData& record,
                                                   const ImportTaskParameters* importParameters) {
    switch (type) {
    case kServerTaskOnNodes: return new CServerTask(nodeId, record, m_environment);
    case kServerTaskCheckUpdate: return new CServerUpdateTask(record, m_environment);
    case kServerTaskRepositoryUpdate: return new CServerSoftwareReposUpdateTask(record, m_environment);
    case kServerTaskProductUpdate: return new CServerSoftwarePackageUpdateTask(record, m_environment);
    case kServerTaskImport:
        return new CServerImportTask(record, importParameters ? *importParameters : ImportTaskParameters(),
                                     m_environment);
    default: return nullptr;
    }
}

uint32_t CServerTasks::AddTask(uint32_t type, uint32_t nodeId, const ServerTaskData& record,
                               const ImportTaskParameters* importParameters, uint32_t taskId) {
    if (type < kServerTaskOnNodes || type > kServerTaskImport)
        throw Exception(L"The task type " + std::to_wstring(type) + L" is not known.", -1);
    ServerTaskData copy = record;
    copy.Type = type;
    copy.TaskLastRun = 0;
    copy.State = 3;  // TASK-EXEC-NOT-TIME
    ISchedulerClock& clock = m_environment.clock ? *m_environment.clock : GetSystemSchedulerClock();
    copy.CreationTime = static_cast<int32_t>(normalizeTime(clock.Now()));
    copy.NodeName.clear();
    copy.NodeID = kServerTaskNoNode;
    copy.Inherited = false;
    {
        CKvCriticalSection hold(&m_lock);
        copy.TaskID = taskId == kNoTaskId ? DrawTaskId() : taskId;
        if (copy.TaskID >= m_nextTaskId) m_nextTaskId = static_cast<uint64_t>(copy.TaskID) + 1;
        CServerTaskScheduledObject* task = MakeTask(type, nodeId, copy, importParameters);
        m_tasks.emplace(nodeId, task);
        // Into the scheduler before the lock goes: a concurrent removal
        // finds it there.
        if (m_environment.scheduler) m_environment.scheduler->AddObject(task);
    }
    Save();
    AfterNodeTaskChange(nodeId, type == kServerTaskOnNodes);
    return copy.TaskID;
}

uint32_t CServerTasks::CreateTask(uint32_t type, const ServerTaskData& record,
                                  const ImportTaskParameters* importParameters, uint32_t taskId) {
    return AddTask(type, kServerTaskNoNode, record, importParameters, taskId);
}

void CServerTasks::AfterNodeTaskChange(uint32_t nodeId, bool nodeTask) {
    CNodeContainer* nodes = m_environment.nodes;
    if (!nodes || nodeId == kServerTaskNoNode) return;
    if (nodeTask) {
        // An agent asks for its own computer's version: the computers below
        // a group get a new one too, or an agent that polls (pull mode)
        // would never see the group's tasks change.
        nodes->NewTaskVersion(nodeId);
        CNodeContainer::IdList computers;
        try {
            nodes->CollectComputerIds(nodeId, computers, false);
        } catch (const Exception&) {
            // The node went meanwhile.
        }
        for (uint32_t id : computers)
            if (id != nodeId) nodes->NewTaskVersion(id);
    }
    nodes->NotifyTasksChanged(nodeId, true);
}

CServerTasks::TaskMap::iterator CServerTasks::FindTask(uint32_t nodeId, uint32_t taskId) {
    auto [first, last] = m_tasks.equal_range(nodeId);
    for (auto it = first; it != last; ++it)
        if (it->second->GetTaskId() == taskId) return it;
    return m_tasks.end();
}

void CServerTasks::ModifyTask(uint32_t nodeId, uint32_t taskId, const ServerTaskData& record) {
    CServerTaskScheduledObject* old = nullptr;
    uint32_t type = 0;
    ImportTaskParameters parameters;
    {
        CKvCriticalSection hold(&m_lock);
        auto it = FindTask(nodeId, taskId);
        if (it == m_tasks.end()) throw MakeNodeException(kTaskNotFoundOnModify);
        old = it->second;
        type = old->GetType();
        if (auto* import = dynamic_cast<CServerImportTask*>(old)) parameters = import->GetParameters();
        m_tasks.erase(it);
    }
    Unschedule(old);
    ServerTaskData changed = record;
    // The import settings are the old task's.
    if (type == kServerTaskImport) changed.Command.parameters.clear();
    AddTask(type, nodeId, changed, type == kServerTaskImport ? &parameters : nullptr, taskId);
}

void CServerTasks::DeleteTask(uint32_t nodeId, uint32_t taskId) {
    CServerTaskScheduledObject* task = nullptr;
    {
        CKvCriticalSection hold(&m_lock);
        auto it = FindTask(nodeId, taskId);
        if (it == m_tasks.end()) throw MakeNodeException(kTaskNotFoundOnDelete);
        task = it->second;
        m_tasks.erase(it);
    }
    const bool nodeTask = task->GetType() == kServerTaskOnNodes;
    Unschedule(task);
    Save();
    AfterNodeTaskChange(nodeId, nodeTask);
}

bool CServerTasks::RunTaskNow(uint32_t, uint32_t taskId) {
    CKvCriticalSection hold(&m_lock);
    for (auto& [nodeId, task] : m_tasks) {
        if (task->GetTaskId() != taskId) continue;
        task->SetRunNow();
        return true;
    }
    return false;
}

void CServerTasks::DeleteTasksOfSubtree(const std::vector<uint32_t>& nodeIds) {
    const std::set<uint32_t> ids(nodeIds.begin(), nodeIds.end());
    std::vector<CServerTaskScheduledObject*> removed;
    {
        CKvCriticalSection hold(&m_lock);
        for (auto it = m_tasks.begin(); it != m_tasks.end();) {
            if (ids.count(it->first) == 0) {
                ++it;
                continue;
            }
            removed.push_back(it->second);
            it = m_tasks.erase(it);
        }
    }
    if (removed.empty()) return;
    for (CServerTaskScheduledObject* task : removed) Unschedule(task);
    Save();
}

void CServerTasks::GetNodeTasks(uint32_t nodeId, ServerTaskList& out) {
    CKvCriticalSection hold(&m_lock);
    auto [first, last] = m_tasks.equal_range(nodeId);
    for (auto it = first; it != last; ++it) out.push_back(it->second->GetRecord());
}

void CServerTasks::GetTasksOfType(uint32_t type, ServerTaskList& out) {
    CKvCriticalSection hold(&m_lock);
    for (auto& [nodeId, task] : m_tasks) {
        if (task->GetType() != type) continue;
        out.push_back(task->GetRecord());
        out.back().NodeID = nodeId;
    }
}

void CServerTasks::LoadTask(uint32_t nodeId, const ServerTaskData& record) {
    ServerTaskData copy = record;
    if (copy.Type == kServerTaskUnknown) {
        // Files written before the type was stored.
        if (nodeId != kServerTaskNoNode)
            copy.Type = kServerTaskOnNodes;
        else if (copy.TaskSoftwareID == 0)
            copy.Type = kServerTaskCheckUpdate;
        else if (copy.TaskSoftwareID == 0xFFFFFFFFu)
            copy.Type = kServerTaskRepositoryUpdate;
        else
            copy.Type = kServerTaskProductUpdate;
    }
    CKvCriticalSection hold(&m_lock);
    if (copy.TaskID == kNoTaskId)
        copy.TaskID = DrawTaskId();
    else if (copy.TaskID >= m_nextTaskId)
        m_nextTaskId = static_cast<uint64_t>(copy.TaskID) + 1;
    const ImportTaskParameters none;
    CServerTaskScheduledObject* task = MakeTask(copy.Type, nodeId, copy, &none);
    if (!task) {
        KVLOG(KvLogWarning, L"The task " << copy.TaskID << L" of " << m_path << L" has the unknown type " << copy.Type
                                         << L"; it is left out.");
        return;
    }
    m_tasks.emplace(nodeId, task);
    if (m_environment.scheduler) m_environment.scheduler->AddObject(task);
}

bool CServerTasks::Load() {
    if (!FileExists(m_path)) return true;
    CServerTaskPersistence reader(m_path, *this);
    try {
        reader.Load();
        return true;
    } catch (const CKvLocalizedException& e) {
        // The tasks read so far stay; the file is kept aside so that the
        // next save does not overwrite what could not be read.
        KVLOG(KvLogError, e.GetDisplayText());
        const std::wstring aside = m_path + L".damaged";
        if (std::rename(WideToUtf8(m_path).c_str(), WideToUtf8(aside).c_str()) != 0)
            KVLOG(KvLogError, L"The task file " << m_path << L" could not be moved to " << aside << L".");
        return false;
    }
}

void CServerTasks::Save() {
    CKvCriticalSection hold(&m_lock);
    std::vector<std::pair<uint32_t, ServerTaskData>> records;
    records.reserve(m_tasks.size());
    for (auto& [nodeId, task] : m_tasks) records.emplace_back(nodeId, task->GetRecord());
    CServerTaskPersistence::Write(m_path, records);
}
