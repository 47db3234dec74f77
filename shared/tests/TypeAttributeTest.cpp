// xsi:type appears on ExtTask elements only; a value reached twice in one message is
// written once as an independent element named after its type and referred to by href.

#include "WireTestSupport.h"

#include <gtest/gtest.h>

namespace {

size_t countOf(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(TypeAttribute, ExtTaskElementsCarryTheirType) {
    WireTestContext wire;
    std::vector<ExtTask> tasks(2);
    tasks[0].name = "first";
    tasks[0].NodeName = "group";
    tasks[0].NodeID = 4;
    tasks[1].name = "second";
    tasks[1].inheritedTask = true;
    ExtTaskArrayResponse answer;
    answer.return_.array = &tasks;
    const std::string message = wire.writeRecord(answer, "ExtTaskArrayResponse");
    const std::string body = wireBody(message);
    EXPECT_EQ(0u, body.find("<ExtTaskArrayResponse><return><array xsi:type=\"ExtTask\"><name>first</name>")) << body;
    EXPECT_EQ(2u, countOf(message, "xsi:type")) << body;
    EXPECT_NE(std::string::npos, body.find("<clienttimezoneoffset>-1</clienttimezoneoffset><NodeName>group</NodeName>"
                                           "<NodeID>4</NodeID><inheritedTask>false</inheritedTask></array>"))
        << body;

    ExtTaskArrayResponse back;
    ASSERT_EQ(SOAP_OK, wire.readRecord(message, back, "ExtTaskArrayResponse"));
    ASSERT_NE(nullptr, back.return_.array);
    ASSERT_EQ(2u, back.return_.array->size());
    EXPECT_EQ("group", (*back.return_.array)[0].NodeName);
    EXPECT_EQ(4u, (*back.return_.array)[0].NodeID);
    EXPECT_TRUE((*back.return_.array)[1].inheritedTask);

    ExtTask single;
    EXPECT_EQ(0u, wireBody(wire.writeRecord(single, "task")).find("<task xsi:type=\"ExtTask\">"));
}

TEST(TypeAttribute, ExtTaskItemsAreReadWithOrWithoutTheAttribute) {
    WireTestContext wire;
    ExtTaskArray tasks;
    ASSERT_EQ(SOAP_OK, wire.readRecord(wireEnvelope("<a><array><name>plain</name><NodeID>1</NodeID></array>"
                                                    "<array xsi:type=\"ExtTask\"><name>typed</name><NodeID>2</NodeID>"
                                                    "</array></a>"),
                                       tasks, "a"));
    ASSERT_NE(nullptr, tasks.array);
    ASSERT_EQ(2u, tasks.array->size());
    EXPECT_EQ(1u, (*tasks.array)[0].NodeID);
    EXPECT_EQ("typed", (*tasks.array)[1].name);
    EXPECT_EQ(2u, (*tasks.array)[1].NodeID);
}

TEST(TypeAttribute, NoOtherElementCarriesAType) {
    WireTestContext wire;
    std::vector<Parameter> parameters(1);
    std::vector<Section> sections(1);
    sections[0].parameters = &parameters;
    PendingOpInfo info;
    info.configData.sections = &sections;
    info.fileList = {"a", "b"};
    std::vector<Task> tasks(1);
    PendingOpInfoResponse answer;
    answer.return_ = info;
    EXPECT_EQ(0u, countOf(wire.writeRecord(answer, "PendingOpInfoResponse"), "xsi:type"));

    TaskArrayResponse taskAnswer;
    taskAnswer.return_.array = &tasks;
    EXPECT_EQ(0u, countOf(wire.writeRecord(taskAnswer, "TaskArrayResponse"), "xsi:type"));

    EventInfoArrayResponse events;
    std::vector<EventInfo> list(1);
    list[0].ent.product_ids = {1, 2};
    events.return_.array = &list;
    EXPECT_EQ(0u, countOf(wire.writeRecord(events, "EventInfoArrayResponse"), "xsi:type"));
}

// Two records share one optional record and one optional text (a copy shares what it holds
// through pointers). The shared values are written once, after the records, as elements
// named after their schema type without xsi:type, and both references read back.
TEST(TypeAttribute, SharedValuesUseTheMultiReferenceEncoding) {
    WireTestContext wire;
    Configuration shared;
    shared.name = "template";
    CCompleteConfigData first;
    first.mpcInheritableData = nullptr;
    first.mpcTemplate = &shared;
    CCompleteConfigData second = first;

    char text[] = "same text";
    CSoapStringNodeIDAndError a;
    a.mszString = text;
    CSoapStringNodeIDAndError b = a;

    const std::string message = wire.write(
        [&](struct soap *s) {
            soap_serialize_CCompleteConfigData(s, &first);
            soap_serialize_CCompleteConfigData(s, &second);
            a.soap_serialize(s);
            b.soap_serialize(s);
        },
        [&](struct soap *s) {
            return soap_out_CCompleteConfigData(s, "first", -1, &first, "") ||
                   soap_out_CCompleteConfigData(s, "second", -1, &second, "") || a.soap_out(s, "a", -1, "") ||
                   b.soap_out(s, "b", -1, "") || soap_putindependent(s);
        });
    const std::string body = wireBody(message);
    EXPECT_EQ(1u, countOf(body, "<Configuration id=\"")) << body;
    EXPECT_EQ(1u, countOf(body, "<xsd:string id=\"")) << body;
    EXPECT_EQ(2u, countOf(body, "<mpcTemplate href=\"#")) << body;
    EXPECT_EQ(2u, countOf(body, "<mszString href=\"#")) << body;
    EXPECT_EQ(0u, countOf(body, "<id")) << body;
    EXPECT_EQ(0u, countOf(body, "xsi:type")) << body;

    CCompleteConfigData readFirst, readSecond;
    CSoapStringNodeIDAndError readA, readB;
    ASSERT_EQ(SOAP_OK, wire.read(message, [&](struct soap *s) -> void * {
        soap_default_CCompleteConfigData(s, &readFirst);
        soap_default_CCompleteConfigData(s, &readSecond);
        readA.soap_default(s);
        readB.soap_default(s);
        if (!soap_in_CCompleteConfigData(s, "first", &readFirst, "") ||
            !soap_in_CCompleteConfigData(s, "second", &readSecond, "") || !readA.soap_in(s, "a", "") ||
            !readB.soap_in(s, "b", "") || soap_getindependent(s))
            return nullptr;
        return &readFirst;
    }));
    ASSERT_NE(nullptr, readFirst.mpcTemplate);
    ASSERT_NE(nullptr, readSecond.mpcTemplate);
    EXPECT_EQ("template", readFirst.mpcTemplate->name);
    EXPECT_EQ("template", readSecond.mpcTemplate->name);
    ASSERT_NE(nullptr, readA.mszString);
    ASSERT_NE(nullptr, readB.mszString);
    EXPECT_STREQ("same text", readA.mszString);
    EXPECT_STREQ("same text", readB.mszString);
}

// A shared optional list has no element of its own to refer to: it is written in place at
// each reference, with no stray element after the body's element.
TEST(TypeAttribute, SharedListIsWrittenAtEveryReference) {
    WireTestContext wire;
    std::vector<DWORD> ids = {3, 4};
    CSoftwareInfoResponse answer;
    answer.return_.mpcSoftwareNodesUnion = &ids;
    answer.return_.mpcSoftwareNodesIntersection = &ids;
    const std::string message = wire.writeRecord(answer, "CSoftwareInfoResponse");
    EXPECT_EQ("<CSoftwareInfoResponse><return><mpcSoftwareNodesUnion>3</mpcSoftwareNodesUnion>"
              "<mpcSoftwareNodesUnion>4</mpcSoftwareNodesUnion><mpcSoftwareNodesIntersection>3"
              "</mpcSoftwareNodesIntersection><mpcSoftwareNodesIntersection>4</mpcSoftwareNodesIntersection>"
              "<mbComputerOnline>false</mbComputerOnline><ulError>0</ulError></return></CSoftwareInfoResponse>",
              wireBody(message));
    CSoftwareInfoResponse back;
    ASSERT_EQ(SOAP_OK, wire.readRecord(message, back, "CSoftwareInfoResponse"));
    ASSERT_NE(nullptr, back.return_.mpcSoftwareNodesIntersection);
    EXPECT_EQ((std::vector<DWORD>{3, 4}), *back.return_.mpcSoftwareNodesIntersection);
}

// A reference finds its value by id before or after it; an independent element is typed
// by its name or by its xsi:type.
TEST(TypeAttribute, ReferencesResolveBeforeAndAfter) {
    const char *bodies[] = {
        "<first><mpcTemplate href=\"#t1\"/></first><second><mpcTemplate href=\"#t1\"/></second>"
        "<Configuration id=\"t1\"><name>shared</name></Configuration>",
        "<first><mpcTemplate id=\"t1\"><name>shared</name></mpcTemplate></first>"
        "<second><mpcTemplate href=\"#t1\"/></second>",
        "<first><mpcTemplate href=\"#t1\"/></first><second><mpcTemplate href=\"#t1\"/></second>"
        "<id id=\"t1\" xsi:type=\"Configuration\"><name>shared</name></id>",
    };
    for (const char *body : bodies) {
        WireTestContext wire;
        CCompleteConfigData first, second;
        ASSERT_EQ(SOAP_OK, wire.read(wireEnvelope(body), [&](struct soap *s) -> void * {
            soap_default_CCompleteConfigData(s, &first);
            soap_default_CCompleteConfigData(s, &second);
            if (!soap_in_CCompleteConfigData(s, "first", &first, "") ||
                !soap_in_CCompleteConfigData(s, "second", &second, "") || soap_getindependent(s))
                return nullptr;
            return &first;
        })) << body;
        ASSERT_NE(nullptr, first.mpcTemplate) << body;
        ASSERT_NE(nullptr, second.mpcTemplate) << body;
        EXPECT_EQ("shared", first.mpcTemplate->name) << body;
        EXPECT_EQ("shared", second.mpcTemplate->name) << body;
    }
}

// An href to an id that the message does not hold fails the message.
TEST(TypeAttribute, DanglingReferenceFailsTheMessage) {
    WireTestContext wire;
    CCompleteConfigData data;
    EXPECT_NE(SOAP_OK, wire.read(wireEnvelope("<d><mpcTemplate href=\"#nowhere\"/></d>"), [&](struct soap *s) {
        soap_default_CCompleteConfigData(s, &data);
        return soap_get_CCompleteConfigData(s, &data, "d", NULL);
    }));
}

}  // namespace
