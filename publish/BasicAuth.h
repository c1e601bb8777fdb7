#pragma once

// HTTP basic authentication against one user and password. The comparison takes the same time
// however much of a guess is right, and the password is never shown.

#include <QByteArray>
#include <QString>

class BasicAuth {
public:
    BasicAuth() = default; // lets everyone in
    BasicAuth(const QString &user, const QByteArray &password);

    bool required() const { return !expectedDigest.isEmpty(); }
    // Whether the request's Authorization header names the user with the password.
    bool admits(const QByteArray &authorizationHeader) const;

private:
    QByteArray expectedDigest; // SHA-256 of "user:password"; empty without a password
};
