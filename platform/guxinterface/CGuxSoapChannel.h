#pragma once
// A channel to a mirror over SOAP: an EnterpriseGUX proxy on a context of its
// own, pointed at the channel's URL, with its time-outs, SSL and proxy. One
// call at a time; Abort shuts a waiting call's connection down (shutdown(),
// never close() from another thread).

#include "guxinterface/CGuxClientSocketGuard.h"
#include "guxinterface/IGuxChannel.h"

#include "EnterpriseGUX.h"

#include <mutex>

class CGuxSoapChannel : public IGuxChannel {
public:
    explicit CGuxSoapChannel(const GuxCommunicationConfig& config);
    ~CGuxSoapChannel() override;
    CGuxSoapChannel(const CGuxSoapChannel&) = delete;
    CGuxSoapChannel& operator=(const CGuxSoapChannel&) = delete;

    uint32_t Initialize2(const std::string& userData, const std::string& password) override;
    void GetConfig(const std::string& userData, GuxConfiguration& config) override;
    void AddProduct(const std::string& userData, uint32_t productId) override;
    void RemoveProduct(const std::string& userData, uint32_t productId) override;
    void RemoveProductByName(const std::string& userData, const std::string& name) override;
    void GetMirroredProducts(const std::string& userData, GuxMirroredProduct::MirrorType type,
                             std::vector<GuxMirroredProduct>& products) override;
    void GetMirroredProductInfo(const std::string& userData, GuxMirroredProduct::MirrorType type,
                                const std::string& name, std::vector<GuxMirroredProductVersion>& versions) override;
    void GetAsyncData(const std::string& userData, std::vector<GuxAsyncData>& records) override;
    void Abort() override;

private:
    // Prepares the context for a call carrying userData (the previous call's
    // data released) and throws when the channel cannot be used.
    void Prepare(const std::string& userData);
    // Throws the context's failure when rc is not SOAP_OK.
    void Check(int rc);
    GuxCommunicationConfig m_config;
    EnterpriseGUX m_proxy;
    CGuxClientSocketGuard m_guard;
    std::mutex m_callMutex;
    int m_setupError = 0;
};
