// Throw-away TLS material for loopback tests, made once per process with the openssl command and removed
// at exit: a CA, a server certificate it signed for "localhost" and 127.0.0.1, and a second CA that signed
// nothing here (for the "wrong CA" cases).
#pragma once

#include <string>

namespace support {

struct TestCertificates {
    std::string directory;
    std::string caFile;       // PEM: the CA that signed the server certificate
    std::string certFile;     // PEM: the server certificate
    std::string keyFile;      // PEM: its private key
    std::string otherCAFile;  // PEM: an unrelated CA

    // Made on first use; aborts the test program when openssl fails.
    static const TestCertificates& shared();
};

}  // namespace support
