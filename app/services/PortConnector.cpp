#include "services/PortConnector.h"

#include "net/TcpProbe.h"

namespace murvel {

PortConnector::PortConnector(std::string host, int port)
    : host_(std::move(host)), port_(port), probe_(net::TcpProbe::create(host_, port_)) {}

// A connector that goes away before its outcome does not hold the probe back: the probe reports on its own.
PortConnector::~PortConnector() = default;

void PortConnector::tryWithCompletion(std::function<void(bool success)> completion) {
    probe_->start(kTimeout, std::move(completion));
}

}  // namespace murvel
