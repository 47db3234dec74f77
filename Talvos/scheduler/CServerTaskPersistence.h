#pragma once
// The reader and writer of "ServerTasks.xml": root ServerTasks, one
// ServerTask per task with its fields as child elements (numbers as signed
// 32-bit decimals) and its Command with CommandName, CommandID and the
// Parameters. Element names are read in any letter case; user name,
// password, node name and the inherited flag are never written.

#include "sessions/ServerTaskRecords.h"

#include "corlibw/BasicXMLParser.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CServerTasks;

class CServerTaskPersistence : public BasicXMLParser {
public:
    CServerTaskPersistence(std::wstring path, CServerTasks& table);

    // Parses the file into the table (LoadTask per task). Anything that
    // breaks the format throws CKvLocalizedException 7286 with the path; the
    // tasks read before it are in the table.
    void Load();
    // Writes the tasks (node id, record) in their order, replacing the file
    // atomically.
    static void Write(const std::wstring& path, const std::vector<std::pair<uint32_t, ServerTaskData>>& tasks);

protected:
    void onElement(int depth, const std::wstring& name) override;
    void onBranch(int depth, const std::wstring& name) override;
    void onElementContents(int depth, const std::wstring& name, const std::wstring& contents) override;
    void onEndBranch(int depth, const std::wstring& name) override;
    void onEndElement(int depth, const std::wstring& name) override;

private:
    void CheckElement(int depth, const std::wstring& upperName);
    void EndTask();
    [[noreturn]] void Malformed() const;

    std::wstring m_path;
    CServerTasks& m_table;
    ServerTaskData m_record;
    CommandParameterRecord m_parameter;
    uint32_t m_nodeId = kServerTaskNoNode;
};
