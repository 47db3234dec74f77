// The child that VekExecute's tests start. It writes its whole argv, each
// entry followed by a NUL byte, into the file named by VEK_CHILD_OUT, then
// exits with the number in VEK_CHILD_EXIT (0 when unset), or raises the
// signal whose number is in VEK_CHILD_SIGNAL.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (const char* out = getenv("VEK_CHILD_OUT")) {
        FILE* file = fopen(out, "wb");
        if (!file) return 99;
        for (int i = 0; i < argc; ++i) fwrite(argv[i], 1, strlen(argv[i]) + 1, file);
        fclose(file);
    }
    if (const char* sig = getenv("VEK_CHILD_SIGNAL")) raise(static_cast<int>(strtol(sig, nullptr, 10)));
    const char* code = getenv("VEK_CHILD_EXIT");
    return code ? static_cast<int>(strtol(code, nullptr, 10)) : 0;
}
