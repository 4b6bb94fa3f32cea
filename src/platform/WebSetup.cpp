#include "platform/WebSetup.h"

#include "platform/CookieMirror.h"
#include "platform/Paths.h"
#include "platform/TestNetwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

QWebEngineProfile *WebSetup::profile()
{
    static QWebEngineProfile *shared = [] {
        TestNetwork::install();
        // A named profile keeps its data on disk; the default one is off the record.
        auto *profile = new QWebEngineProfile(QStringLiteral("mirvo"), QCoreApplication::instance());
        const QString root = Paths::sub(Paths::support(), QStringLiteral("web"));
        profile->setPersistentStoragePath(root);
        profile->setCachePath(Paths::sub(Paths::caches(), QStringLiteral("web")));
        profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
        profile->setHttpUserAgent(profile->httpUserAgent() + u' ' + QString::fromLatin1(kAgentSuffix));
        QWebEngineSettings *settings = profile->settings();
        settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
        settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
        CookieMirror::shared().watch(profile);
        return profile;
    }();
    return shared;
}
