#include "service/ServerProcess.h"

#include "corlibw/StringConv.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

void ReadPipeText(int pipe, std::wstring& text) {
    std::string bytes;
    char chunk[1023];
    for (;;) {
        pollfd fd = {pipe, POLLIN, 0};
        const int ready = ::poll(&fd, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(fd.revents & POLLIN)) break;
        const ssize_t n = ::read(pipe, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    // Converted as a whole, so that no character is split between two reads.
    text += AnsiToWide(bytes);
}
