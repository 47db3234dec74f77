// The console operations on virtual groups and IP filters, through the real
// SOAP port: a virtual group appears under its container below the root,
// lists its members, keeps its filter, follows changes of it, is renamed and
// deleted through the tree operations; IP filters are stored per group and
// refused when invalid, overlapping or set on something other than a group.

#include "NodeOpsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nodeops::NodeOpsTest;
using nodeops::Text;

constexpr uint32_t kContainerId = 0x40000000u;
constexpr int kWildcardFilter = 3;

CSoapVirtualGroupFilter WildcardFilter(const std::string& name, const std::string& pattern) {
    CSoapVirtualGroupFilter filter{};
    filter.meFilterType = kWildcardFilter;
    filter.mulProductID = 0xFFFFFFFFu;
    filter.meModuleErrorFilterType = -1;
    filter.mcSearchCriteria = pattern;
    filter.mcFilterName = name;
    return filter;
}

class NodeOpsGroupsTest : public NodeOpsTest {
protected:
    // The id of the only virtual group, from the container's listing.
    uint32_t OnlyVirtualGroup() {
        const auto groups = Children(kContainerId);
        EXPECT_EQ(groups.size(), 1u);
        return groups.empty() ? 0 : groups[0].nodeId;
    }
};

TEST_F(NodeOpsGroupsTest, VirtualGroupLifecycle) {
    const uint32_t berlin = Group(0, "Berlin");
    const uint32_t pc1 = Computer(berlin, "PC1", "pc1");
    const uint32_t pc2 = Computer(berlin, "PC2", "pc2");
    const uint32_t laptop = Computer(berlin, "Laptop", "lap1");
    Computer(0, "PC3", "pc3");  // not below the base node

    CSoapVirtualGroupFilter filter = WildcardFilter("Desks", "pc*");
    empty out{};
    ASSERT_EQ(soap_call_AddVirtualGroup(soap(), endpoint(), "", berlin, &filter, &out), SOAP_OK) << admin->FaultText();

    // The root lists the virtual-group container, the container the group,
    // the group its members.
    const auto top = Children(0);
    bool container = false;
    for (const auto& record : top)
        container |= record.nodeId == kContainerId && record.kind == NodeKindVirtualGroupContainer;
    EXPECT_TRUE(container);
    const uint32_t vg = OnlyVirtualGroup();
    std::set<uint32_t> members;
    for (const auto& record : Children(vg)) members.insert(record.nodeId);
    EXPECT_EQ(members, (std::set<uint32_t>{pc1, pc2}));

    CSoapVirtualGroupFilter read{};
    ASSERT_EQ(soap_call_GetVirtualGroup(soap(), endpoint(), "", vg, read), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(read.meFilterType, kWildcardFilter);
    EXPECT_EQ(read.mcSearchCriteria, "pc*");
    EXPECT_EQ(read.mcFilterName, "Desks");

    CSoapVirtualGroupFilter changed = WildcardFilter("Desks", "lap*");
    ASSERT_EQ(soap_call_ModifyVirtualGroup(soap(), endpoint(), "", vg, &changed, &out), SOAP_OK) << admin->FaultText();
    members.clear();
    for (const auto& record : Children(vg)) members.insert(record.nodeId);
    EXPECT_EQ(members, (std::set<uint32_t>{laptop}));

    unsigned int ret = 99;
    ASSERT_EQ(soap_call_RenameNode(soap(), endpoint(), "", vg, Text("Mobiles"), ret), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(ret, 0u);
    ASSERT_EQ(soap_call_GetVirtualGroup(soap(), endpoint(), "", vg, read), SOAP_OK);
    EXPECT_EQ(read.mcFilterName, "Mobiles");

    // A search through the virtual group answers the member below the
    // group, its container and the root.
    std::vector<unsigned int>* found = nullptr;
    ASSERT_EQ(soap_call_FindNodeByPattern(soap(), endpoint(), "", vg, "lap*", 0, 0, found), SOAP_OK)
        << admin->FaultText();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, (std::vector<unsigned int>{laptop, vg, kContainerId, 0}));

    unsigned int error = 99;
    ASSERT_EQ(soap_call_DeleteNode(soap(), endpoint(), "", vg, error), SOAP_OK) << admin->FaultText();
    EXPECT_EQ(error, 0u);
    EXPECT_TRUE(Container().IsComputer(laptop));
    ASSERT_EQ(soap_call_GetVirtualGroup(soap(), endpoint(), "", vg, read), SOAP_OK);
    EXPECT_TRUE(read.mcFilterName.empty());
}

TEST_F(NodeOpsGroupsTest, VirtualGroupRefusals) {
    const uint32_t berlin = Group(0, "Berlin");
    CSoapVirtualGroupFilter filter = WildcardFilter("Desks", "pc*");
    empty out{};
    ASSERT_EQ(soap_call_AddVirtualGroup(soap(), endpoint(), "", berlin, &filter, &out), SOAP_OK) << admin->FaultText();
    // The name is taken.
    EXPECT_NE(soap_call_AddVirtualGroup(soap(), endpoint(), "", 0, &filter, &out), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7674);
    // No such virtual group.
    EXPECT_NE(soap_call_ModifyVirtualGroup(soap(), endpoint(), "", 4711, &filter, &out), SOAP_OK);
    EXPECT_EQ(AdminFaultMessage(), 7670);
    EXPECT_EQ(Children(kContainerId).size(), 1u);
}

TEST_F(NodeOpsGroupsTest, IpFiltersPerGroup) {
    const uint32_t berlin = Group(0, "Berlin");
    const uint32_t hamburg = Group(0, "Hamburg");
    const uint32_t pc = Computer(berlin, "PC1", "pc1");
    empty out{};
    ASSERT_EQ(soap_call_SetGroupIPFilterString(soap(), endpoint(), "", berlin, Text("10.0.0.1-9,10.0.1.5"), &out),
              SOAP_OK)
        << admin->FaultText();
    char* text = nullptr;
    ASSERT_EQ(soap_call_GetGroupIPFilterString(soap(), endpoint(), "", berlin, text), SOAP_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "10.0.0.1-9,10.0.1.5");
    ASSERT_EQ(soap_call_GetGroupIPFilterString(soap(), endpoint(), "", hamburg, text), SOAP_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");

    struct Case {
        const char* what;
        uint32_t group;
        std::string filter;
        long message;
    };
    const Case cases[] = {
        {"invalid filter", hamburg, "10.0.0.300", 7708},
        {"overlaps another group's filter", hamburg, "10.0.0.5", 7706},
        {"two new filters overlap", hamburg, "10.0.2.1-5,10.0.2.3", 7707},
        {"a computer takes no filter", pc, "10.0.3.1", 7080},
        {"an unknown id takes no filter", 4711, "10.0.3.1", 7080},
    };
    for (const Case& c : cases) {
        EXPECT_NE(soap_call_SetGroupIPFilterString(soap(), endpoint(), "", c.group, Text(c.filter), &out), SOAP_OK)
            << c.what;
        EXPECT_EQ(AdminFaultMessage(), c.message) << c.what;
    }
    ASSERT_EQ(soap_call_GetGroupIPFilterString(soap(), endpoint(), "", hamburg, text), SOAP_OK);
    EXPECT_STREQ(text, "");

    // An empty text removes the group's filters.
    ASSERT_EQ(soap_call_SetGroupIPFilterString(soap(), endpoint(), "", berlin, Text(""), &out), SOAP_OK);
    ASSERT_EQ(soap_call_GetGroupIPFilterString(soap(), endpoint(), "", berlin, text), SOAP_OK);
    EXPECT_STREQ(text, "");
}

}  // namespace
