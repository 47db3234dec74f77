/*
 * Sends DIME attachments both ways over a loopback SOAP connection and checks where the bytes end
 * up: uploads go to disk through an armed target or stay in memory, and answers go into a file or
 * a buffer. The fixture starts a server before each test; its handlers record what arrived, and
 * tests compare that record with the source. Order matters throughout: setupDimeWrite must precede
 * installFile on the same connection, and the client's receive hooks must be set before the call
 * whose answer they take. Failures are read from fault texts, thrown exceptions and the hook
 * pointers of the soap context.
 */
#include "SoapTestSupport.h"

#include "soapruntime/SoapFault.h"

#include "corlibw/Exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>

#include <unistd.h>

namespace {

// Large enough that one copy in memory stands out clearly from ordinary heap use; 20u << 20 is
// 20971520, which still fits the int sizes compared below.
constexpr size_t kBig = 20u << 20;  // 20 MiB

class DimeStreamTest : public ::testing::Test {
protected:
    // The upload target is set before Start so that it is in place when the first call arrives. A
    // failed ASSERT leaves SetUp, and gtest then does not run the test body.
    void SetUp() override {
        server.handlers().uploadTarget = dir.file("received.bin");
        ASSERT_TRUE(server.Start());
        endpoint = server.endpoint();
    }

    // Sends the file at source to Agent:installFile, after Agent:setupDimeWrite
    // on the same connection when armed. Returns the call's status.
    int Upload(const std::string& source, bool armed, ClientContext& client) {
        unsigned int product = 3;
        struct empty out;
        if (armed) {
            const int rc = soap_call_Agent__setupDimeWrite(client.soap(), endpoint.c_str(), nullptr, &product,
                                                           const_cast<char*>("x.bin"), nullptr, &out);
            // A failed setup is returned as it is, and installFile is not tried.
            if (rc != SOAP_OK) return rc;
            // Frees the first answer's data but leaves the connection open. Callers pass a
            // ClientContext(true) for that: on a new connection the armed target would not be
            // found.
            vCleanupSoapData(client.soap());
        }
        struct xsd__base64Binary file;
        // Opens the source and fills in file; a source that cannot be opened throws here, before
        // installFile is sent.
        DimeSendFile(client.soap(), file, source, "application/octet-stream", "File");
        return soap_call_Agent__installFile(client.soap(), endpoint.c_str(), nullptr, &product, &file, &out);
    }

    // Declared before server and therefore destroyed after it, so the server is gone before the
    // directory its handlers write into.
    TempDir dir;
    // Streaming needs no login here: the connections count as logged in.
    LoopbackServer server{LoopbackServer::Options::LoggedIn()};
    std::string endpoint;
};

}  // namespace

TEST_F(DimeStreamTest, ABigAttachmentStreamsToDiskWithoutBeingHeldInMemory) {
    const std::string content = PatternBytes(kBig);
    const std::string source = dir.file("source.bin");
    WriteFile(source, content);
    // Without a usable measurement the test still checks sizes and content and only leaves out the
    // two limits on heap growth.
    const bool measure = HeapMeasureWorks();
    if (!measure) std::cerr << "heap use cannot be measured here; memory is not checked\n";
    struct Case {
        bool armed;
    };
    for (const Case c : {Case{true}, Case{false}}) {
        // A new client for each pass gives a new connection, so the unarmed pass cannot meet a
        // target armed by the pass before.
        ClientContext client(true);
        // Read after content and client exist, so neither counts as growth. Server and client
        // share this process, which makes the handler's later reading comparable with this one.
        const size_t before = HeapBytesInUse();
        ASSERT_EQ(Upload(source, c.armed, client), SOAP_OK) << "armed " << c.armed;
        const TestHandlers::Upload upload = server.handlers().LastUpload();
        EXPECT_EQ(upload.type, "application/octet-stream");
        EXPECT_EQ(upload.option, "File");
        // Signed, so a heap that shrank gives a negative number and not a huge one that would
        // break the upper limit.
        const long long grown = static_cast<long long>(upload.heapInUse) - static_cast<long long>(before);
        if (c.armed) {
            EXPECT_TRUE(upload.streamed);
            EXPECT_EQ(upload.streamedSize, kBig);
            EXPECT_EQ(upload.valueSize, 0) << "a streamed value holds a handle, no bytes";
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of 20 MiB.
            EXPECT_TRUE(ReadFile(dir.file("received.bin")) == content);
            if (measure) {
                // 4ll << 20 is 4194304, a fifth of the attachment: transfer buffers fit below it,
                // a full copy does not.
                EXPECT_LT(grown, 4ll << 20) << "the attachment was held in memory";
            }
        } else {
            // The contrast: without an armed file the runtime keeps the
            // attachment in memory (and takes more than 8 MB that way).
            EXPECT_FALSE(upload.streamed);
            EXPECT_EQ(upload.valueSize, static_cast<int>(kBig));
            EXPECT_TRUE(upload.inlineBytes == content);
            if (measure) {
                // At least one whole copy, 20971520 bytes, has to be live when the handler takes
                // its reading.
                EXPECT_GE(grown, static_cast<long long>(kBig));
            }
        }
    }
}

