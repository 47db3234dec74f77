/*
 * Connects the runtime's DIME hooks to files and memory buffers held in the context's
 * CSoapContextState. The functions at the end arm a context: they store a send stream, a write
 * target or the collect flag in that state and install the matching hooks, which the runtime calls
 * while a message is sent or received. The handles given out are plain addresses of objects the
 * state owns, and the read and write hooks look them up there before use. Hooks report failure
 * through the soap error, while the arming functions throw Exception.
 */
#include "soapruntime/DimeStreams.h"

#include "soapruntime/CSoapContextState.h"
#include "soapruntime/SoapContext.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using State = CSoapContextState;

// Sets the context's error with a text; the party at fault is the one whose
// file failed: this side.
int SetError(struct soap* soap, const char* text, const char* detail, int error) {
    // A served context blames the receiver and a calling one the sender. A context without state
    // counts as a calling one.
    const State* state = State::Find(soap);
    if (state && state->server) return soap_set_receiver_error(soap, text, detail, error);
    return soap_set_sender_error(soap, text, detail, error);
}

std::string SystemText(int error) { return std::strerror(error); }

State::ReadStream* FindRead(State* state, void* handle) {
    // The handle is only compared with the addresses of the owned streams and never dereferenced,
    // so a pointer to ordinary attachment bytes can be passed in and simply gives null.
    if (!state || !handle) return nullptr;
    for (auto& stream : state->reads) {
        if (stream.get() == handle) return stream.get();
    }
    return nullptr;
}

State::Buffer* FindBuffer(State* state, const void* handle) {
    if (!state || !handle) return nullptr;
    for (auto& buffer : state->buffers) {
        if (buffer.get() == handle) return buffer.get();
    }
    return nullptr;
}

void RaiseLimit(struct soap* soap, State& state) {
    // The flag keeps a second arming from saving the already raised limit as the original one.
    if (!state.limitRaised) {
        state.savedRecvMax = soap->recv_maxlength;
        state.limitRaised = true;
    }
    // Zero means no limit to the runtime and must stay zero. Otherwise the default of 1 GiB
    // becomes 4 GiB + 64 MiB, and a larger limit set by the caller is kept.
    if (state.savedRecvMax != 0)
        soap->recv_maxlength = std::max<ULONG64>(state.savedRecvMax, kSoapMaxStreamedMessageBytes);
}

void RestoreLimit(struct soap* soap, State& state) {
    if (state.limitRaised) {
        soap->recv_maxlength = state.savedRecvMax;
        state.limitRaised = false;
    }
}

void ClearReadHooks(struct soap* soap) {
    soap->fdimereadopen = nullptr;
    soap->fdimeread = nullptr;
    soap->fdimereadclose = nullptr;
}

State& RequireState(struct soap* soap) {
    State* state = State::Of(soap);
    if (!state) throw Exception(L"Out of memory preparing a SOAP attachment", SOAP_EOM);
    return *state;
}

void* AdoptSendStream(struct soap* soap, State& state, int fd, const std::wstring& what, int& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        throw Exception(L"Cannot read the size of " + what + L": " + Utf8ToWide(SystemText(error)), error);
    }
    // The binary value carries its size as an int, so a file of INT_MAX bytes still passes and one
    // byte more is refused.
    if (st.st_size > INT_MAX) {
        ::close(fd);
        throw Exception(what + L" is too large for one attachment (" + std::to_wstring(st.st_size) + L" bytes)", EFBIG);
    }
    auto* stream = new (std::nothrow) State::ReadStream;
    if (!stream) {
        ::close(fd);
        throw Exception(L"Out of memory preparing a SOAP attachment", SOAP_EOM);
    }
    stream->fd = fd;
    stream->left = static_cast<uint64_t>(st.st_size);
    // From here the state owns the stream and, through DimeReadClose, its descriptor. Several
    // streams can wait here at once, because each is found by its own handle.
    state.reads.emplace_back(stream);
    soap->fdimereadopen = DimeReadOpen;
    soap->fdimeread = DimeRead;
    soap->fdimereadclose = DimeReadClose;
    size = static_cast<int>(st.st_size);
    return stream;
}

}  // namespace

// ---------------------------------------------------------------- reading

void* DimeReadOpen(struct soap* soap, void* handle, const char*, const char*, const char*) {
    // Not one of our streams: the runtime sends the value from memory.
    return FindRead(State::Find(soap), handle);
}

