#pragma once
// A self-signed certificate for 127.0.0.1 made with the openssl command, for
// tests that speak TLS on loopback.

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

// Key and certificate in one PEM (as the server reads it) and the
// certificate alone (for a client's verification), in the directory. False
// when openssl failed.
inline bool MakeSelfSignedCertificate(const std::filesystem::path& directory, const std::string& keyPassword,
                                      std::filesystem::path& serverPem, std::filesystem::path& certificate) {
    std::filesystem::create_directories(directory);
    const std::filesystem::path key = directory / "key.pem";
    certificate = directory / "cert.pem";
    serverPem = directory / "server.pem";
    std::vector<std::string> argv = {"openssl",
                                     "req",
                                     "-x509",
                                     "-newkey",
                                     "rsa:2048",
                                     "-days",
                                     "2",
                                     "-subj",
                                     "/CN=127.0.0.1",
                                     "-addext",
                                     "subjectAltName=IP:127.0.0.1",
                                     "-keyout",
                                     key.string(),
                                     "-out",
                                     certificate.string()};
    if (keyPassword.empty()) {
        argv.push_back("-nodes");
    } else {
        argv.push_back("-passout");
        argv.push_back("pass:" + keyPassword);
    }
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    std::ofstream(serverPem, std::ios::binary) << read(key) << read(certificate);
    return true;
}

}  // namespace kvtest
