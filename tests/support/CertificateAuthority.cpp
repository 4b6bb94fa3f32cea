/*
 * Runs the openssl command in a temporary folder to make a self-signed root and one EC key, then
 * signs a certificate per host when asked. The constructor sets the valid flag last, so a failure
 * on the way leaves the object invalid and leaf() answering null. leaf() holds the mutex while it
 * looks in its cache and, on a miss, calls sign(), which names its files by the cache's size.
 * Signing reads the root's files and the key from the folder again, so they must stay there as
 * long as the object is used.
 */
#include "support/CertificateAuthority.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtDebug>

namespace test {

namespace {
// The longest wait for one openssl run; a run that takes longer counts as failed.
constexpr int kOpensslTimeoutMs = 30'000;
// The longest common name X.509 allows; longer hosts are named by the alternative name alone.
constexpr qsizetype kMaxCommonName = 64;
const QString kDays = QStringLiteral("30");

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    // A short write counts as a failure, so openssl never gets half a config.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

QByteArray readFile(const QString &path)
{
    // A file that can't be opened gives an empty array; the certificate or key built from it is
    // then null, which is what callers test.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The subjectAltName entry for a host, or "" for one that cannot safely go into a config file.
QString alternativeName(const QString &host)
{
    if (QHostAddress address; address.setAddress(host))
        return QStringLiteral("IP:") + address.toString();
    static const QRegularExpression name(QStringLiteral("^[a-z0-9_-]+(\\.[a-z0-9_-]+)*\\.?$"));
    return name.match(host).hasMatch() ? QStringLiteral("DNS:") + host : QString();
}
} // namespace

CertificateAuthority::CertificateAuthority()
{
    if (!m_dir.isValid())
        return;
    // A name of its own, so two authorities made in one run never pass for each other.
    const QByteArray name = "Mirvo Media Test Authority " + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const QByteArray config = "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = " + name + "\n"
                              "[ca]\nbasicConstraints = critical, CA:TRUE\n"
                              "keyUsage = critical, keyCertSign, cRLSign\nsubjectKeyIdentifier = hash\n";
    if (!writeFile(m_dir.filePath(QStringLiteral("ca.cnf")), config))
        return;
    // The first run makes the root and its key, the second the key that all leaves share. -nodes
    // leaves ca.key without a passphrase, so later signings run without a prompt.
    const bool made =
        openssl({"req", "-x509", "-config", "ca.cnf", "-extensions", "ca", "-newkey", "ec", "-pkeyopt",
                 "ec_paramgen_curve:P-256", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", kDays})
        && openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", "leaf.key"});
    if (!made)
        return;
    m_certificate = QSslCertificate(readFile(caFile()), QSsl::Pem);
    m_leafKey = QSslKey(readFile(m_dir.filePath(QStringLiteral("leaf.key"))), QSsl::Ec, QSsl::Pem);
    m_valid = !m_certificate.isNull() && !m_leafKey.isNull();
    if (!m_valid)
        qWarning() << "the test authority's files could not be read";
}

CertificateAuthority::~CertificateAuthority() = default;

QString CertificateAuthority::caFile() const
{
    return m_dir.filePath(QStringLiteral("ca.pem"));
}

QSslCertificate CertificateAuthority::leaf(const QString &host)
{
    // Held through the signing as well: two threads asking for one host get one certificate, and
    // no two signings use the same file names.
    QMutexLocker lock(&m_mutex);
    const QString key = host.toLower();
    if (const auto found = m_leaves.constFind(key); found != m_leaves.constEnd())
        return *found;
    // A failure isn't cached, so the next call for this host tries again.
    QSslCertificate certificate = sign(key);
    if (!certificate.isNull())
        m_leaves.insert(key, certificate);
    return certificate;
}

QSslCertificate CertificateAuthority::sign(const QString &host)
{
    const QString alternative = alternativeName(host);
    if (!m_valid || alternative.isEmpty())
        return QSslCertificate();
    const QString commonName = host.size() <= kMaxCommonName ? host : QStringLiteral("fixture site");
    // The cache grows by one with each success, giving leaf0, leaf1 and so on. A failed signing
    // leaves the number free, and the next one overwrites its files.
    const QString stem = QStringLiteral("leaf%1").arg(m_leaves.size());
    const QString config = QStringLiteral("[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = %1\n"
                                          "[leaf]\nbasicConstraints = critical, CA:FALSE\n"
                                          "keyUsage = critical, digitalSignature\nextendedKeyUsage = serverAuth\n"
                                          "subjectAltName = %2\nauthorityKeyIdentifier = keyid\n"
                                          "subjectKeyIdentifier = hash\n")
                               .arg(commonName, alternative);
    if (!writeFile(m_dir.filePath(stem + ".cnf"), config.toUtf8()))
        return QSslCertificate();
    if (!openssl({"req", "-x509", "-config", stem + ".cnf", "-extensions", "leaf", "-key", "leaf.key", "-CA", "ca.pem",
                  "-CAkey", "ca.key", "-days", kDays, "-out", stem + ".pem"}))
        return QSslCertificate();
    return QSslCertificate(readFile(m_dir.filePath(stem + ".pem")), QSsl::Pem);
}

bool CertificateAuthority::openssl(const QStringList &arguments) const
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.start(QStringLiteral("openssl"), arguments);
    // An openssl that can't be started makes waitForFinished() false too. After a timeout the
    // process is still running, and the destructor of `process` kills it.
    if (!process.waitForFinished(kOpensslTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning().noquote() << "openssl" << arguments.join(u' ') << "failed:" << process.errorString()
                             << process.readAllStandardError();
        return false;
    }
    return true;
}

} // namespace test
