#pragma once
// DIME attachments streamed between a connection and a file descriptor, so
// that a file travels without being held in memory, and a variant that
// collects inbound attachments in memory.
//
// Sending: DimeSendFile opens the file, installs the three read hooks and
// fills the binary value; the runtime streams the file after the message and
// closes it. Receiving: arm the context before the message comes
// (DimeReceiveToFile / DimeReceiveToBuffer); the runtime then hands the
// attachment to the write hooks instead of keeping it in memory. An armed file
// takes the next attachment (one); its value's __ptr is then only a handle,
// and its size is DimeReceivedSize. DimeClearHooks sets all six hooks to none
// and releases what is armed.
//
// The six callbacks have the runtime's signatures and may also be installed
// by hand (soap->fdimereadopen = DimeReadOpen, ...).

#include <stdsoap2.h>

#include <cstdint>
#include <string>
#include <vector>

// Read hooks: the handle is the stream that DimeSendFile/DimeSendDescriptor
// made; a value that is not such a stream is sent from memory as usual.
void* DimeReadOpen(struct soap* soap, void* handle, const char* id, const char* type, const char* options);
size_t DimeRead(struct soap* soap, void* handle, char* buffer, size_t length);
void DimeReadClose(struct soap* soap, void* handle);

// Write hooks streaming into the armed file: open hands out the armed target
// (null with an error when none is armed or it was used); write writes every
// byte (0 when all were written; on failure soap->errnum holds the system
// error and the result is SOAP_EOF); close closes the file.
void* DimeWriteOpen(struct soap* soap, const char* id, const char* type, const char* options);
int DimeWrite(struct soap* soap, void* handle, const char* buffer, size_t length);
void DimeWriteClose(struct soap* soap, void* handle);

// Write hooks collecting each inbound attachment into a buffer of its own.
void* DimeBufferWriteOpen(struct soap* soap, const char* id, const char* type, const char* options);
int DimeBufferWrite(struct soap* soap, void* handle, const char* buffer, size_t length);
void DimeBufferWriteClose(struct soap* soap, void* handle);

// Sets all six DIME hooks to none and releases an armed target (its file is
// closed) and unsent file streams.
void DimeClearHooks(struct soap* soap);

// Opens path for reading and returns the stream handle to put into a binary
// value's __ptr, with the file's size; installs the read hooks. Throws
// Exception (system error as code) when the file cannot be opened, and when it
// is too large for one attachment (2 GiB - 1).
void* DimeOpenSendStream(struct soap* soap, const std::string& path, int& size);
// The same for an open descriptor, which the context then owns (closed also
// on failure).
void* DimeAdoptSendStream(struct soap* soap, int fd, int& size);
// The option text of an outgoing attachment (option type 0), in context memory.
char* DimeOptionText(struct soap* soap, const char* text);

// Fills a binary value (an xsd__base64Binary of the schema) so that the file
// at path goes as a streamed attachment with the given media type and option
// text. Throws as DimeOpenSendStream.
template <class Binary>
void DimeSendFile(struct soap* soap, Binary& value, const std::string& path, const char* type, const char* optionText) {
    int size = 0;
    void* handle = DimeOpenSendStream(soap, path, size);
    value.__ptr = static_cast<unsigned char*>(handle);
    value.__size = size;
    value.id = nullptr;
    value.type = soap_strdup(soap, type ? type : "application/octet-stream");
    value.options = optionText ? DimeOptionText(soap, optionText) : nullptr;
}

// Arms the context so that the next inbound attachment is written to fd
// (owned by the context from here on; closed when the attachment ends, on
// DimeClearHooks and with the context). Installs the write hooks and clears
// the read hooks. While armed, the context accepts messages up to
// kSoapMaxStreamedMessageBytes.
void DimeReceiveToDescriptor(struct soap* soap, int fd);
// The same for a file that is created (or emptied) at path with mode 0600.
// Throws Exception (system error as code) when it cannot be created.
void DimeReceiveToFile(struct soap* soap, const std::string& path);
// Arms the context so that every inbound attachment is collected in memory;
// take the bytes with DimeTakeReceivedBuffer before vCleanupSoapData, which
// frees them.
void DimeReceiveToBuffer(struct soap* soap);

// Bytes written so far into the armed file (0 when nothing is armed).
uint64_t DimeReceivedSize(struct soap* soap);
// Whether the armed file has been handed an attachment.
bool DimeReceivedFile(struct soap* soap);
// Moves the bytes of the attachment whose value's __ptr is handle into out;
// false when handle is not an attachment collected on this context.
bool DimeTakeReceivedBuffer(struct soap* soap, const void* handle, std::vector<unsigned char>& out);
