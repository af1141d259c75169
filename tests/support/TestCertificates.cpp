/*
 * Builds a small certificate chain by running the openssl command in a temporary folder. The first
 * call of shared() constructs a static object that writes the configuration, makes two separate
 * CAs and has the first one sign a server certificate. Later calls hand out the same paths. The
 * folder belongs to that static object, so the files last until the process exits normally.
 */
#include "support/TestCertificates.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/TemporaryFolder.h"

#ifndef MURVEL_OPENSSL
#define MURVEL_OPENSSL "openssl"
#endif

extern char** environ;

namespace support {

namespace {

// One file serves all the commands: each picks its extensions by section, ca_ext for the CAs and
// server_ext for the server. The names in [dn] give way to the -subj passed on the command line.
constexpr const char* config = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = Murvel Test
[ca_ext]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost,IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
)";

void runOpenSSL(std::vector<std::string> args) {
    args.insert(args.begin(), MURVEL_OPENSSL);
    std::vector<char*> argv;
    // argv points into the strings of `args`, so `args` must not change from here until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output and error text are both discarded; on failure only the command line is printed, to be
    // run again by hand.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) waitpid(pid, &status, 0);
    // When the spawn itself failed there is no child and `status` was never filled in, so `rc` is
    // tested first.
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        std::fprintf(stderr, "TestCertificates: failed: %s\n", line.c_str());
        std::abort();
    }
}

struct Made {
    base::TemporaryFolder folder{"murvel-tls"};
    TestCertificates certificates;
    Made();
};

Made::Made() {
    auto& c = certificates;
    c.directory = folder.path().string();
    auto file = [&](const char* name) { return c.directory + "/" + name; };
    std::string cnf = file("openssl.cnf");
    // The temporary stream closes at the end of this statement, so the configuration is on disk
    // before openssl reads it.
    std::ofstream(cnf) << config;

    auto makeCA = [&](const std::string& key, const std::string& pem, const char* subject) {
        runOpenSSL({"req", "-x509", "-config", cnf, "-extensions", "ca_ext", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", pem, "-days", "3650",
                    "-subj", subject});
    };
    c.caFile = file("ca.pem");
    c.otherCAFile = file("other-ca.pem");
    c.certFile = file("server.pem");
    c.keyFile = file("server.key");
    makeCA(file("ca.key"), c.caFile, "/CN=Murvel Test CA");
    makeCA(file("other-ca.key"), c.otherCAFile, "/CN=Murvel Other Test CA");
    // The server certificate takes two steps: a key with a signing request, then the signature.
    // The second step needs ca.pem and ca.key, so the CA must be made before it.
    runOpenSSL({"req", "-new", "-config", cnf, "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-keyout", c.keyFile, "-out", file("server.csr"), "-subj", "/CN=localhost"});
    runOpenSSL({"x509", "-req", "-in", file("server.csr"), "-CA", c.caFile, "-CAkey", file("ca.key"),
                "-set_serial", "2", "-days", "3650", "-out", c.certFile, "-extfile", cnf, "-extensions",
                "server_ext"});
}

}  // namespace

const TestCertificates& TestCertificates::shared() {
    // Initialised once even when several threads ask at the same time; the others wait until the
    // files are there.
    static Made made;
    return made.certificates;
}

}  // namespace support
