// Lists: one element per item inside the record, no wrapper and no count; items of one list
// may arrive in separated runs; byte blocks carry one element per byte.

#include "WireTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(Lists, ItemsAreWrittenWithoutWrapperOrCount) {
    WireTestContext wire;
    Command command;
    command.name = "run";
    for (const char *n : {"a", "b", "c"}) {
        CommandParam p;
        p.name = n;
        p.value = std::string(n) + "1";
        command.parameters.push_back(p);
    }
    EXPECT_EQ("<c><name>run</name><parameters><name>a</name><value>a1</value></parameters>"
              "<parameters><name>b</name><value>b1</value></parameters>"
              "<parameters><name>c</name><value>c1</value></parameters></c>",
              wireBody(wire.writeRecord(command, "c")));

    CSoapNodeIDs ids;
    xsd__unsignedLong values[] = {5, 7};
    ids.__sizepulNodeIDs = 2;
    ids.pulNodeIDs = values;
    ids.ulError = 0;
    EXPECT_EQ("<cNodes><pulNodeIDs>5</pulNodeIDs><pulNodeIDs>7</pulNodeIDs><ulError>0</ulError></cNodes>",
              wireBody(wire.writeRecord(ids, "cNodes")));
}

// Absent and empty optional lists, and empty lists, write nothing; both read back absent.
TEST(Lists, EmptyListsWriteNothingAndReadBackAbsent) {
    WireTestContext wire;
    TaskArray tasks;
    tasks.array = nullptr;
    EXPECT_EQ("<TaskArray></TaskArray>", wireBody(wire.writeRecord(tasks, "TaskArray")));
    std::vector<Task> none;
    tasks.array = &none;
    const std::string message = wire.writeRecord(tasks, "TaskArray");
    EXPECT_EQ("<TaskArray></TaskArray>", wireBody(message));
    ASSERT_EQ(SOAP_OK, wire.readRecord(message, tasks, "TaskArray"));
    EXPECT_EQ(nullptr, tasks.array);

    CSoftwareInfo info;
    EXPECT_EQ("<i><mbComputerOnline>false</mbComputerOnline><ulError>0</ulError></i>",
              wireBody(wire.writeRecord(info, "i")));

    CSoapUserAccountListResponse accounts;
    const std::string answer = wire.writeRecord(accounts, "CSoapUserAccountListResponse");
    EXPECT_EQ("<CSoapUserAccountListResponse><return></return></CSoapUserAccountListResponse>", wireBody(answer));
    ASSERT_EQ(SOAP_OK, wire.readRecord(answer, accounts, "CSoapUserAccountListResponse"));
    EXPECT_EQ(nullptr, accounts.return_.list);

    GUX__MirroredProductInfo mirrored;
    const std::string versions = wire.writeRecord(mirrored, NULL);
    EXPECT_EQ("<GUX:MirroredProductInfo></GUX:MirroredProductInfo>", wireBody(versions));
    ASSERT_EQ(SOAP_OK, wire.readRecord(versions, mirrored, "GUX:MirroredProductInfo"));
    EXPECT_TRUE(mirrored.versions.empty());
}

TEST(Lists, ItemsInSeparatedRunsAreKeptInArrivalOrder) {
    WireTestContext wire;
    EntityInfo entity;
    ASSERT_EQ(SOAP_OK, wire.readRecord(wireEnvelope("<info><product-ids>1</product-ids><name>n</name>"
                                                    "<product-ids>2</product-ids><host>h</host>"
                                                    "<product-ids>3</product-ids></info>"),
                                       entity, "info"));
    EXPECT_EQ((std::vector<xsd__uint>{1, 2, 3}), entity.product_ids);
    EXPECT_EQ("n", entity.name);
    EXPECT_EQ("h", entity.host);

    Configuration configuration;
    ASSERT_EQ(SOAP_OK, wire.readRecord(wireEnvelope("<c><sections><name>s1</name></sections><name>cfg</name>"
                                                    "<sections><name>s2</name></sections></c>"),
                                       configuration, "c"));
    ASSERT_NE(nullptr, configuration.sections);
    ASSERT_EQ(2u, configuration.sections->size());
    EXPECT_EQ("s1", (*configuration.sections)[0].name);
    EXPECT_EQ("s2", (*configuration.sections)[1].name);
    EXPECT_EQ("cfg", configuration.name);

    CSoapNodeIDs ids;
    ASSERT_EQ(SOAP_OK, wire.readRecord(wireEnvelope("<n><pulNodeIDs>9</pulNodeIDs><ulError>1</ulError>"
                                                    "<pulNodeIDs>8</pulNodeIDs></n>"),
                                       ids, "n"));
    ASSERT_EQ(2, ids.__sizepulNodeIDs);
    EXPECT_EQ(9u, ids.pulNodeIDs[0]);
    EXPECT_EQ(8u, ids.pulNodeIDs[1]);
    EXPECT_EQ(1u, ids.ulError);
}

