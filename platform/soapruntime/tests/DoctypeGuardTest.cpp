/*
 * Feeds handmade byte streams to CSoapDoctypeGuard and checks its two reasons for refusal: a
 * DOCTYPE in the XML, and an element with more than kMaxAttributes attributes. Small builders
 * produce plain envelopes and DIME messages, and tables pair each input with its expected verdict.
 * The same input is fed in pieces of several sizes, because the verdict must not depend on where
 * the data is cut. In DIME messages only the envelope counts, so the same text is tried there and
 * in an attachment.
 */
#include "soapruntime/CSoapDoctypeGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One DIME record: flags byte (version 1 and the given MB/ME/CF bits), type
// format, lengths, padded fields.
std::string DimeRecord(unsigned char flags, const std::string& id, const std::string& type, const std::string& data) {
    // Pads with zero bytes to a multiple of four, while the length fields keep the unpadded size:
    // "cid:id0" is announced as 7 bytes and takes up 8.
    auto pad = [](std::string s) {
        while (s.size() % 4) s.push_back('\0');
        return s;
    };
    std::string r;
    // The version sits above the three flag bits, so version 1 is 0x08; with MB | ME the byte
    // becomes 0x08 | 0x06 = 0x0E.
    r.push_back(static_cast<char>(0x08 | flags));
    r.push_back(static_cast<char>(type.empty() ? 0x00 : 0x10));
    r.push_back(0);
    r.push_back(0);  // no options
    // Lengths go out with the high byte first, and the cast keeps the low eight bits of each
    // shift. A data size of 300 is written as 0, 0, 1, 44.
    r.push_back(static_cast<char>(id.size() >> 8));
    r.push_back(static_cast<char>(id.size()));
    r.push_back(static_cast<char>(type.size() >> 8));
    r.push_back(static_cast<char>(type.size()));
    r.push_back(static_cast<char>(data.size() >> 24));
    r.push_back(static_cast<char>(data.size() >> 16));
    r.push_back(static_cast<char>(data.size() >> 8));
    r.push_back(static_cast<char>(data.size()));
    return r + pad(id) + pad(type) + pad(data);
}

// In the inputs below MB stands on the first record, ME on the last and CF on a chunk that another
// chunk follows.
constexpr unsigned char MB = 0x04, ME = 0x02, CF = 0x01;
const std::string kSoapType = "http://schemas.xmlsoap.org/soap/envelope/";
const std::string kEnvelope = "<SOAP-ENV:Envelope><SOAP-ENV:Body><a/></SOAP-ENV:Body></SOAP-ENV:Envelope>";
// Built from kEnvelope and so defined after it: objects in one source file are initialised in the
// order of their definitions.
const std::string kDoctype = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e \"boom\">]>" + kEnvelope;

// Feeds the bytes in pieces of at most step bytes; true when no DOCTYPE was found.
bool FeedAll(CSoapDoctypeGuard::Body body, const std::string& bytes, size_t step) {
    CSoapDoctypeGuard guard;
    guard.Reset(body);
    bool ok = true;
    // Feed stands before "&& ok", so it still runs for the pieces after a refusal, and one false
    // lasts to the end. With 20 bytes and a step of 7 the pieces are 7, 7 and 6; a step of 0 would
    // never advance.
    for (size_t i = 0; i < bytes.size(); i += step)
        ok = guard.Feed(bytes.data() + i, std::min(step, bytes.size() - i)) && ok;
    return ok;
}

}  // namespace

TEST(DoctypeGuardTest, FindsADoctypeInTheXmlPartOnly) {
    struct Case {
        const char* name;
        CSoapDoctypeGuard::Body body;
        std::string bytes;
        bool accepted;
    };
    const std::string attachmentWithDoctype = "<!DOCTYPE html><html></html>";
    // The near misses stop one letter short, and the stray "<" checks that a broken match starts
    // again at the second "<". In the chunked case the word is split between records: "<!DOC" has
    // 5 bytes, so 3 bytes of padding and a new header lie before "TYPE", and the guard must match
    // across them.
    const std::vector<Case> cases = {
        {"plain envelope", CSoapDoctypeGuard::Body::Plain, kEnvelope, true},
        {"plain with DOCTYPE", CSoapDoctypeGuard::Body::Plain, kDoctype, false},
        {"lower case", CSoapDoctypeGuard::Body::Plain, "<!doctype x>" + kEnvelope, false},
        {"inside the body", CSoapDoctypeGuard::Body::Plain,
         "<SOAP-ENV:Envelope><SOAP-ENV:Body><!DOCTYPE x></SOAP-ENV:Body></SOAP-ENV:Envelope>", false},
        {"comment and near misses", CSoapDoctypeGuard::Body::Plain, "<!-- c --><<!DOCTYP>" + kEnvelope, true},
        {"after a stray <", CSoapDoctypeGuard::Body::Plain, "<<!DOCTYPE x>" + kEnvelope, false},
        {"DIME envelope", CSoapDoctypeGuard::Body::Dime,
         DimeRecord(MB, "cid:id0", kSoapType, kEnvelope) + DimeRecord(ME, "id1", "application/octet-stream", "bytes"),
         true},
        {"DIME envelope with DOCTYPE", CSoapDoctypeGuard::Body::Dime,
         DimeRecord(MB | ME, "cid:id0", kSoapType, kDoctype), false},
        {"DOCTYPE in an attachment", CSoapDoctypeGuard::Body::Dime,
         DimeRecord(MB, "cid:id0", kSoapType, kEnvelope) + DimeRecord(ME, "id1", "text/html", attachmentWithDoctype),
         true},
        {"DOCTYPE in a later chunk of the envelope", CSoapDoctypeGuard::Body::Dime,
         DimeRecord(MB | CF, "cid:id0", kSoapType, "<?xml version=\"1.0\"?>") + DimeRecord(CF, "", "", "<!DOC") +
             DimeRecord(ME, "", "", "TYPE x>" + kEnvelope),
         false},
    };
    for (const Case& c : cases) {
        // Single bytes split every token, 3 and 7 do not fit DIME's steps of four, and the last
        // size passes everything in one call.
        for (size_t step : {size_t(1), size_t(3), size_t(7), c.bytes.size()}) {
            EXPECT_EQ(FeedAll(c.body, c.bytes, step), c.accepted) << c.name << ", pieces of " << step;
        }
    }
}

