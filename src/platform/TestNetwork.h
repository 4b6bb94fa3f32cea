#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

class QWebEngineCertificateError;

// The two settings that let tests run the product against an offline copy of the web.
// Both are honoured only inside a test home (MVI_HOME):
//   MVI_PROXY=host:port  every request of the process goes through that HTTP proxy;
//   MVI_TEST_CA=file.pem that authority's certificates are trusted besides the system's.
class TestNetwork final
{
public:
    TestNetwork() = delete;

    // Applies the settings once per process; must run before the first network manager or
    // web profile is made. Does nothing outside a test home.
    static void install();

    // Whether a chain a web page refused verifies for `host` against the test authority.
    // Always false outside a test home, so a real certificate error stays fatal.
    [[nodiscard]] static bool trusts(const QList<QSslCertificate> &chain, const QString &host);
    // Accepts a page's certificate error when trusts() says so, else refuses it.
    static void judge(const QWebEngineCertificateError &error);
};
