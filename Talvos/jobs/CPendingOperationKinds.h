#pragma once
// The five kinds of pending operations of a computer: a configuration to
// push ("Config"), a product command ("Command"), a product update
// ("UpdateCommand"), an installation, removal or file copy of a software
// package ("Setup") and a synchronisation of the server tasks
// ("SyncServerTasks").
//
// Execute queues the operation's job on the global executor as part of the
// computer's chain of pending operations (the job's end runs the next one).
// When the executor refuses the job the operation is marked refused and the
// list keeps it. ToWire describes the operation to an agent in pull mode.

#include "nodes/CPendingOperation.h"

#include "DataTypes/CConfigTree.h"

#include <cstdint>
#include <string>

class CConfigOperation : public CPendingOperation {
public:
    explicit CConfigOperation(uint32_t productId = 0) : CPendingOperation(productId) {}

    void Execute() override;
    std::wstring GetKindName() const override { return L"Config"; }
    std::wstring GetKindText() const override;
    bool IsSameAs(const CPendingOperation& other) const override;
    // The computer's effective configuration of the product.
    void ToWire(PendingOpRecord& out) const override;
};

class CCommandOperation : public CPendingOperation {
public:
    CCommandOperation() = default;
    // The command item: one child named after the command, its parameters
    // below it.
    CCommandOperation(uint32_t productId, const CConfigTree& command)
        : CPendingOperation(productId), m_command(command) {}

    void Execute() override;
    void Load(const CConfigTree& item) override;
    void Save(CConfigTree& item) const override;
    std::wstring GetKindName() const override { return L"Command"; }
    std::wstring GetKindText() const override;
    // "Command <name>" with the command's name; empty without a command.
    std::wstring GetDetailsText() const override;
    bool IsSameAs(const CPendingOperation& other) const override;
    void ToWire(PendingOpRecord& out) const override;

    const CConfigTree& GetCommand() const { return m_command; }

private:
    CConfigTree m_command;
};

class CUpdateCommandOperation : public CPendingOperation {
public:
    explicit CUpdateCommandOperation(uint32_t productId = 0) : CPendingOperation(productId) {}

    void Execute() override;
    std::wstring GetKindName() const override { return L"UpdateCommand"; }
    std::wstring GetKindText() const override;
    std::wstring GetDetailsText() const override;
    bool IsSameAs(const CPendingOperation& other) const override;
    // The computer's update address.
    void ToWire(PendingOpRecord& out) const override;
};

class CInstallOperation : public CPendingOperation {
public:
    CInstallOperation() = default;
    // fileName and fileParams: a file of the package to copy and its
    // command line (empty: the package's own installation or removal).
    CInstallOperation(uint32_t softwareId, uint32_t productId, bool install, const std::wstring& fileName,
                      const std::wstring& fileParams, bool modify);

    void Execute() override;
    void Load(const CConfigTree& item) override;
    void Save(CConfigTree& item) const override;
    // A waiting installation adds its software, a waiting removal takes it
    // away (the agent's removal takes everything).
    void AdjustSoftwareIDs(std::vector<uint32_t>& ids) const override;
    std::wstring GetKindName() const override { return L"Setup"; }
    std::wstring GetKindText() const override;
    // The modify flag is not compared.
    bool IsSameAs(const CPendingOperation& other) const override;
    // Type 3 or 4 with setup and configuration data for a package with an
    // installer, else type 6 with the file and the package's files. Throws
    // the repository's error for an unknown software id.
    void ToWire(PendingOpRecord& out) const override;
    // Names the software id while the repository does not hold it.
    std::wstring GetUnavailableReason() const override;
    // The software id without a file, else the product id.
    uint32_t GetSetupSoftwareID() const { return m_fileName.empty() ? m_softwareId : m_productId; }

    bool IsInstall() const { return m_install; }
    bool IsModify() const { return m_modify; }
    uint32_t GetSoftwareID() const { return m_softwareId; }
    const std::wstring& GetFileName() const { return m_fileName; }
    const std::wstring& GetFileParams() const { return m_fileParams; }

private:
    bool m_modify = false;
    bool m_install = false;
    uint32_t m_softwareId = 0;
    std::wstring m_fileName;
    std::wstring m_fileParams;
};

class CSyncServerTasksOperation : public CPendingOperation {
public:
    CSyncServerTasksOperation() : CPendingOperation(kNoProduct) {}

    void Execute() override;
    std::wstring GetKindName() const override { return L"SyncServerTasks"; }
    std::wstring GetKindText() const override;
    std::wstring GetDetailsText() const override;
    bool IsSameAs(const CPendingOperation& other) const override;
    void ToWire(PendingOpRecord& out) const override;
};

// Registers the makers of the five kinds for loading stored lists (at start,
// before the node tree is loaded).
void RegisterPendingOperationKinds();
