#pragma once
// A format of the node tree file: reads a file into the node container and
// writes the container into a file. CStorage drives it and adds the digest
// trailer, the check and the backups.

#include <string>

class CNodeContainer;

class CStorageBase {
public:
    explicit CStorageBase(CNodeContainer& container) : m_container(container) {}
    virtual ~CStorageBase();

    CStorageBase(const CStorageBase&) = delete;
    CStorageBase& operator=(const CStorageBase&) = delete;

    // Reads the file into the (cleared) container. Throws on a malformed file.
    virtual void Load(const std::wstring& path) = 0;
    // Writes the container into the file, replacing it. The caller holds the
    // container's tree lock. Throws when the file cannot be written.
    virtual void Save(const std::wstring& path) = 0;

    CNodeContainer& GetContainer() { return m_container; }

protected:
    CNodeContainer& m_container;
};