TEST(Lists, ByteBlockCarriesOneElementPerByte) {
    WireTestContext wire;
    unsigned char abc[] = {'a', 'b', 'c'};
    CSoapDynamicByteArray block;
    block.__sizepchData = 3;
    block.pchData = abc;
    block.ulError = 0;
    block.bTerminate = true;
    const std::string message = wire.writeRecord(block, "CSoapDynamicByteArray");
    EXPECT_EQ("<CSoapDynamicByteArray><pchData>97</pchData><pchData>98</pchData><pchData>99</pchData>"
              "<ulError>0</ulError><bTerminate>true</bTerminate></CSoapDynamicByteArray>",
              wireBody(message));
    CSoapDynamicByteArray back;
    ASSERT_EQ(SOAP_OK, wire.readRecord(message, back, "CSoapDynamicByteArray"));
    ASSERT_EQ(3, back.__sizepchData);
    EXPECT_EQ(0, std::memcmp(abc, back.pchData, 3));
    EXPECT_TRUE(back.bTerminate);

    CSoapDynamicByteArray empty;
    const std::string none = wire.writeRecord(empty, "b");
    EXPECT_EQ("<b><ulError>0</ulError><bTerminate>false</bTerminate></b>", wireBody(none));
    ASSERT_EQ(SOAP_OK, wire.readRecord(none, back, "b"));
    EXPECT_EQ(0, back.__sizepchData);
    EXPECT_EQ(nullptr, back.pchData);

    EXPECT_EQ(SOAP_TYPE, wire.readRecord(wireEnvelope("<b><pchData>256</pchData></b>"), back, "b"));
}

TEST(Lists, LargeByteBlockRoundTripsOnAContextWithRaisedLimit) {
    std::vector<unsigned char> bytes(300000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>((i * 7919u) >> 3);
    CSoapDynamicByteArray block;
    block.__sizepchData = static_cast<int>(bytes.size());
    block.pchData = bytes.data();

    WireTestContext wire;
    const std::string message = wire.writeRecord(block, "CSoapDynamicByteArray");
    CSoapDynamicByteArray back;
    ASSERT_EQ(SOAP_OK, wire.readRecord(message, back, "CSoapDynamicByteArray"));
    ASSERT_EQ(static_cast<int>(bytes.size()), back.__sizepchData);
    EXPECT_EQ(0, std::memcmp(bytes.data(), back.pchData, bytes.size()));

    // The runtime's own limit would refuse it: every context must raise it.
    WireTestContext limited;
    limited.soap()->maxoccurs = SOAP_MAXOCCURS;
    EXPECT_EQ(SOAP_OCCURS, limited.readRecord(message, back, "CSoapDynamicByteArray"));
}

TEST(Lists, ReportRowsTravelAsOneFlatRunAndReadBackAsOneRow) {
    WireTestContext wire;
    CSoapReportData report;
    report.m_ColumnHeaders = {"h1", "h2"};
    report.m_DataRows = {{"a", "b"}, {"c"}};
    const std::string message = wire.writeRecord(report, "CSoapReportData");
    EXPECT_EQ("<CSoapReportData><m-ColumnHeaders>h1</m-ColumnHeaders><m-ColumnHeaders>h2</m-ColumnHeaders>"
              "<m-DataRows>a</m-DataRows><m-DataRows>b</m-DataRows><m-DataRows>c</m-DataRows></CSoapReportData>",
              wireBody(message));
    CSoapReportData back;
    ASSERT_EQ(SOAP_OK, wire.readRecord(message, back, "CSoapReportData"));
    EXPECT_EQ((std::vector<std::string>{"h1", "h2"}), back.m_ColumnHeaders);
    ASSERT_EQ(1u, back.m_DataRows.size());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), back.m_DataRows[0]);
}

TEST(Lists, ListOfRecordsInAWrapper) {
    WireTestContext wire;
    std::vector<CSoapUserAccount> list(2);
    list[0].mcName = "admin";
    list[1].mcName = "user";
    list[1].muiAccountID = 2;
    CSoapUserAccountListResponse accounts;
    accounts.return_.list = &list;
    const std::string message = wire.writeRecord(accounts, "CSoapUserAccountListResponse");
    const std::string body = wireBody(message);
    EXPECT_EQ(0u, body.find("<CSoapUserAccountListResponse><return><list><muiAccountID>0</muiAccountID>"
                            "<mcName>admin</mcName>"))
        << body;
    CSoapUserAccountListResponse back;
    ASSERT_EQ(SOAP_OK, wire.readRecord(message, back, "CSoapUserAccountListResponse"));
    ASSERT_NE(nullptr, back.return_.list);
    ASSERT_EQ(2u, back.return_.list->size());
    EXPECT_EQ("user", (*back.return_.list)[1].mcName);
    EXPECT_EQ(2u, (*back.return_.list)[1].muiAccountID);
}

}  // namespace
