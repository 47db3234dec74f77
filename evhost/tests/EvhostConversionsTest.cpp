// The conversions between the configuration store and the wire Configuration.

#include "evhost/EvhostConversions.h"

#include <gtest/gtest.h>

namespace {

// The wire objects built by ConfigToWire are allocated in the soap context, so they are valid only
// until the destructor runs. With SOAP_C_UTFSTRING the context's char strings hold UTF-8.
class EvhostConversionsTest : public ::testing::Test {
protected:
    EvhostConversionsTest() : m_soap(soap_new1(SOAP_C_UTFSTRING)) {}
    ~EvhostConversionsTest() override {
        // The order matters: first the class instances that the context manages, then its other
        // data, and the context itself last.
        soap_destroy(m_soap);
        soap_end(m_soap);
        soap_free(m_soap);
    }
    struct soap* m_soap;
};

TEST_F(EvhostConversionsTest, TheStoreTravelsAndComesBackWhole) {
    BasicConfig store;
    store.manual_set(L"evhost.general", L"smtp_to", L"admin@example.org");
    store.manual_set(L"evhost.general", L"max_event_age", L"86400");
    store.manual_set(L"evhost.rule1", L"enable", L"true");
    store.manual_set(L"communication", L"smtp_from", L"\u00e9v\u00e8nements@example.org");
    store.add_section(L"empty");

    Configuration wire;
    ConfigToWire(store, m_soap, wire);
    ASSERT_NE(wire.sections, nullptr);
    // The section without keys travels too, which makes four. Sections keep the order in which
    // they were added, and the indexes 0 and 2 below rely on that.
    ASSERT_EQ(wire.sections->size(), 4u);
    const Section& general = (*wire.sections)[0];
    EXPECT_EQ(general.name, "evhost.general");
    EXPECT_EQ(general.label, "evhost.general");
    ASSERT_NE(general.parameters, nullptr);
    ASSERT_EQ(general.parameters->size(), 2u);
    EXPECT_EQ((*general.parameters)[0].name, "smtp_to");
    EXPECT_EQ((*general.parameters)[0].label, "smtp_to");
    EXPECT_EQ((*general.parameters)[0].value, "admin@example.org");
    EXPECT_EQ((*general.parameters)[0].flags, READ_WRITE);
    // In UTF-8 the two accented letters take two bytes each, C3 A9 and C3 A8.
    EXPECT_EQ((*wire.sections)[2].parameters->front().value, "\xC3\xA9v\xC3\xA8nements@example.org");

    // This store starts empty, so whatever is found in it came over the wire.
    BasicConfig back;
    ASSERT_TRUE(WireToConfig(&wire, back));
    EXPECT_EQ(back.find_value(L"evhost.general", L"max_event_age"), L"86400");
    EXPECT_EQ(back.find_value(L"communication", L"smtp_from"), L"\u00e9v\u00e8nements@example.org");
    EXPECT_EQ(back.find_value(L"evhost.rule1", L"enable"), L"true");
}

// WireToConfig merges: it overwrites "smtp_to", adds "drop_old_events" and leaves the port, which
// the wire does not mention.
TEST_F(EvhostConversionsTest, AConfigurationSetsItsKeysAndLeavesTheOthers) {
    BasicConfig store;
    store.manual_set(L"evhost.communication", L"port", L"7005");
    store.manual_set(L"evhost.general", L"smtp_to", L"old@example.org");

    // The wire structures hold plain pointers to these vectors, which therefore have to live until
    // WireToConfig has returned.
    std::vector<Parameter> parameters(2);
    parameters[0].name = "smtp_to";
    parameters[0].value = "new@example.org";
    parameters[1].name = "drop_old_events";
    parameters[1].value = "true";
    std::vector<Section> sections(2);
    sections[0].name = "EVHOST.GENERAL";  // names compare without case
    sections[0].parameters = &parameters;
    sections[1].name = "no parameters";
    Configuration wire;
    wire.sections = &sections;

    ASSERT_TRUE(WireToConfig(&wire, store));
    EXPECT_EQ(store.find_value(L"evhost.general", L"smtp_to"), L"new@example.org");
    EXPECT_EQ(store.find_value(L"evhost.general", L"drop_old_events"), L"true");
    EXPECT_EQ(store.find_value(L"evhost.communication", L"port"), L"7005");
    // A section that brings no parameters is not created in the store.
    EXPECT_FALSE(store.has_section(L"no parameters"));
}

TEST_F(EvhostConversionsTest, NoSectionsIsNoConfiguration) {
    BasicConfig store;
    store.manual_set(L"evhost.general", L"smtp_to", L"old@example.org");
    std::vector<Section> none;
    Configuration withoutList;
    Configuration withEmptyList;
    withEmptyList.sections = &none;
    // A null pointer, a missing list and an empty list are treated alike: the result is false and
    // the store keeps its one section. All three cases share the store, so a change made by one
    // would show in the next.
    for (const Configuration* wire : std::vector<const Configuration*>{nullptr, &withoutList, &withEmptyList}) {
        EXPECT_FALSE(WireToConfig(wire, store));
        EXPECT_EQ(store.getConfig().size(), 1u);
    }
}

// The sources are passed apart from the filter, because a filter may be absent while the choice of
// sources still applies.
TEST_F(EvhostConversionsTest, AFilterBecomesTheSelectionOfItsSources) {
    EventFilter filter;
    filter.product_ids = {20, 30};
    filter.event_types = {7};
    filter.event_subtypes = {3, 4};
    filter.start_time = 100;
    filter.end_time = 200;
    const CDbEventQuery query = ToDbQuery({1, 2}, &filter);
    ASSERT_TRUE(query.actorIds.has_value());
    EXPECT_EQ(*query.actorIds, std::vector<uint32_t>({1, 2}));
    EXPECT_EQ(query.productIds, std::vector<uint32_t>({20, 30}));
    EXPECT_EQ(query.types, std::vector<uint32_t>({7}));
    EXPECT_EQ(query.subtypes, std::vector<uint32_t>({3, 4}));
    EXPECT_EQ(query.startTime, 100);
    EXPECT_EQ(query.endTime, 200);

    // No sources selects none; no filter restricts nothing else.
    const CDbEventQuery none = ToDbQuery({}, nullptr);
    // The list has to be present even when it is empty, so that "no sources" is not taken for "no
    // restriction by source".
    ASSERT_TRUE(none.actorIds.has_value());
    EXPECT_TRUE(none.actorIds->empty());
    // A time of -1 leaves that end of the range open.
    EXPECT_EQ(none.startTime, -1);
    EXPECT_EQ(none.endTime, -1);
}

}  // namespace
