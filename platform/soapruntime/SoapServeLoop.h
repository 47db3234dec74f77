#pragma once
// The serve loop of a connection: reads its requests one after the other and
// hands each to the request function (soap_serve_request of the generated
// code), keeping the connection alive as HTTP asks.
//
// Unlike the generated soap_serve, a fault answer does not end the
// connection when the request was read to its end: an unknown operation, a
// request whose values do not parse, or an operation that answers with a
// fault leave the connection open for the next request. The connection ends
// when the peer closes it or asks to, when a request cannot be read (broken
// XML or HTTP, a bound of the runtime refused it, the request time-out ran
// out), or when an answer cannot be sent. An Exception of the common library
// (or any std::exception) that leaves the request function is answered with
// a fault carrying its text and code.

#include "soapruntime/SoapSessionFactoryConfig.h"

struct soap;

// Serves until the connection ends; returns the runtime status of the last
// request (SOAP_OK when the connection ended in order).
int KvSoapServe(struct soap* soap, SoapRequestFunction serveRequest);
