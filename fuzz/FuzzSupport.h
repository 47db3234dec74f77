#pragma once
// Helpers of the fuzz targets: a working directory for the whole run, input
// bytes as a file, and one SOAP request served from memory.

#include "CTestTempDir.h"

#include <stdsoap2.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kvfuzz {

// A directory of the temporary directory for the process's lifetime (the
// fuzzer ends the process with exit, so static objects still clean up).
using WorkDir = CTestTempDir;

inline void WriteBytes(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    WriteBytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Serves the bytes as one connection's input on a context that is ready to
// serve (namespaces, handlers and user data set) and frees what the request
// left. What leaves the serve function as an exception counts as a fault, as
// the listener frame answers it. Returns the runtime status.
template <typename Serve>
int ServeFromMemory(struct soap* soap, const uint8_t* data, size_t size, Serve serve) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    soap->is = &in;
    soap->os = &out;
    int status = SOAP_FAULT;
    try {
        status = serve(soap);
    } catch (const std::exception&) {
    }
    soap->is = nullptr;
    soap->os = nullptr;
    // KV_FUZZ_SHOW_ANSWERS=1 shows what was answered (to check a seed input).
    static const bool show = std::getenv("KV_FUZZ_SHOW_ANSWERS") != nullptr;
    if (show) std::fprintf(stderr, "status %d, answer:\n%s\n", status, out.str().c_str());
    soap_destroy(soap);
    soap_end(soap);
    return status;
}

// Runs a program's set-up (LLVMFuzzerInitialize); a failure ends the program
// with its reason.
template <typename SetUp>
void SetUpOrAbort(SetUp setUp) {
    try {
        setUp();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "set-up failed: %s\n", e.what());
        std::abort();
    }
}

// Serves the bytes as one connection from loopback on a copy of the
// listener's context (its settings and bound operations), with user as the
// copy's user data when given, and frees the copy.
template <typename Serve>
void ServeOnCopy(struct soap* listener, const uint8_t* data, size_t size, Serve serve, void* user = nullptr) {
    struct soap* soap = soap_copy(listener);
    if (!soap) return;
    std::strcpy(soap->host, "127.0.0.1");
    soap->ip = 0x7F000001;
    if (user) soap->user = user;
    ServeFromMemory(soap, data, size, serve);
    soap->user = nullptr;
    soap_destroy(soap);
    soap_end(soap);
    soap_free(soap);
}

}  // namespace kvfuzz
