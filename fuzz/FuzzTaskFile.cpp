// The agent's task file (tasks.eag): any bytes read without harm; the tasks
// read, when the file can keep them, are written and read back in full.

#include "FuzzSupport.h"

#include "plugins/TaskFile.h"

#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const kvfuzz::WorkDir& Work() {
    static kvfuzz::WorkDir work("fuzz-taskfile");
    return work;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring path = Utf8ToWide((Work() / "tasks.eag").string());
    kvfuzz::WriteBytes(Work() / "tasks.eag", data, size);
    std::vector<ScheduledTask> tasks;
    try {
        readTaskFile(path, tasks);
    } catch (const Exception&) {
        // The tasks read before the fault stay; they are written below.
    }
    try {
        writeTaskFile(path, tasks);
    } catch (const Exception&) {
        return 0;  // a task the file cannot keep: nothing was written
    }
    std::vector<ScheduledTask> again;
    readTaskFile(path, again);
    if (again.size() != tasks.size()) {
        std::fprintf(stderr, "%zu tasks written, %zu read back\n", tasks.size(), again.size());
        std::abort();
    }
    return 0;
}
