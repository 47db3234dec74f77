// The server's node tree file (Nodes.xml): the input, given a valid digest
// trailer so that the tree reader sees it, loads or is repaired without
// harm; whatever loaded saves and loads back intact.

#include "FuzzSupport.h"

#include "nodes/CNodeContainer.h"
#include "nodes/CStorage.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"
#include "service/CKvLocalizedException.h"
#include "service/CKvLocalizer.h"
#include "service/ComponentTable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

const kvfuzz::WorkDir& Work() {
    static kvfuzz::WorkDir work("fuzz-nodefile");
    return work;
}

// Each input starts from an empty directory (the nodes' logs included), so
// that what one input leaves does not change how the next one loads.
void RemoveFiles() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(Work().Path(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    std::filesystem::create_directories(Work() / "logs");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!GetLocalizer().Load(Utf8ToWide(KV_MESSAGE_FILE))) {
        std::fprintf(stderr, "cannot load %s\n", KV_MESSAGE_FILE);
        std::abort();
    }
    SetMessageLocalizer(&GetLocalizer());
    SetExceptionLocalizer(&GetLocalizer());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RemoveFiles();
    const std::filesystem::path file = Work() / "Nodes.xml";
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';
    kvfuzz::WriteText(file, bytes);
    const std::wstring path = Utf8ToWide(file.string());
    const std::wstring logs = Utf8ToWide((Work() / "logs").string());
    CStorage::AppendDigest(path);

    CNodeContainer container(5);
    try {
        container.Load(path, logs);
    } catch (const Exception&) {
        return 0;
    }
    container.SetModified(true);
    container.Save(path);
    CNodeContainer again(5);
    if (!again.Load(path, logs)) {
        std::fprintf(stderr, "a saved tree did not load back intact\n");
        std::abort();
    }
    return 0;
}