size_t DimeRead(struct soap* soap, void* handle, char* buffer, size_t length) {
    State::ReadStream* stream = FindRead(State::Find(soap), handle);
    if (!stream || stream->fd < 0) return 0;
    ssize_t n;
    // A signal may interrupt the read before it delivers anything; that is no end of file, so the
    // read is repeated.
    do {
        n = ::read(stream->fd, buffer, length);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        // The file may have grown since its size was taken. With 100 bytes left and 150 read, the
        // subtraction is held to 100, so the unsigned count stops at 0 instead of wrapping to a
        // huge value.
        stream->left -= std::min<uint64_t>(stream->left, static_cast<uint64_t>(n));
        return static_cast<size_t>(n);
    }
    if (stream->left > 0) {
        // The file ended before the announced size (or could not be read).
        // The message cannot be completed; shut the connection down so that
        // the peer does not wait for the missing bytes.
        const int error = n < 0 ? errno : 0;
        soap->errnum = error;
        // The text is copied into context memory below because the fault keeps the pointer after
        // this local string is gone.
        const std::string detail =
            error ? SystemText(error) : std::to_string(stream->left) + " announced bytes missing";
        SetError(soap, "The attachment file could not be read to its end", soap_strdup(soap, detail.c_str()), SOAP_EOF);
        // Shutdown ends the traffic but leaves the descriptor open, so the runtime still closes
        // its own socket in the usual way.
        if (soap_valid_socket(soap->socket)) ::shutdown(soap->socket, SHUT_RDWR);
    }
    return 0;
}

void DimeReadClose(struct soap* soap, void* handle) {
    State* state = State::Find(soap);
    if (!state) return;
    for (auto it = state->reads.begin(); it != state->reads.end(); ++it) {
        if (it->get() == handle) {
            if ((*it)->fd >= 0) ::close((*it)->fd);
            // Erasing destroys the stream and invalidates the iterator, so the function must
            // return at once. The handle must not be used after this.
            state->reads.erase(it);
            return;
        }
    }
}

// ---------------------------------------------------------------- writing into a file

void* DimeWriteOpen(struct soap* soap, const char*, const char*, const char*) {
    State* state = State::Find(soap);
    if (!state || !state->target || state->target->opened || state->target->fd < 0) {
        SetError(soap, "No file is prepared for this attachment", nullptr, SOAP_DIME_ERROR);
        return nullptr;
    }
    // The mark makes a target good for one attachment: a second one in the same message is refused
    // instead of being appended to the first one's file.
    state->target->opened = true;
    return state->target.get();
}

int DimeWrite(struct soap* soap, void* handle, const char* buffer, size_t length) {
    State* state = State::Find(soap);
    State::WriteTarget* target = state && state->target.get() == handle ? state->target.get() : nullptr;
    if (!target || target->fd < 0) {
        SetError(soap, "No file is prepared for this attachment", nullptr, SOAP_DIME_ERROR);
        return SOAP_EOF;
    }
    // A write may take only part of the data. If 4096 of 10000 bytes are taken, the next round
    // starts 4096 bytes further on with 5904 left.
    while (length > 0) {
        const ssize_t n = ::write(target->fd, buffer, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            soap->errnum = error;
            SetError(soap, "The attachment could not be written to its file",
                     soap_strdup(soap, SystemText(error).c_str()), SOAP_EOF);
            return SOAP_EOF;
        }
        buffer += n;
        length -= static_cast<size_t>(n);
        // Counting after each partial write keeps DimeReceivedSize equal to what reached the file,
        // even when a later round fails.
        target->bytes += static_cast<uint64_t>(n);
    }
    return SOAP_OK;
}

void DimeWriteClose(struct soap* soap, void* handle) {
    State* state = State::Find(soap);
    if (!state || !state->target || state->target.get() != handle) return;
    if (state->target->fd >= 0) {
        ::close(state->target->fd);
        // Only the descriptor goes; the target stays, so that DimeReceivedSize and
        // DimeReceivedFile still answer after the transfer. The -1 stops a second close from
        // hitting a reused descriptor number.
        state->target->fd = -1;
    }
}

// ---------------------------------------------------------------- collecting in memory

void* DimeBufferWriteOpen(struct soap* soap, const char*, const char*, const char*) {
    State* state = State::Find(soap);
    if (!state || !state->collect) {
        SetError(soap, "The context does not collect attachments", nullptr, SOAP_DIME_ERROR);
        return nullptr;
    }
    auto* buffer = new (std::nothrow) State::Buffer;
    if (!buffer) {
        soap->error = SOAP_EOM;
        return nullptr;
    }
    state->buffers.emplace_back(buffer);
    // The size of an unchunked record is known; a chunked one grows as it comes.
    const size_t announced = soap->dime.size;
    // The size is the peer's claim, so at most 64 MiB are reserved on its word. A larger
    // attachment grows as its bytes really arrive.
    if (announced > 0 && announced <= (size_t(64) << 20)) {
        // Reserving only saves reallocations. If it fails, the transfer goes on, and
        // DimeBufferWrite reports the shortage if it is real.
        try {
            buffer->bytes.reserve(announced);
        } catch (const std::bad_alloc&) {
        }
    }
    return buffer;
}

