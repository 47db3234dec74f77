#include "BasicConfigConversions.h"

#include "corlibw/BasicConfig.h"
#include "corlibw/CriticalSection.h"
#include "corlibw/StringConv.h"

#include <new>

void BasicConfig2Configuration(const BasicConfig& store, struct soap* soap, Configuration& target) {
    CriticalSectionLock lock(store.get_lock());
    if (!target.sections) {
        target.sections = soap_new_std__vectorTemplateOfSection(soap, -1);
        if (!target.sections) throw std::bad_alloc();
    }
    for (const BasicConfig::Section& storeSection : store.getConfig()) {
        Section section;
        section.name = WideToUtf8(storeSection.name);
        section.label = section.name;
        section.parameters = soap_new_std__vectorTemplateOfParameter(soap, -1);
        if (!section.parameters) throw std::bad_alloc();
        for (const BasicConfig::KeyValue& key : storeSection.keys) {
            Parameter parameter;
            parameter.id = 0;
            parameter.name = WideToUtf8(key.first);
            parameter.label = parameter.name;
            parameter.value = WideToUtf8(key.second);
            section.parameters->push_back(std::move(parameter));
        }
        target.sections->push_back(std::move(section));
    }
}

void Configuration2BasicConfig(const Configuration& configuration, BasicConfig& store) {
    CriticalSectionLock lock(store.get_lock());
    if (!configuration.sections) return;
    for (const Section& section : *configuration.sections) {
        if (!section.parameters) continue;
        const std::wstring name = Utf8ToWide(section.name);
        for (const Parameter& parameter : *section.parameters)
            store.manual_set(name, Utf8ToWide(parameter.name), Utf8ToWide(parameter.value));
    }
}