TEST_F(DimeStreamTest, AnEmptyAttachmentStillTravels) {
    const std::string source = dir.file("empty.bin");
    WriteFile(source, "");
    // The target starts with other content, so an empty file at the end proves that the upload
    // replaced it even though no data bytes arrived.
    WriteFile(dir.file("received.bin"), "old content");
    ClientContext client(true);
    ASSERT_EQ(Upload(source, true, client), SOAP_OK);
    const TestHandlers::Upload upload = server.handlers().LastUpload();
    EXPECT_TRUE(upload.streamed);
    EXPECT_EQ(upload.streamedSize, 0u);
    EXPECT_EQ(upload.type, "application/octet-stream");
    EXPECT_EQ(upload.option, "File");
    // Checked apart from the content, to tell an empty target from one that was deleted.
    EXPECT_TRUE(FileExists(dir.file("received.bin")));
    EXPECT_EQ(ReadFile(dir.file("received.bin")), "");
}

TEST_F(DimeStreamTest, AnArmedFileTakesOneAttachmentOnly) {
    // With the clearing off, the second upload on this connection meets the target that has
    // already taken one attachment, not a connection without any.
    server.handlers().clearAfterUpload = false;
    const std::string source = dir.file("small.bin");
    WriteFile(source, "first");
    ClientContext client(true);
    ASSERT_EQ(Upload(source, true, client), SOAP_OK);
    vCleanupSoapData(client.soap());
    WriteFile(source, "second");
    // Sent without a new setupDimeWrite: the call must end in a fault, and the file must keep
    // "first" and not be overwritten or extended with "second".
    EXPECT_NE(Upload(source, false, client), SOAP_OK) << "a second attachment went into the used target";
    std::string text;
    FormatSoapFault(client.soap(), text);
    EXPECT_NE(text.find("No file is prepared"), std::string::npos) << text;
    EXPECT_EQ(ReadFile(dir.file("received.bin")), "first");
}

TEST_F(DimeStreamTest, AnAnswerStreamsIntoAFileOrIntoABuffer) {
    const std::string content = PatternBytes(kBig, 7);
    server.handlers().downloadSource = dir.file("download.bin");
    WriteFile(server.handlers().downloadSource, content);
    for (const bool intoFile : {true, false}) {
        ClientContext client;
        const std::string target = dir.file("downloaded.bin");
        // Either hook has to be in place before getFile is called, because the attachment is taken
        // in while that call reads its answer.
        if (intoFile)
            DimeReceiveToFile(client.soap(), target);
        else
            DimeReceiveToBuffer(client.soap());
        unsigned int product = 3;
        struct Agent__getFileResponse result;
        ASSERT_EQ(soap_call_Agent__getFile(client.soap(), endpoint.c_str(), nullptr, &product,
                                           const_cast<char*>("download.bin"), result),
                  SOAP_OK)
            << "into file " << intoFile;
        ASSERT_NE(result.file.type, nullptr);
        EXPECT_STREQ(result.file.type, "application/binary");
        if (intoFile) {
            EXPECT_TRUE(DimeReceivedFile(client.soap()));
            EXPECT_EQ(DimeReceivedSize(client.soap()), kBig);
            EXPECT_TRUE(ReadFile(target) == content);
        } else {
            std::vector<unsigned char> bytes;
            // The pointer in the result identifies the received buffer, whose bytes end up in the
            // vector. An address that belongs to no attachment, such as &bytes below, is refused.
            ASSERT_TRUE(DimeTakeReceivedBuffer(client.soap(), result.file.__ptr, bytes));
            EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == content);
            EXPECT_FALSE(DimeTakeReceivedBuffer(client.soap(), &bytes, bytes)) << "not an attachment";
        }
        // Comes after the last use of result, whose strings and pointers belong to the data of
        // this call.
        vCleanupSoapData(client.soap());
    }
}

