#pragma once
// One channel of the update-mirror client library to a mirror: the calls the
// library makes, each with the text the request carries as its header's
// userData. Every failure throws Exception (the mirror's fault text and code,
// or the transport's error text with the SOAP error as code).
//
// The library talks SOAP through CGuxSoapChannel; tests give it channels of
// their own (IGuxChannelFactory) to script exact orderings.

#include "guxinterface/GuxTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IGuxChannel {
public:
    virtual ~IGuxChannel() = default;

    virtual uint32_t Initialize2(const std::string& userData, const std::string& password) = 0;
    virtual void GetConfig(const std::string& userData, GuxConfiguration& config) = 0;
    virtual void AddProduct(const std::string& userData, uint32_t productId) = 0;
    virtual void RemoveProduct(const std::string& userData, uint32_t productId) = 0;
    virtual void RemoveProductByName(const std::string& userData, const std::string& name) = 0;
    virtual void GetMirroredProducts(const std::string& userData, GuxMirroredProduct::MirrorType type,
                                     std::vector<GuxMirroredProduct>& products) = 0;
    virtual void GetMirroredProductInfo(const std::string& userData, GuxMirroredProduct::MirrorType type,
                                        const std::string& name, std::vector<GuxMirroredProductVersion>& versions) = 0;
    virtual void GetAsyncData(const std::string& userData, std::vector<GuxAsyncData>& records) = 0;

    // Ends a call that waits on another thread (it fails with a transport
    // error) and makes every later call fail at once. Safe from any thread.
    virtual void Abort() = 0;
};

class IGuxChannelFactory {
public:
    virtual ~IGuxChannelFactory() = default;
    virtual std::unique_ptr<IGuxChannel> MakeChannel(const GuxCommunicationConfig& config) = 0;
};

// The factory of SOAP channels (CGuxSoapChannel).
std::shared_ptr<IGuxChannelFactory> SoapGuxChannelFactory();
