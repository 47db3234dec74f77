#pragma once
// The upload of a package file to a running server on one logged-in
// connection: InitServer4, PrepareAddSoftwarePackage, AddSoftwarePackage
// with the file as DIME attachment, DeInitServer.

#include <cstdint>
#include <string>

class CPackageUpload {
public:
    // endpoint: "http://127.0.0.1:7000" and the like.
    explicit CPackageUpload(std::string endpoint);
    ~CPackageUpload();

    CPackageUpload(const CPackageUpload&) = delete;
    CPackageUpload& operator=(const CPackageUpload&) = delete;

    // The added package's id and name; false with the reason otherwise.
    bool Upload(const std::string& user, const std::string& password, const std::wstring& packagePath, uint32_t& id,
                std::string& name, std::string& error);

private:
    std::string Fault() const;

    std::string m_endpoint;
    struct soap* m_soap;
};
