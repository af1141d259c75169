// The throw-away certificate authority and server certificate of the local service, made on first start
// and kept in the data folder: ca.pem (the file clients trust), server.pem and server-key.pem (0600).
#pragma once

#include <string>

namespace backend {

class Certificates {
public:
    // Makes the files when one of them is missing; throws when they cannot be made.
    static Certificates ensure(const std::string& dataDir);

    std::string caFile, certFile, keyFile;
};

}  // namespace backend
