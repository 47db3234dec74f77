// The programs' namespace tables: what the envelope declares, in order, and which
// namespaces a reader also accepts.

#include "WireTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const std::string kStandard = "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
                              " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
                              " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                              " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";

TEST(Namespaces, EnvelopeDeclaresTheProgramsTableInOrder) {
    const struct {
        const char *program;
        const struct Namespace *table;
        std::string declarations;
    } cases[] = {
        {"server and console", server_namespaces,
         kStandard + " xmlns:Agent=\"urn:EnterpriseAgent\" xmlns:Evhost=\"urn:EnterpriseEvhost\""
                     " xmlns:GUX=\"urn:EnterpriseGUX\" xmlns:UpMgr=\"urn:EnterpriseUpMgr\""
                     " xmlns:Server=\"urn:EnterpriseServer\" xmlns:Get-Evhost=\"http://tempuri.org/Get-Evhost.xsd\""},
        {"agent", agent_namespaces,
         kStandard + " xmlns:Evhost=\"urn:EnterpriseEvhost\" xmlns:UpMgr=\"urn:EnterpriseUpMgr\""
                     " xmlns:Server=\"urn:EnterpriseServer\" xmlns:Agent=\"urn:EnterpriseAgent\""},
        {"evhost", evhost_namespaces, kStandard + " xmlns:Evhost=\"urn:EnterpriseEvhost\""},
    };
    for (const auto &c : cases) {
        WireTestContext wire(c.table);
        NodeInfo info;
        EXPECT_EQ("<SOAP-ENV:Envelope " + c.declarations + ">",
                  wireEnvelopeStartTag(wire.writeRecord(info, "NodeInfo")))
            << c.program;
    }
}

TEST(Namespaces, RuntimeDefaultTableIsTheFullOne) {
    EXPECT_EQ(server_namespaces, static_cast<const struct Namespace *>(namespaces));
    size_t rows = 0;
    while (namespaces[rows].id) ++rows;
    EXPECT_EQ(10u, rows);
    EXPECT_STREQ("Get-Evhost", namespaces[9].id);

    // A context that was given no table of its own declares all ten.
    struct soap *soap = soap_new1(SOAP_C_UTFSTRING);
    std::ostringstream out;
    soap->os = &out;
    soap_begin(soap);
    ASSERT_EQ(SOAP_OK, soap_begin_send(soap) || soap_envelope_begin_out(soap) || soap_body_begin_out(soap) ||
                           soap_body_end_out(soap) || soap_envelope_end_out(soap) || soap_end_send(soap));
    EXPECT_NE(std::string::npos, out.str().find("xmlns:Get-Evhost=\"http://tempuri.org/Get-Evhost.xsd\">"));
    soap_end(soap);
    soap_free(soap);
}

// Version-specific standard namespaces also match their patterns; record names are matched
// by namespace, not by prefix.
TEST(Namespaces, ReaderMatchesNamespacesNotPrefixes) {
    const std::string soap12 =
        "<?xml version=\"1.0\"?><e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\""
        " xmlns:i=\"http://www.w3.org/1999/XMLSchema-instance\" xmlns:m=\"urn:EnterpriseGUX\"><e:Body>"
        "<m:MirroredProductInfo><versions><productName i:type=\"s:string\" xmlns:s=\"http://www.w3.org/2001/XMLSchema\">"
        "p</productName></versions></m:MirroredProductInfo></e:Body></e:Envelope>";
    WireTestContext wire;
    GUX__MirroredProductInfo info;
    ASSERT_EQ(SOAP_OK, wire.readRecord(soap12, info, "GUX:MirroredProductInfo"));
    ASSERT_EQ(1u, info.versions.size());
    EXPECT_EQ("p", info.versions[0].productName);

    const std::string otherNamespace =
        wireEnvelope("<m:MirroredProductInfo xmlns:m=\"urn:EnterpriseAgent\"><versions/></m:MirroredProductInfo>");
    EXPECT_EQ(SOAP_TAG_MISMATCH, wire.readRecord(otherNamespace, info, "GUX:MirroredProductInfo"));
}

TEST(Namespaces, UpdateMirrorRecordsAreQualifiedAndTheirFieldsAreNot) {
    WireTestContext wire;
    GUX__Product product;
    product.name = "p";
    product.languageid = soaplanguageIDEN;
    EXPECT_EQ("<GUX:Product><name>p</name><vekID>0</vekID><productName/><displayName/>"
              "<processortype>soapprocessorTypeALL</processortype><languageid>soaplanguageIDEN</languageid>"
              "<platformid>soapplatFormIDAll</platformid><processor/><language/><platform/></GUX:Product>",
              wireBody(wire.writeRecord(product, NULL)));
    EXPECT_EQ(SOAP_TYPE, wire.readRecord(wireEnvelope("<GUX:Product><languageid>soaplanguageIDXX</languageid>"
                                                      "</GUX:Product>"),
                                         product, "GUX:Product"));
}

}  // namespace