TEST_F(DimeStreamTest, AValueFromMemoryStillGoesFromMemoryBesideFileStreams) {
    const std::string source = dir.file("file.bin");
    WriteFile(source, "from the file");
    ClientContext client(true);
    // This first upload installs the read hooks on the client's context, which the second call
    // then uses again.
    ASSERT_EQ(Upload(source, false, client), SOAP_OK);
    EXPECT_EQ(server.handlers().LastUpload().inlineBytes, "from the file");
    vCleanupSoapData(client.soap());

    // The read hooks are still installed; this value is not one of their streams.
    std::string memory = "from memory";
    struct xsd__base64Binary value;
    // The value only borrows these bytes, so memory has to live until the call has returned.
    value.__ptr = reinterpret_cast<unsigned char*>(memory.data());
    value.__size = static_cast<int>(memory.size());
    value.type = const_cast<char*>("application/octet-stream");
    unsigned int product = 3;
    struct empty out;
    ASSERT_EQ(soap_call_Agent__installFile(client.soap(), endpoint.c_str(), nullptr, &product, &value, &out), SOAP_OK);
    // Getting the second text shows that the hooks neither replayed the file nor took the plain
    // pointer for one of their handles.
    EXPECT_EQ(server.handlers().LastUpload().inlineBytes, "from memory");
}

TEST_F(DimeStreamTest, AFileShorterThanAnnouncedFailsTheCallWithoutHanging) {
    const std::string source = dir.file("shrinking.bin");
    WriteFile(source, PatternBytes(1u << 20));
    ClientContext client(true);
    unsigned int product = 3;
    struct empty out;
    ASSERT_EQ(soap_call_Agent__setupDimeWrite(client.soap(), endpoint.c_str(), nullptr, &product,
                                              const_cast<char*>("x.bin"), nullptr, &out),
              SOAP_OK);
    struct xsd__base64Binary file;
    DimeSendFile(client.soap(), file, source, "application/octet-stream", "File");
    // DimeSendFile has already noted a size of 1048576 bytes. Cutting the file to 100 now means
    // that the announced length can no longer be met while sending.
    ASSERT_EQ(::truncate(source.c_str(), 100), 0);
    EXPECT_NE(soap_call_Agent__installFile(client.soap(), endpoint.c_str(), nullptr, &product, &file, &out), SOAP_OK);
    std::string text;
    FormatSoapFault(client.soap(), text);
    EXPECT_NE(text.find("could not be read to its end"), std::string::npos) << text;
    // The setup call before it does not count as an upload, so zero means that the installFile
    // handler was not entered.
    EXPECT_EQ(server.handlers().LastUpload().calls, 0) << "the operation ran on an incomplete file";

    // A call on a new connection shows that the broken transfer did not block the server for
    // others.
    ClientContext next;
    unsigned int answer = 0;
    EXPECT_EQ(soap_call_Test(next.soap(), endpoint.c_str(), nullptr, 1, answer), SOAP_OK);
}

TEST_F(DimeStreamTest, FilesThatCannotBeOpenedThrowWithTheSystemError) {
    ClientContext client;
    struct xsd__base64Binary file;
    try {
        DimeSendFile(client.soap(), file, dir.file("missing.bin"), "application/octet-stream", "File");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The exception carries the errno value of the failed open, and its text names the path.
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos) << e.what();
    }
    try {
        DimeReceiveToFile(client.soap(), dir.file("no/such/dir/file.bin"));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.code(), ENOENT);
    }
    // A hook left set would make the next answer on this context go to a target that was not
    // opened.
    EXPECT_EQ(client.soap()->fdimewriteopen, nullptr) << "a failed arm left hooks behind";
}

TEST_F(DimeStreamTest, ClearingTheHooksReleasesAnArmedFile) {
    ClientContext client;
    DimeReceiveToFile(client.soap(), dir.file("armed.bin"));
    // Arming also raises the receive limit of the context, since a streamed message may be larger
    // than one held in memory.
    EXPECT_EQ(client.soap()->recv_maxlength, kSoapMaxStreamedMessageBytes);
    DimeClearHooks(client.soap());
    EXPECT_EQ(client.soap()->fdimewriteopen, nullptr);
    EXPECT_EQ(client.soap()->fdimereadopen, nullptr);
    // The ordinary limit has to come back with the hooks; otherwise later messages without a
    // stream would be read under the streaming limit.
    EXPECT_EQ(client.soap()->recv_maxlength, kSoapMaxMessageBytes);
    // The file was armed but no answer arrived, so nothing counts as received.
    EXPECT_FALSE(DimeReceivedFile(client.soap()));
}
