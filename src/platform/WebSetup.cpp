/*
 * Makes and holds the shared web profile and a list of the pages that must be deleted before it.
 * profile() builds it on the first call, track() lists pages made on it, and release() deletes
 * those pages and then the profile.
 */
#include "platform/WebSetup.h"

#include "platform/CookieMirror.h"
#include "platform/Paths.h"
#include "platform/TestNetwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QList>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <utility>

namespace {
// Only the main thread makes pages, so these need no lock.
QWebEngineProfile *g_profile = nullptr;
// Set by release() and never cleared, so a later profile() returns null instead of making a second
// profile during shutdown.
bool g_released = false;
QList<QPointer<QWebEnginePage>> g_pages;

QWebEngineProfile *made()
{
    TestNetwork::install();
    // A named profile keeps its data on disk; the default one is off the record.
    auto *profile = new QWebEngineProfile(QStringLiteral("mirvo"), QCoreApplication::instance());
    const QString root = Paths::sub(Paths::support(), QStringLiteral("web"));
    profile->setPersistentStoragePath(root);
    profile->setCachePath(Paths::sub(Paths::caches(), QStringLiteral("web")));
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    profile->setHttpUserAgent(profile->httpUserAgent() + u' ' + QString::fromLatin1(WebSetup::kAgentSuffix));
    QWebEngineSettings *settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    CookieMirror::shared().watch(profile);
    return profile;
}
} // namespace

QWebEngineProfile *WebSetup::profile()
{
    if (!g_profile && !g_released)
        g_profile = made();
    return g_profile;
}

void WebSetup::track(QWebEnginePage *page)
{
    if (!page || !g_profile || page->profile() != g_profile)
        return;
    // Pages deleted elsewhere leave null pointers here; dropping them keeps the list from filling
    // with dead entries.
    g_pages.removeAll(nullptr);
    g_pages.append(page);
}

void WebSetup::release()
{
    // The list is emptied before the first deletion, so nothing run by a page's destructor can
    // change the list being walked.
    const QList<QPointer<QWebEnginePage>> pages = std::exchange(g_pages, {});
    for (const QPointer<QWebEnginePage> &page : pages)
        delete page.data();
    delete std::exchange(g_profile, nullptr);
    g_released = true;
}
