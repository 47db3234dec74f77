#include "CPackageUpload.h"

#include "Namespaces.h"
#include "enterpriseH.h"

#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "soapruntime/SoapContext.h"

#include <new>

CPackageUpload::CPackageUpload(std::string endpoint) : m_endpoint(std::move(endpoint)) {
    m_soap = KvSoapNewContext(SoapContextRole::Client);
    if (!m_soap) throw std::bad_alloc();
    soap_set_mode(m_soap, SOAP_IO_KEEPALIVE);
    soap_set_namespaces(m_soap, server_namespaces);
    m_soap->recv_timeout = 300;
    m_soap->send_timeout = 300;
}

CPackageUpload::~CPackageUpload() {
    soap_destroy(m_soap);
    soap_end(m_soap);
    soap_closesock(m_soap);
    KvSoapFreeContext(m_soap);
}

std::string CPackageUpload::Fault() const {
    const char** text = soap_faultstring(m_soap);
    if (text && *text) return *text;
    return "SOAP error " + std::to_string(m_soap->error);
}

bool CPackageUpload::Upload(const std::string& user, const std::string& password, const std::wstring& packagePath,
                            uint32_t& id, std::string& name, std::string& error) {
    std::string bytes;
    try {
        bytes = ReadFileBytes(packagePath);
    } catch (const Exception& e) {
        error = WideToUtf8(e.text());
        return false;
    }
    std::string fileName = WideToUtf8(packagePath);
    fileName = fileName.substr(fileName.find_last_of('/') + 1);

    unsigned int session = 0;
    if (soap_call_InitServer4(m_soap, m_endpoint.c_str(), "", const_cast<char*>("PackageTool"),
                              const_cast<char*>(user.c_str()), const_cast<char*>(password.c_str()),
                              session) != SOAP_OK) {
        error = "login failed: " + Fault();
        return false;
    }
    empty out{};
    if (soap_call_PrepareAddSoftwarePackage(m_soap, m_endpoint.c_str(), "", const_cast<char*>(fileName.c_str()),
                                            &out) != SOAP_OK) {
        error = Fault();
        return false;
    }
    xsd__base64Binary data{};
    data.__ptr = reinterpret_cast<unsigned char*>(bytes.data());
    data.__size = static_cast<int>(bytes.size());
    data.type = const_cast<char*>("application/octet-stream");
    data.options = soap_dime_option(m_soap, 0, "Package");
    CSoapSoftware added{};
    const int status =
        soap_call_AddSoftwarePackage(m_soap, m_endpoint.c_str(), "", const_cast<char*>(fileName.c_str()), data, added);
    if (status != SOAP_OK) {
        error = Fault();
        return false;
    }
    id = added.mulId;
    name = added.mcName;
    unsigned int ended = 0;
    soap_call_DeInitServer(m_soap, m_endpoint.c_str(), "", ended);
    return true;
}
