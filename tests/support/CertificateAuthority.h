#pragma once

#include <QHash>
#include <QMutex>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

namespace test {

// A certificate authority made on the spot with the openssl command, for TLS in tests. It
// signs a certificate for any host on demand, all of them sharing one key.
class CertificateAuthority final
{
public:
    // Makes the authority and the shared key in a temporary folder; isValid() says whether it worked.
    CertificateAuthority();
    ~CertificateAuthority();
    Q_DISABLE_COPY_MOVE(CertificateAuthority)

    [[nodiscard]] bool isValid() const { return m_valid; }
    // The authority's certificate as a PEM file, for MVI_TEST_CA.
    [[nodiscard]] QString caFile() const;
    [[nodiscard]] QSslCertificate certificate() const { return m_certificate; }
    [[nodiscard]] QSslKey leafKey() const { return m_leafKey; }

    // A certificate for `host` (a DNS name or an IP address) signed by this authority, valid
    // from now, made once per host; null for a host no certificate can name. Thread-safe.
    [[nodiscard]] QSslCertificate leaf(const QString &host);

private:
    bool openssl(const QStringList &arguments) const;
    QSslCertificate sign(const QString &host);

    QTemporaryDir m_dir;
    bool m_valid = false;
    QSslCertificate m_certificate;
    QSslKey m_leafKey;
    QMutex m_mutex;
    QHash<QString, QSslCertificate> m_leaves;
};

} // namespace test