TEST(DoctypeGuardTest, ResetStartsAfreshAndDisableStopsLooking) {
    CSoapDoctypeGuard guard;
    guard.Reset(CSoapDoctypeGuard::Body::Plain);
    EXPECT_FALSE(guard.Feed(kDoctype.data(), kDoctype.size()));
    EXPECT_TRUE(guard.Found());
    // Found stays set after a refusal, so a guard used for another message has to be reset first.
    guard.Reset(CSoapDoctypeGuard::Body::Plain);
    EXPECT_FALSE(guard.Found());
    EXPECT_TRUE(guard.Feed(kEnvelope.data(), kEnvelope.size()));
    guard.Disable();
    EXPECT_FALSE(guard.Active());
    // The same bytes were refused at the start of this test; a disabled guard lets them pass.
    EXPECT_TRUE(guard.Feed(kDoctype.data(), kDoctype.size()));
}

namespace {

// An element with n attributes written as the pattern gives them.
std::string ElementWith(size_t n, const std::string& attribute) {
    std::string xml = "<SOAP-ENV:Envelope><SOAP-ENV:Body><a";
    // The index keeps the names distinct: for n = 2, "a" gives a0="1" a1="1", and "v" gives the
    // bare names v0 v1.
    for (size_t i = 0; i < n; ++i) xml += " " + attribute + std::to_string(i) + (attribute == "v" ? "" : "=\"1\"");
    return xml + "/></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

}  // namespace

TEST(DoctypeGuardTest, RefusesAnElementWithMoreAttributesThanTheBound) {
    const size_t bound = CSoapDoctypeGuard::kMaxAttributes;
    std::string quoted = "<a x=\"";
    std::string inComment = "<!-- <a";
    std::string inCData = "<a><![CDATA[<b";
    // Runs up to and including bound, so each string holds bound + 1 pieces that look like
    // attributes and would be refused if they were counted.
    for (size_t i = 0; i <= bound; ++i) {
        quoted += " y" + std::to_string(i) + "='1'";
        inComment += " y" + std::to_string(i) + "=\"1\"";
        inCData += " y" + std::to_string(i) + "=\"1\"";
    }
    struct Case {
        const char* what;
        std::string xml;
        bool accepted;
    };
    // Two elements that each reach the bound show that the count starts again with each element.
    // The quotes in the last comment must not open a quoted value, or the oversized element behind
    // it would be missed.
    const Case cases[] = {
        {"as many as the bound", ElementWith(bound, "a"), true},
        {"one more", ElementWith(bound + 1, "a"), false},
        {"one more without values", ElementWith(bound + 1, "v"), false},
        {"the bound on each of many elements", ElementWith(bound, "a") + ElementWith(bound, "a"), true},
        {"attribute text inside one quoted value", quoted + "\"/>", true},
        {"attribute text inside a comment", inComment + " --><a/>", true},
        {"attribute text inside CDATA", inCData + "]]></a>", true},
        {"a comment before the element", "<!-- \" ' -->" + ElementWith(bound + 1, "a"), false},
    };
    for (const Case& c : cases) {
        for (const size_t step : {size_t(1), size_t(7), c.xml.size()}) {
            // The loop of FeedAll is repeated here because the guard itself is asked for its
            // reason afterwards.
            CSoapDoctypeGuard guard;
            guard.Reset(CSoapDoctypeGuard::Body::Plain);
            bool ok = true;
            for (size_t i = 0; i < c.xml.size(); i += step)
                ok = guard.Feed(c.xml.data() + i, std::min(step, c.xml.size() - i)) && ok;
            EXPECT_EQ(ok, c.accepted) << c.what << ", pieces of " << step;
            // None of these inputs contains a DOCTYPE, so every refusal has to come from the
            // attribute count.
            EXPECT_EQ(guard.TooManyAttributes(), !c.accepted) << c.what;
        }
    }
    // In a DIME message only the envelope counts; attachments are data.
    const std::string dime = DimeRecord(MB, "", kSoapType, ElementWith(bound + 1, "a")) + DimeRecord(ME, "", "", "x");
    const std::string attachment =
        DimeRecord(MB, "", kSoapType, kEnvelope) + DimeRecord(ME, "", "", ElementWith(bound + 1, "a"));
    // Pieces of five bytes are shorter than the 12-byte record header, so each header arrives in
    // several parts.
    EXPECT_FALSE(FeedAll(CSoapDoctypeGuard::Body::Dime, dime, 5));
    EXPECT_TRUE(FeedAll(CSoapDoctypeGuard::Body::Dime, attachment, 5));
}