int DimeBufferWrite(struct soap* soap, void* handle, const char* data, size_t length) {
    State::Buffer* buffer = FindBuffer(State::Find(soap), handle);
    if (!buffer) {
        SetError(soap, "The context does not collect attachments", nullptr, SOAP_DIME_ERROR);
        return SOAP_EOF;
    }
    try {
        buffer->bytes.insert(buffer->bytes.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        return soap->error = SOAP_EOM;
    }
    return SOAP_OK;
}

// Nothing is closed here: the buffer must outlive the transfer so that DimeTakeReceivedBuffer can
// find it.
void DimeBufferWriteClose(struct soap*, void*) {}

// ---------------------------------------------------------------- arming

void DimeClearHooks(struct soap* soap) {
    if (!soap) return;
    ClearReadHooks(soap);
    soap->fdimewriteopen = nullptr;
    soap->fdimewrite = nullptr;
    soap->fdimewriteclose = nullptr;
    if (State* state = State::Find(soap)) {
        state->ReleaseTarget();
        state->ReleaseTransferData();
        state->collect = false;
        RestoreLimit(soap, *state);
    }
}

char* DimeOptionText(struct soap* soap, const char* text) { return soap_dime_option(soap, 0, text ? text : ""); }

void* DimeOpenSendStream(struct soap* soap, const std::string& path, int& size) {
    State& state = RequireState(soap);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // The number is saved first, since building the message may change errno.
        const int error = errno;
        throw Exception(L"Cannot open " + Utf8ToWide(path) + L": " + Utf8ToWide(SystemText(error)), error);
    }
    return AdoptSendStream(soap, state, fd, L"the file " + Utf8ToWide(path), size);
}

void* DimeAdoptSendStream(struct soap* soap, int fd, int& size) {
    State* state = State::Of(soap);
    if (!state) {
        // The caller has given the descriptor away by calling, so it is closed even when there is
        // no state to keep it in.
        if (fd >= 0) ::close(fd);
        throw Exception(L"Out of memory preparing a SOAP attachment", SOAP_EOM);
    }
    if (fd < 0) throw Exception(L"No file to attach", EBADF);
    return AdoptSendStream(soap, *state, fd, L"the attachment file", size);
}

void DimeReceiveToDescriptor(struct soap* soap, int fd) {
    State* state = State::Of(soap);
    if (!state) {
        if (fd >= 0) ::close(fd);
        throw Exception(L"Out of memory preparing a SOAP attachment", SOAP_EOM);
    }
    if (fd < 0) throw Exception(L"No file to receive into", EBADF);
    // A target armed earlier is dropped together with collecting, as a context receives in one way
    // at a time.
    state->ReleaseTarget();
    state->collect = false;
    auto* target = new (std::nothrow) State::WriteTarget;
    if (!target) {
        ::close(fd);
        throw Exception(L"Out of memory preparing a SOAP attachment", SOAP_EOM);
    }
    target->fd = fd;
    state->target.reset(target);
    // Arming to receive removes the read hooks. A call that streams in both directions must
    // therefore arm first and open its send stream afterwards, which leaves the write hooks in
    // place.
    ClearReadHooks(soap);
    soap->fdimewriteopen = DimeWriteOpen;
    soap->fdimewrite = DimeWrite;
    soap->fdimewriteclose = DimeWriteClose;
    RaiseLimit(soap, *state);
}

void DimeReceiveToFile(struct soap* soap, const std::string& path) {
    // Asking for the state before opening means that a lack of memory here does not create the
    // file or empty an existing one.
    RequireState(soap);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        throw Exception(L"Cannot create " + Utf8ToWide(path) + L": " + Utf8ToWide(SystemText(error)), error);
    }
    DimeReceiveToDescriptor(soap, fd);
}

void DimeReceiveToBuffer(struct soap* soap) {
    State& state = RequireState(soap);
    state.ReleaseTarget();
    // Collected attachments occupy memory, so the higher limit meant for files must not remain in
    // force.
    RestoreLimit(soap, state);
    state.collect = true;
    ClearReadHooks(soap);
    soap->fdimewriteopen = DimeBufferWriteOpen;
    soap->fdimewrite = DimeBufferWrite;
    soap->fdimewriteclose = DimeBufferWriteClose;
}

uint64_t DimeReceivedSize(struct soap* soap) {
    State* state = State::Find(soap);
    return state && state->target ? state->target->bytes : 0;
}

bool DimeReceivedFile(struct soap* soap) {
    State* state = State::Find(soap);
    return state && state->target && state->target->opened;
}

bool DimeTakeReceivedBuffer(struct soap* soap, const void* handle, std::vector<unsigned char>& out) {
    State::Buffer* buffer = FindBuffer(State::Find(soap), handle);
    if (!buffer) return false;
    out = std::move(buffer->bytes);
    // The emptied buffer stays in the list, so taking the same handle again returns true with no
    // bytes.
    buffer->bytes.clear();
    return true;
}
