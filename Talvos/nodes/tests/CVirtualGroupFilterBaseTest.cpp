#include "nodes/CVirtualGroupFilterBase.h"

#include "nodes/CComputerNode.h"
#include "nodes/CVirtualGroupFilterAgentNotification.h"

#include "NodeTestSupport.h"

#include "corlibw/StringUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace nodetest {
namespace {

// A computer as the filters see it.
struct Computer {
    std::wstring name = L"Kasse-01";
    std::wstring netName = L"TILL01";
    std::vector<uint32_t> software;
    bool errorEntry = false;
    std::vector<uint32_t> productErrors;
    std::vector<uint32_t> moduleStates;  // error states of the stored module status
    int64_t lastAnswer = -1;             // seconds before now; -1: never answered
};

constexpr int64_t kNow = 1700000000;

std::unique_ptr<CComputerNode> Make(const Computer& c) {
    auto node = std::make_unique<CComputerNode>(0, c.name, c.netName, 2000);
    for (uint32_t id : c.software) node->AddSoftwareID(id, false);
    node->SetAgentAvailable(true);
    if (c.errorEntry) node->GetErrorStates().AddError(5, L"e", 1, 0);
    for (uint32_t id : c.productErrors) node->GetErrorStates().AddProductError(id);
    if (!c.moduleStates.empty()) {
        std::vector<NodeModuleStatus> modules;
        for (uint32_t state : c.moduleStates) {
            NodeModuleStatus module;
            module.name = L"m";
            module.errorState = state;
            modules.push_back(module);
        }
        node->SetStatusInfo({}, modules);
    }
    if (c.lastAnswer >= 0) {
        node->SetStatus(20000, nullptr, false);
        node->EnsureSpecificData().GetChild(L"Status")->SetChild(L"LastAvail", Num2Str(kNow - c.lastAnswer));
    }
    return node;
}

VirtualGroupFilterInfo Filter(EVirtualGroupFilterType type) {
    VirtualGroupFilterInfo info;
    info.meFilterType = type;
    return info;
}

VirtualGroupFilterInfo Wildcard(const std::wstring& pattern) {
    VirtualGroupFilterInfo info = Filter(eFilterWildcardSearch);
    info.mcSearchCriteria = pattern;
    return info;
}

VirtualGroupFilterInfo Product(uint32_t id, bool installed) {
    VirtualGroupFilterInfo info = Filter(eFilterProduct);
    info.mulProductID = id;
    info.mbFilterInstalledProduct = installed;
    return info;
}

VirtualGroupFilterInfo Modules(uint32_t type) {
    VirtualGroupFilterInfo info = Filter(eFilterModuleErrorState);
    info.meModuleErrorFilterType = type;
    return info;
}

VirtualGroupFilterInfo Silent(uint32_t period) {
    VirtualGroupFilterInfo info = Filter(eFilterAgentNotification);
    info.mulLastNotificationPeriod = period;
    return info;
}

Computer With(const std::function<void(Computer&)>& change) {
    Computer c;
    change(c);
    return c;
}

struct Case {
    const char* what;
    VirtualGroupFilterInfo filter;
    Computer computer;
    bool match;
};

std::unique_ptr<CVirtualGroupFilterBase> Create(const VirtualGroupFilterInfo& info) {
    if (info.meFilterType == eFilterAgentNotification)
        return std::make_unique<CVirtualGroupFilterAgentNotification>(info, [] { return kNow; });
    return CreateVirtualGroupFilter(info);
}

TEST(CVirtualGroupFilterBaseTest, TheFilterLanguage) {
    const Case cases[] = {
        // Error state.
        {"error entry", Filter(eFilterErrorState), With([](Computer& c) { c.errorEntry = true; }), true},
        {"product error only", Filter(eFilterErrorState), With([](Computer& c) { c.productErrors = {5}; }), false},
        {"no error", Filter(eFilterErrorState), Computer(), false},
        // Module error state.
        {"all, product in error", Modules(eFilterAll), With([](Computer& c) { c.productErrors = {5}; }), true},
        {"all, no product in error", Modules(eFilterAll), With([](Computer& c) { c.moduleStates = {3}; }), false},
        {"out of date", Modules(eFilterModuleOutOfDate), With([](Computer& c) {
             c.productErrors = {5};
             c.moduleStates = {0, 3};
         }),
         true},
        {"out of date, only not ok", Modules(eFilterModuleOutOfDate), With([](Computer& c) {
             c.productErrors = {5};
             c.moduleStates = {2};
         }),
         false},
        {"not ok", Modules(eFilterGeneralModuleError), With([](Computer& c) {
             c.productErrors = {5};
             c.moduleStates = {2};
         }),
         true},
        {"not ok without status", Modules(eFilterGeneralModuleError), With([](Computer& c) { c.productErrors = {5}; }),
         false},
        // Product.
        {"has product", Product(5, true), With([](Computer& c) {
             c.software = {3, 5};
         }),
         true},
        {"lacks product", Product(5, true), With([](Computer& c) { c.software = {3}; }), false},
        {"lacks it, asked for lacking", Product(5, false), With([](Computer& c) { c.software = {3}; }), true},
        {"no software at all", Product(5, false), Computer(), true},
        {"has it, asked for lacking", Product(5, false), With([](Computer& c) { c.software = {5}; }), false},
        // Wildcard, case ignored, display name then network name.
        {"prefix star", Wildcard(L"KASSE*"), Computer(), true},
        {"prefix star on net name", Wildcard(L"till*"), Computer(), true},
        {"prefix question mark", Wildcard(L"kasse-01?"), Computer(), false},
        {"whole name only", Wildcard(L"kasse"), Computer(), false},
        {"escaped star, literal", Wildcard(L"a\\*b"), With([](Computer& c) { c.name = L"A*B"; }), true},
        {"escaped star, other char", Wildcard(L"a\\*b"), With([](Computer& c) { c.name = L"axb"; }), false},
        {"plain star, literal", Wildcard(L"a*b"), With([](Computer& c) { c.name = L"a*b"; }), true},
        {"plain star, other char", Wildcard(L"a*b"), With([](Computer& c) { c.name = L"axb"; }), true},
        {"escaped backslash", Wildcard(L"x\\\\y"), With([](Computer& c) { c.name = L"x\\y"; }), true},
        // Agent notification, strictly longer than the period.
        {"silent exactly the period", Silent(3600), With([](Computer& c) { c.lastAnswer = 3600; }), false},
        {"silent one second more", Silent(3600), With([](Computer& c) { c.lastAnswer = 3601; }), true},
        {"never answered", Silent(3600), Computer(), false},
        {"answered just now", Silent(0), With([](Computer& c) { c.lastAnswer = 0; }), false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CVirtualGroupFilterBase> filter = Create(c.filter);
        ASSERT_TRUE(filter) << c.what;
        std::unique_ptr<CComputerNode> node = Make(c.computer);
        EXPECT_EQ(filter->Match(*node), c.match) << c.what;
    }
}

TEST(CVirtualGroupFilterBaseTest, TheFactoryAndTheTimeDependentKind) {
    EXPECT_EQ(CreateVirtualGroupFilter(Filter(eFilterNone)), nullptr);
    VirtualGroupFilterInfo strange = Filter(eFilterNone);
    strange.meFilterType = static_cast<EVirtualGroupFilterType>(17);
    EXPECT_EQ(CreateVirtualGroupFilter(strange), nullptr);
    for (EVirtualGroupFilterType type : {eFilterErrorState, eFilterModuleErrorState, eFilterProduct,
                                         eFilterWildcardSearch, eFilterAgentNotification}) {
        auto filter = CreateVirtualGroupFilter(Filter(type));
        ASSERT_TRUE(filter);
        EXPECT_EQ(filter->IsTimeDependent(), type == eFilterAgentNotification);
        EXPECT_EQ(filter->GetInfo().meFilterType, type);
    }
}

}  // namespace
}  // namespace nodetest
