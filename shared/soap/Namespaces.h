#pragma once

#include "stdsoap2.h"

// The namespace tables of the programs: (prefix, namespace, also accepted on input).
// Every message's envelope declares the rows of the sender's table in this order.
//
// server_namespaces: the server and the console, every prefix of the schema (also the
//                    process-wide default table `namespaces` that the SOAP runtime uses
//                    for a context that was given no other).
// agent_namespaces:  SOAP-ENV, SOAP-ENC, xsi, xsd, Evhost, UpMgr, Server, Agent.
// evhost_namespaces: SOAP-ENV, SOAP-ENC, xsi, xsd, Evhost.
//
// A program binds its table to each of its contexts with soap_set_namespaces().

extern const struct Namespace *const server_namespaces;
extern const struct Namespace agent_namespaces[];
extern const struct Namespace evhost_namespaces[];

// The namespace of the Get-Evhost prefix, the same in every program.
#define GET_EVHOST_NAMESPACE "http://tempuri.org/Get-Evhost.xsd"
