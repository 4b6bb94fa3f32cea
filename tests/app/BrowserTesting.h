#pragma once

#include "app/BrowserWebView.h"
#include "app/BrowserWindowController.h"
#include "support/FixtureWeb.h"

#include <QBuffer>
#include <QColor>
#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include <functional>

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

// Runs `act`, which starts what opens the window's dialog of that name and waits for the
// outcome, and hands the dialog to `answer` once it shows. The dialog runs its own event
// loop, from which the test cannot look on; a timer inside that loop finds the dialog and
// answers it. True when the dialog showed and `act` saw its outcome.
template<typename Dialog>
bool whenShown(QWidget *window, const QString &name, const std::function<void(Dialog *)> &answer,
               const std::function<bool()> &act)
{
    bool seen = false;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        Dialog *dialog = window->findChild<Dialog *>(name);
        if (seen || !dialog || !dialog->isVisible())
            return;
        seen = true;
        look.stop();
        answer(dialog);
        // A dialog left open would keep the page waiting for good.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog " << name.toStdString() << " was not answered";
            dialog->reject();
        }
    });
    look.start();
    const bool ended = act();
    EXPECT_TRUE(seen) << "no dialog " << name.toStdString();
    EXPECT_TRUE(ended) << "no outcome after the dialog " << name.toStdString();
    return seen && ended;
}

// Presses the message box's button with that text (shortcut marks aside).
inline void press(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text().remove(u'&') == text) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

// Whether every text the widget's labels show is plain text, never markup.
inline bool showsPlainText(const QWidget *widget)
{
    for (const QLabel *label : widget->findChildren<QLabel *>()) {
        if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText)
            return false;
    }
    return true;
}

inline void closeBrowsers()
{
    for (BrowserWindowController *window : BrowserWindowController::windows())
        window->close();
    EXPECT_TRUE(QTest::qWaitFor([] { return BrowserWindowController::windows().isEmpty(); }, 1000));
}

} // namespace test
