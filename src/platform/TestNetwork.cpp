#include "platform/TestNetwork.h"

#include "platform/Paths.h"

#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QWebEngineCertificateError>
#include <QtDebug>

#include <algorithm>
#include <mutex>

namespace {
// Filled once inside install()'s call_once and only read afterwards.
QList<QSslCertificate> &testAuthorities()
{
    static QList<QSslCertificate> certificates;
    return certificates;
}

void useProxy(const QString &setting)
{
    const qsizetype colon = setting.lastIndexOf(u':');
    bool ok = false;
    const uint port = colon > 0 ? setting.mid(colon + 1).toUInt(&ok) : 0;
    if (!ok || port == 0 || port > 65535) {
        qWarning().noquote() << "MVI_PROXY is not host:port:" << setting;
        return;
    }
    // Qt WebEngine follows the application proxy too. Both leave loopback addresses out of
    // it, so local test servers are still reached directly.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, setting.left(colon), quint16(port)));
}

void trustAuthority(const QString &file)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(file, QSsl::Pem);
    if (certificates.isEmpty()) {
        qWarning().noquote() << "MVI_TEST_CA holds no certificate:" << file;
        return;
    }
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Setting a list of authorities stops Qt loading the system's on demand, so they are
    // named here to stay trusted.
    config.setCaCertificates(QSslConfiguration::systemCaCertificates() + config.caCertificates() + certificates);
    QSslConfiguration::setDefaultConfiguration(config);
    testAuthorities() = certificates;
}

bool sameName(const QSslCertificate &issued, const QSslCertificate &issuer)
{
    const QList<QByteArray> attributes = issued.issuerInfoAttributes();
    if (attributes != issuer.subjectInfoAttributes())
        return false;
    return std::all_of(attributes.begin(), attributes.end(), [&](const QByteArray &attribute) {
        return issued.issuerInfo(attribute) == issuer.subjectInfo(attribute);
    });
}

// Follows the chain from the leaf up, link by link, until a test authority issued a link.
bool leadsToTestAuthority(const QList<QSslCertificate> &chain)
{
    for (qsizetype i = 0; i < chain.size(); ++i) {
        for (const QSslCertificate &authority : testAuthorities()) {
            if (sameName(chain[i], authority))
                return true;
        }
        if (i + 1 < chain.size() && !sameName(chain[i], chain[i + 1]))
            return false;
    }
    return false;
}
} // namespace

void TestNetwork::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!Paths::home())
            return;
        if (const QString proxy = qEnvironmentVariable("MVI_PROXY"); !proxy.isEmpty())
            useProxy(proxy);
        if (const QString file = qEnvironmentVariable("MVI_TEST_CA"); !file.isEmpty())
            trustAuthority(file);
    });
}

bool TestNetwork::trusts(const QList<QSslCertificate> &chain, const QString &host)
{
    install();
    if (testAuthorities().isEmpty() || chain.isEmpty())
        return false;
    // verify() accepts the system's authorities as well, so the chain must also lead to ours.
    return QSslCertificate::verify(chain, host).isEmpty() && leadsToTestAuthority(chain);
}

void TestNetwork::judge(const QWebEngineCertificateError &error)
{
    QWebEngineCertificateError copy = error;
    if (trusts(copy.certificateChain(), copy.url().host()))
        copy.acceptCertificate();
    else
        copy.rejectCertificate();
}
