// Two default sets: what a record made in code holds, and what a record read from the wire
// holds for every element the sender left out.

#include "WireTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(RecordDefaults, TaskMadeInCodeIsDueEveryDayAndNotYetRun) {
    const std::time_t before = std::time(nullptr);
    Task task;
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(WEEKDAY_ALL, task.weekDays);
    EXPECT_EQ(TASK_EXEC_NOT_TIME, task.state);
    EXPECT_TRUE(task.doCatchUp);
    EXPECT_EQ(-1, task.clienttimezoneoffset);
    EXPECT_GE(task.start, before);
    EXPECT_LE(task.start, after);
    EXPECT_EQ(ONE_TIME, task.periodicity);
    EXPECT_EQ(0, task.lastRun);
    EXPECT_EQ(0u, task.id);
    EXPECT_TRUE(task.command.parameters.empty());

    task.name = "x";
    task.start = 1700000000;
    WireTestContext wire;
    EXPECT_EQ("<Task><name>x</name><id>0</id><command><name/></command>"
              "<periodicity>ONE-TIME</periodicity><state>TASK-EXEC-NOT-TIME</state>"
              "<start>1700000000</start><lastRun>0</lastRun><username/><password/>"
              "<entity-id>0</entity-id><userdefinedInterval>0</userdefinedInterval>"
              "<userdefinedIntervalSeconds>0</userdefinedIntervalSeconds><weekDays>127</weekDays>"
              "<creationTime>0</creationTime><doCatchUp>true</doCatchUp>"
              "<clienttimezoneoffset>-1</clienttimezoneoffset></Task>",
              wireBody(wire.writeRecord(task, "Task")));
}

TEST(RecordDefaults, TaskReadWithOnlyANameHasTheReadDefaults) {
    WireTestContext wire;
    Task task;
    task.doCatchUp = false;
    task.clienttimezoneoffset = 60;
    ASSERT_EQ(SOAP_OK, wire.readRecord(wireEnvelope("<Task><name>x</name></Task>"), task, "Task"));
    EXPECT_EQ("x", task.name);
    EXPECT_EQ(0, task.weekDays);
    EXPECT_EQ(TASK_EXEC_SUCCESS, task.state);
    EXPECT_EQ(0, task.start);
    EXPECT_TRUE(task.doCatchUp);
    EXPECT_EQ(-1, task.clienttimezoneoffset);
}

// An element without text is no value of a number, truth value or enumeration: the reader
// fails the message rather than taking 0 or false for a field whose read default is not.
TEST(RecordDefaults, EmptyValueElementsFailTheMessage) {
    const struct {
        const char *body;
        int error;
    } cases[] = {
        {"<Task><doCatchUp/></Task>", SOAP_EMPTY},
        {"<Task><doCatchUp></doCatchUp></Task>", SOAP_EMPTY},
        {"<Task><clienttimezoneoffset/></Task>", SOAP_EMPTY},
        {"<Task><lastRun/></Task>", SOAP_EMPTY},
        {"<Task><weekDays/></Task>", SOAP_TYPE},
    };
    for (const auto &c : cases) {
        WireTestContext wire;
        Task task;
        EXPECT_EQ(c.error, wire.readRecord(wireEnvelope(c.body), task, "Task")) << c.body;
    }
}

TEST(RecordDefaults, ExtTaskHasTheReadDefaultsAlsoWhenMadeInCode) {
    ExtTask made;
    EXPECT_EQ(0, made.weekDays);
    EXPECT_EQ(TASK_EXEC_SUCCESS, made.state);
    EXPECT_EQ(0, made.start);
    EXPECT_TRUE(made.doCatchUp);
    EXPECT_EQ(-1, made.clienttimezoneoffset);
    EXPECT_EQ(0u, made.NodeID);
    EXPECT_FALSE(made.inheritedTask);

    WireTestContext wire;
    ExtTask read;
    read.doCatchUp = false;
    read.NodeID = 7;
    ASSERT_EQ(SOAP_OK, wire.readRecord(wireEnvelope("<task xsi:type=\"ExtTask\"><name>t</name></task>"), read, "task"));
    EXPECT_EQ("t", read.name);
    EXPECT_TRUE(read.doCatchUp);
    EXPECT_EQ(-1, read.clienttimezoneoffset);
    EXPECT_EQ(0u, read.NodeID);
    EXPECT_EQ(0, read.weekDays);
}

// Records whose flags or bounds differ between code and wire: the value made in code, the
// element it is written as, and the value read from a record without that element.
TEST(RecordDefaults, FlagsAndBoundsDifferBetweenCodeAndWire) {
    WireTestContext wire;

    Configuration configuration;
    EXPECT_EQ(configuration_na, configuration.flags);
    EXPECT_EQ(nullptr, configuration.sections);
    EXPECT_EQ("<Configuration><name/><flags>configuration-na</flags></Configuration>",
              wireBody(wire.writeRecord(configuration, "Configuration")));
    ASSERT_EQ(SOAP_OK, wire.readRecord(wireEnvelope("<Configuration><name>c</name></Configuration>"), configuration,
                                       "Configuration"));
    EXPECT_EQ(configuration_empty, configuration.flags);

    Parameter parameter;
    EXPECT_EQ(READ_WRITE, parameter.flags);
    EXPECT_EQ(MP_STRING, parameter.type);
    const std::string written = wireBody(wire.writeRecord(parameter, "parameters"));
    EXPECT_NE(std::string::npos, written.find("<flags>READ-WRITE</flags>")) << written;
    EXPECT_NE(std::string::npos, written.find("<type>MP-STRING</type>")) << written;
    ASSERT_EQ(SOAP_OK,
              wire.readRecord(wireEnvelope("<parameters><name>p</name></parameters>"), parameter, "parameters"));
    EXPECT_EQ(READ_ONLY, parameter.flags);

    EventFilter filter;
    EXPECT_EQ(-1, filter.start_time);
    EXPECT_EQ(-1, filter.end_time);
    EXPECT_EQ("<ev-flt><start-time>-1</start-time><end-time>-1</end-time></ev-flt>",
              wireBody(wire.writeRecord(filter, "ev-flt")));
    ASSERT_EQ(SOAP_OK,
              wire.readRecord(wireEnvelope("<ev-flt><product-ids>3</product-ids></ev-flt>"), filter, "ev-flt"));
    EXPECT_EQ(0, filter.start_time);
    EXPECT_EQ(0, filter.end_time);
    ASSERT_EQ(1u, filter.product_ids.size());
    EXPECT_EQ(3u, filter.product_ids[0]);
}

TEST(RecordDefaults, RecordWithoutChildrenReadsAllDefaults) {
    WireTestContext wire;
    RepEntEvent event;
    event.event_level = REP_LEVEL_ERROR;
    event.msg = "old";
    ASSERT_EQ(SOAP_OK, wire.readRecord(wireEnvelope("<ev/>"), event, "ev"));
    EXPECT_EQ(REP_LEVEL_CRITICAL, event.event_level);
    EXPECT_EQ(REP_ATTR_NONE, event.event_attribute);
    EXPECT_EQ("", event.msg);

    GUX__Product product;
    product.languageid = soaplanguageIDDE;
    ASSERT_EQ(SOAP_OK, wire.readRecord(wireEnvelope("<products></products>"), product, "products"));
    EXPECT_EQ(soaplanguageIDALL, product.languageid);
    EXPECT_EQ("", product.name);
}

}  // namespace
