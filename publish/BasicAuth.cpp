/*
 * Checks an HTTP Basic Authorization header by hashing the decoded "user:password" with SHA-256
 * and comparing it with the digest made at construction.
 */
#include "publish/BasicAuth.h"

#include <QCryptographicHash>

namespace {

QByteArray digestOf(const QByteArray &credentials) {
    return QCryptographicHash::hash(credentials, QCryptographicHash::Sha256);
}

} // namespace

BasicAuth::BasicAuth(const QString &user, const QByteArray &password)
    : expectedDigest(digestOf(user.toUtf8() + ':' + password)) {}

bool BasicAuth::admits(const QByteArray &authorizationHeader) const {
    if (!required())
        return true;
    const QByteArray scheme = QByteArrayLiteral("basic ");
    // The scheme is matched without regard to case, so "Basic " and "BASIC " both pass. A header
    // shorter than six bytes is refused.
    if (authorizationHeader.size() < scheme.size() ||
        authorizationHeader.left(scheme.size()).toLower() != scheme)
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(authorizationHeader.mid(scheme.size()).trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // Base64 that fails to decode is refused outright.
    if (!decoded)
        return false;
    // Digests of equal length, compared in full: the time taken tells nothing of the guess.
    const QByteArray given = digestOf(*decoded);
    // Both digests are 32-byte SHA-256 outputs, so indexing expectedDigest by given's index stays
    // in range.
    unsigned char difference = 0;
    for (qsizetype index = 0; index < given.size(); ++index)
        difference |= static_cast<unsigned char>(given[index] ^ expectedDigest[index]);
    return difference == 0;
}
