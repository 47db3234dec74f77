// The binding of a handler object to a SOAP context, and the faults of the operations
// layer. The class declaration and the default of every operation are generated from the
// schema (gen_handlers.py): WireHandlers.h and WireHandlersDefaults.cpp.

#include "WireHandlers.h"

#include "soapruntime/SoapFault.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <cstdio>
#include <new>
#include <string>

namespace {

// The binding lives in a gSOAP plug-in, because soap_copy() copies plug-ins (through
// fcopy) and the listener serves each connection on a copy of its context.
const char kBindingId[] = "WireHandlers";

struct Binding {
    WireHandlers *handlers;
};

void DeleteBinding(struct soap *, struct soap_plugin *plugin) {
    delete static_cast<Binding *>(plugin->data);
    plugin->data = nullptr;
}

int CopyBinding(struct soap *, struct soap_plugin *dst, struct soap_plugin *src) {
    dst->data = new (std::nothrow) Binding(*static_cast<const Binding *>(src->data));
    return dst->data ? SOAP_OK : SOAP_EOM;
}

int CreateBinding(struct soap *, struct soap_plugin *plugin, void *handlers) {
    plugin->id = kBindingId;
    plugin->data = new (std::nothrow) Binding{static_cast<WireHandlers *>(handlers)};
    plugin->fcopy = CopyBinding;
    plugin->fdelete = DeleteBinding;
    return plugin->data ? SOAP_OK : SOAP_EOM;
}

// A client fault (SOAP-ENV:Client): the request names something this program does not
// serve. The numeric code travels as <errorcode> in the detail, as BuildSoapFault writes it.
int SenderFault(struct soap *soap, const char *text, int code) {
    char detail[48];
    std::snprintf(detail, sizeof detail, "<errorcode>%d</errorcode>", code);
    // gSOAP keeps what it is given until soap_end(); give it copies in the context's memory.
    const char *faultText = soap_strdup(soap, text);
    const char *faultDetail = soap_strdup(soap, detail);
    return soap_sender_fault(soap, faultText, faultDetail);
}

}  // namespace

WireHandlers::~WireHandlers() = default;

int WireHandlers::Bind(struct soap *soap, WireHandlers *handlers) {
    if (!soap) return SOAP_EOM;
    if (auto *binding = static_cast<Binding *>(soap_lookup_plugin(soap, kBindingId))) {
        binding->handlers = handlers;
        return SOAP_OK;
    }
    return soap_register_plugin_arg(soap, CreateBinding, handlers);
}

WireHandlers *WireHandlers::Bound(struct soap *soap) {
    auto *binding = soap ? static_cast<Binding *>(soap_lookup_plugin(soap, kBindingId)) : nullptr;
    return binding ? binding->handlers : nullptr;
}

int WireHandlers::Fault(struct soap *soap, const char *text, int code) { return BuildSoapFault(soap, text, code); }

int WireHandlers::NotImplemented(struct soap *soap, const char *element) {
    // Like the runtime's answer to an unknown element, a client fault: this program does
    // not serve the operation that the request names.
    const std::string text =
        std::string("Operation '") + (element ? element : "?") + "' is not implemented by this service";
    return SenderFault(soap, text.c_str(), SOAP_FAULT);
}

int WireHandlers::Failed(struct soap *soap, const char *element, std::exception_ptr failure) {
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const Exception &e) {
        return Fault(soap, WideToUtf8(e.GetDisplayText()).c_str(), e.code());
    } catch (const std::exception &e) {
        return Fault(soap, e.what(), -1);
    } catch (...) {
        const std::string text = std::string("Unexpected failure while serving '") + (element ? element : "?") + "'";
        return Fault(soap, text.c_str(), -1);
    }
}
