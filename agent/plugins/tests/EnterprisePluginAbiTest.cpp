// The binary interface of the product plug-ins: the slot of every virtual
// operation, the place of every field, the base behaviour, and that a
// plug-in built as a shared object of its own sees the same layout.

#include "plugins/EnterprisePlugin.h"

#include "corlibw/CLibrary.h"
#include "corlibw/StringConv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Itanium C++ ABI: a pointer to a virtual member function holds one plus the
// byte offset of its entry in the virtual table. The virtual destructor
// takes two entries (complete and deleting), so interface slot k (k >= 1)
// is entry k + 1.
template <class M>
uintptr_t VtableEntry(M member) {
    static_assert(sizeof(M) == 2 * sizeof(uintptr_t));
    uintptr_t raw[2];
    std::memcpy(raw, &member, sizeof raw);
    EXPECT_EQ(1u, raw[0] & 1u) << "not a virtual function";
    return (raw[0] - 1) / sizeof(void*);
}

TEST(AgentPluginAbiTest, VirtualOperationsKeepTheirSlots) {
    using P = EnterprisePlugin;
    const struct {
        int slot;
        uintptr_t entry;
        const char* name;
    } cases[] = {
        {1, VtableEntry(&P::ReservedSlot1), "slot 1"},
        {2, VtableEntry(&P::ReservedSlot2), "slot 2"},
        {3, VtableEntry(&P::setProductConfig), "setProductConfig"},
        {4, VtableEntry(&P::commandProduct), "commandProduct"},
        {5, VtableEntry(&P::getProductVersionInfo), "getProductVersionInfo"},
        {6, VtableEntry(&P::getAllLogFilesList), "getAllLogFilesList"},
        {7, VtableEntry(&P::installFiles), "installFiles"},
        {8, VtableEntry(&P::ReservedSlot8), "slot 8"},
        {9, VtableEntry(&P::start), "start"},
        {10, VtableEntry(&P::stop), "stop"},
        {11, VtableEntry(&P::ReservedSlot11), "slot 11"},
        {12, VtableEntry(&P::getInterfaceVersion), "getInterfaceVersion"},
        {13, VtableEntry(&P::getVendor), "getVendor"},
        {14, VtableEntry(&P::getProductVersions), "getProductVersions"},
        {15, VtableEntry(&P::getProductConfig), "getProductConfig"},
        {16, VtableEntry(&P::getProductStatus), "getProductStatus"},
        {17, VtableEntry(&P::getModuleStatus), "getModuleStatus"},
        {18, VtableEntry(&P::uninstall), "uninstall"},
        {19, VtableEntry(&P::update), "update"},
        {20, VtableEntry(&P::getInstallDirectory), "getInstallDirectory"},
    };
    for (const auto& c : cases) EXPECT_EQ(static_cast<uintptr_t>(c.slot + 1), c.entry) << c.name;
}

// A plug-in that implements only what it must.
class MinimalPlugin : public EnterprisePlugin {
public:
    MinimalPlugin() : EnterprisePlugin("Minimal", 77) {}
    void setProductConfig(const PluginConfiguration&) override {}
    void commandProduct(const PluginCommand&) override {}
    void getProductVersionInfo(std::vector<ProductRecord>&) override {}
    void getProductVersions(ProductRecord&) override {}
    void getProductConfig(PluginConfiguration&) override {}
    void getProductStatus(int32_t&) override {}
    void getModuleStatus(std::vector<PluginModuleStatus>&) override {}
    void uninstall(const PluginConfiguration&) override {}
    void update(const std::string&) override {}
};

TEST(AgentPluginAbiTest, BaseBehaviour) {
    MinimalPlugin plugin;
    EXPECT_EQ("", plugin.m_firstText);
    EXPECT_EQ("", plugin.m_secondText);
    EXPECT_EQ("Minimal", plugin.m_productName);
    EXPECT_EQ(77, plugin.m_productId);
    EXPECT_EQ(nullptr, plugin.m_callbacks.OnPluginEvent);
    EXPECT_EQ(nullptr, plugin.m_callbacks.OnPluginStatusChanged);
    EXPECT_EQ(nullptr, plugin.m_callbacks.OnPluginConfigurationChanged);
    EXPECT_EQ(nullptr, plugin.m_callbacks.OnPluginError);
    EXPECT_EQ(nullptr, plugin.m_callbacks.OnPluginVersionsChanged);
    EXPECT_EQ(nullptr, plugin.m_callbacks.OnPluginLogMessage);
    EXPECT_EQ(2610, plugin.getInterfaceVersion());
    EXPECT_EQ("ORLANI", plugin.getVendor());
    EXPECT_TRUE(plugin.start());
    EXPECT_TRUE(plugin.stop(-1));
    EXPECT_TRUE(plugin.ReservedSlot8());
    std::vector<PluginLogFile> logs;
    plugin.getAllLogFilesList(logs);
    EXPECT_TRUE(logs.empty());
    std::string directory = "unchanged";
    EXPECT_FALSE(plugin.getInstallDirectory(directory));
    EXPECT_EQ("unchanged", directory);
}

void CallbackA(const PluginEvent*) {}

// The fixture plug-in is a shared object built on its own; the host reads
// its fields at the interface's offsets and reaches its operations through
// its own virtual table.
TEST(AgentPluginAbiTest, SeparatelyBuiltPluginHasTheSameLayout) {
    CLibrary library(Utf8ToWide(FixturePlugin_FILE));
    auto factory = library.GetProc<PluginFactory3Function>(PLUGIN_FACTORY3_NAME);
    ASSERT_NE(nullptr, factory);
    EnterprisePlugin* plugin = factory(PLUGIN_INTERFACE_VERSION);
    ASSERT_NE(nullptr, plugin);
    auto* bytes = reinterpret_cast<char*>(plugin);
    EXPECT_EQ(101, *reinterpret_cast<int32_t*>(bytes + 104));
    EXPECT_EQ("Fixture 101", *reinterpret_cast<std::string*>(bytes + 72));
    plugin->m_callbacks.OnPluginEvent = &CallbackA;
    EXPECT_EQ(reinterpret_cast<void*>(&CallbackA), *reinterpret_cast<void**>(bytes + 112));
    EXPECT_EQ(2610, plugin->getInterfaceVersion());
    EXPECT_EQ("Fixture Vendor", plugin->getVendor());
    std::vector<ProductRecord> versions;
    plugin->getProductVersionInfo(versions);
    ASSERT_EQ(2u, versions.size());
    EXPECT_EQ((ProductRecord{101, "Fixture 101", "fixture-main.so", "1.2.3.4", "main module", 7}), versions[0]);
    delete plugin;
}

}  // namespace
