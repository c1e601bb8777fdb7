#pragma once

// A listener for the page's server that keeps at most MaxConnections open: a new one closes the
// oldest idle connection (or, when all carry event streams, the oldest stream), so a crowd of
// idle or half-open connections can never use up the descriptors the serial port and the log
// need. With TLS settings it speaks TLS, handshakes limited in time.

#include <QSslConfiguration>
#include <QTcpServer>

#include <memory>
#include <optional>

constexpr int MaxConnections = 200;

std::unique_ptr<QTcpServer> boundedListener(const std::optional<QSslConfiguration> &tls);
