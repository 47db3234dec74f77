#pragma once
// Helpers of the node-tree tests: temporary directories, file bytes, the
// server's message table, and the message id of a localized exception.

#include "corlibw/StringConv.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizer.h"
#include "service/ComponentTable.h"
#include "service/tests/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>

namespace nodetest {

namespace fs = std::filesystem;

// Temporary directories and whole files, as the service shell's tests have them.
using shelltest::ReadFile;
using shelltest::TempDir;
using shelltest::WriteFile;

// Loads the server's own message file into the process-wide table and makes
// it the table of node logs and of localized exceptions. Done again whenever
// the table is empty: an earlier test of the same program may have stopped a
// server (which empties it) or put other tables in place.
inline void UseServerMessages() {
    static std::mutex mutex;
    std::lock_guard<std::mutex> hold(mutex);
    if (GetLocalizer().GetTable().empty()) {
        const std::wstring path = Utf8ToWide(std::string(KV_TEST_SOURCE_DIR) + "/../../service/messages.txt");
        if (!GetLocalizer().Load(path)) throw std::runtime_error("messages.txt could not be loaded");
    }
    SetMessageLocalizer(&GetLocalizer());
    SetExceptionLocalizer(&GetLocalizer());
}

// The message id in the language-independent text of an exception, or -1.
inline long MessageIdOf(const Exception& e) {
    const std::wstring text = e.twhat();
    const size_t open = text.find(L";[");
    if (open == std::wstring::npos) return -1;
    return std::wcstol(text.c_str() + open + 2, nullptr, 10);
}

}  // namespace nodetest
