#pragma once

#include "app/BrowserWebView.h"
#include "app/BrowserWindowController.h"
#include "support/FixtureWeb.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QWebEnginePage>
#include <gtest/gtest.h>

namespace test {

constexpr int kPageWaitMs = 20000;

inline QByteArray png(int width, int height, const QColor &colour = QColor(40, 120, 200))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline void servePage(const QString &host, const QString &path, const QByteArray &html)
{
    FixtureWeb::shared().handle(host, path, [html](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, html, "text/html; charset=utf-8", {}};
    });
}

inline void servePicture(const QString &host, const QString &path, const QByteArray &bytes)
{
    FixtureWeb::shared().handle(host, path, [bytes](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, bytes, "image/png", {}};
    });
}

// Whether the view has finished loading `url`.
inline bool showsLoaded(BrowserWebView *view, const QUrl &url)
{
    if (view->url() == url && !view->page()->isLoading())
        return true;
    return QTest::qWaitFor([&] { return view->url() == url && !view->page()->isLoading(); }, kPageWaitMs);
}

// Opens the address in the browser and waits until it has loaded.
inline BrowserWindowController *openLoaded(const QUrl &url, bool newWindow = false)
{
    BrowserWindowController *window = BrowserWindowController::open(url, newWindow);
    const QUrl shown = url.isEmpty() ? BrowserWindowController::home() : url;
    EXPECT_TRUE(window && showsLoaded(window->current(), shown)) << shown.toString().toStdString();
    return window;
}

// Runs a snippet in the page and waits for its answer.
inline QVariant runIn(QWebEnginePage *page, const QString &script)
{
    QVariant answer;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        answer = value;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kPageWaitMs)) << script.toStdString();
    return answer;
}

inline void closeBrowsers()
{
    for (BrowserWindowController *window : BrowserWindowController::windows())
        window->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return BrowserWindowController::windows().isEmpty(); }, 1000));
}

} // namespace test
