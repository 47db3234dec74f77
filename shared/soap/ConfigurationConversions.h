#pragma once
// Conversions between the wire records of configurations, commands and
// pending operations (texts in UTF-8) and their UTF-16 records
// (ConfigurationRecords.h), for the server and the agent alike.
//
// Each converter takes its source by reference and fills a destination that
// the caller provides: single values are overwritten, lists are appended to
// (never cleared). Texts are transcoded; numbers and enumeration values are
// copied unchanged, without range checks.
//
// The wire holds the section list of a Configuration and the parameter list
// of a Section by pointer. A conversion to the wire that finds one absent
// creates it in the SOAP context given (the reply's), so that it is freed with
// the context's data; it throws Exception when no context is given. A
// conversion from the wire reads an absent list as an empty one.

#include "ConfigurationRecords.h"

#include "enterpriseH.h"

#include "corlibw/Exception.h"

#include <new>
#include <string>
#include <vector>

// A list that the wire holds by pointer, created in the context when absent
// (create: the generated allocator, soap_new_std__vectorTemplateOf...). Throws
// Exception, naming the caller, when it must create the list without a
// context, and std::bad_alloc when the allocation fails.
template <class Vector>
Vector& WireListIn(struct soap* soap, Vector*& list, Vector* (*create)(struct soap*, int), const wchar_t* caller) {
    if (!list) {
        if (!soap) throw Exception(std::wstring(caller) + L": no SOAP context for the wire lists", -1);
        list = create(soap, -1);
        if (!list) throw std::bad_alloc();
    }
    return *list;
}

// ---- pending operations ----
void ConvertPendingOpFromWire(const PendingOpInfo& from, PendingOpRecord& to);
// Configuration and setup data through ConvertConfigurationToWire, the
// command through ConvertCommandToWire.
void ConvertPendingOpToWire(struct soap* soap, const PendingOpRecord& from, PendingOpInfo& to);

// ---- commands ----
void ConvertCommandFromWire(const Command& from, CommandRecord& to);
void ConvertCommandToWire(const CommandRecord& from, Command& to);
void ConvertCommandParamFromWire(const CommandParam& from, CommandParameterRecord& to);
void ConvertCommandParamToWire(const CommandParameterRecord& from, CommandParam& to);

// ---- configurations ----
void ConvertConfigurationFromWire(const Configuration& from, ConfigurationRecord& to);
// Creates the section list when the destination has none, so that an empty
// record goes out with an empty (not an absent) list.
void ConvertConfigurationToWire(struct soap* soap, const ConfigurationRecord& from, Configuration& to);
// Each parameter starts as a new ConfigurationParameterRecord before the wire
// values are copied.
void ConvertSectionFromWire(const Section& from, ConfigurationSectionRecord& to);
// Creates the parameter list when the destination has none.
void ConvertSectionToWire(struct soap* soap, const ConfigurationSectionRecord& from, Section& to);
// An absent wire list gives no parameters.
void ConvertParametersFromWire(const std::vector<Parameter>* from, std::vector<ConfigurationParameterRecord>& to);
void ConvertParametersToWire(const std::vector<ConfigurationParameterRecord>& from, std::vector<Parameter>& to);
void ConvertParameterFromWire(const Parameter& from, ConfigurationParameterRecord& to);
void ConvertParameterToWire(const ConfigurationParameterRecord& from, Parameter& to);
