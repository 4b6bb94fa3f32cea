/*
 * Calls the service the application offers other programs, over a real D-Bus daemon private to the
 * test. The fixture publishes an AppDelegate's services on one connection and calls them from
 * another, so a request crosses the bus to the provider, reaches the shared SearchModel and comes
 * back as a reply or an error. The tests then read the model's query and the delegate's window.
 * The model outlives each test, so pictures of different widths tell a new search from an earlier
 * one. Both ends live in one thread, which is why calls are awaited on the event loop.
 */
#include "app/ServiceProvider.h"

#include "app/AppDelegate.h"
#include "app/ShellTesting.h"
#include "model/SearchModel.h"
#include "support/WaitFor.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

// A one-colour PNG encoded in memory, ready to go into a call or a file; the tests recognise it
// later by its width in the query.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(160, 40, 80));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A launched delegate whose entry is on a private bus, and a second connection of this
// process that calls it as another program would.
class ServiceProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here also keeps the test's body from running, so no body meets a null delegate.
        if (!bus.running())
            GTEST_SKIP() << "dbus-daemon is not installed";
        test::silenceEngines();
        delegate = std::make_unique<AppDelegate>(model);
        delegate->setBus(bus.connect("provider"));
        // Qt keeps connections by name, so this second connect gets the one already open as
        // "provider": the delegate and its services share a single connection.
        ASSERT_TRUE(delegate->services().publish(bus.connect("provider")));
        caller = bus.connect("caller");
        ASSERT_TRUE(caller.isConnected());
    }

    // Calls the entry and waits for the answer; `onAnswer` runs as it arrives.
    QDBusMessage call(const char *interface, const char *method, const QVariantList &arguments,
                      const std::function<void()> &onAnswer = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(ServiceProvider::busName(), ServiceProvider::kPath,
                                                              QString::fromLatin1(interface), QString::fromLatin1(method));
        message.setArguments(arguments);
        // A blocking call would stop the event loop that the provider, in this same thread, needs
        // in order to answer.
        QDBusPendingCallWatcher watcher(caller.asyncCall(message));
        QSignalSpy answered(&watcher, &QDBusPendingCallWatcher::finished);
        if (onAnswer)
            QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &watcher, onAnswer);
        // An answer that is already in needs no wait, and `onAnswer` is then run by hand. The
        // watcher is gone on return, before a queued signal could run it a second time.
        if (!watcher.isFinished())
            EXPECT_TRUE(answered.wait(20000));
        else if (onAnswer)
            onAnswer();
        return watcher.reply();
    }

    // The map goes by MIME type: text is passed as a QString, pictures and link lists as a
    // QByteArray.
    QDBusMessage searchImage(const QVariantMap &pasteboard, const std::function<void()> &onAnswer = {})
    {
        return call(ServiceProvider::kInterface, "searchImage", {pasteboard}, onAnswer);
    }

    // Declared first, so it is destroyed last: the delegate and the caller go while their bus
    // still runs.
    test::SessionBus bus;
    SearchModel &model = SearchModel::shared();
    std::unique_ptr<AppDelegate> delegate;
    // QDBusConnection has no default constructor; this placeholder stands until SetUp assigns the
    // real connection.
    QDBusConnection caller{QString()};
};

} // namespace

TEST_F(ServiceProviderTest, SearchImageSearchesWordsAndPicturesAtOnceEvenBeforeLaunch)
{
    // Starts from another mode, so that "photos" below can only come from the call.
    model.setModeQuietly("local");
    QDBusMessage reply = searchImage({{"text/plain", QString("red fox")}});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(model.mode(), "photos");
    EXPECT_EQ(model.query().text, "red fox");
    ASSERT_NE(delegate->mainWindow(), nullptr);
    EXPECT_TRUE(delegate->mainWindow()->isVisible());
    // The window came from the search alone: applicationDidFinishLaunching() was not called in
    // this test.
    EXPECT_FALSE(delegate->launched());

    reply = searchImage({{"image/png", png(48, 32)}});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(model.query().width, 48);
    EXPECT_EQ(model.query().height, 32);

    // The line is read as it passes, before the answer: the answer is awaited on the event loop,
    // where the link's fetch may already have ended (in a process whose earlier tests served
    // that site). No line is left from before to hide its coming.
    model.setPreparing(std::nullopt);
    const QString answered = QStringLiteral("(answered)");
    QStringList passing;
    // The model outlives this test, and the connection below must not. It ends with this object,
    // which is destroyed before the list that the lambda writes to.
    QObject context;
    // A line that is taken away again is recorded as an empty entry, so `passing` holds each
    // change in order.
    QObject::connect(&model, &SearchModel::preparingChanged, &context,
                     [&] { passing << model.preparing().value_or(QString()); });
    reply = searchImage({{"text/uri-list", QByteArray("https://pictures.example/cat.png\r\n")}},
                        [&] { passing << answered; });
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    // The position is -1 when the line never showed, and -1 would also be less than the answer's
    // position, hence the check for zero or more. With the line first and the answer second, 0 < 1
    // passes.
    const qsizetype line = passing.indexOf(SearchModel::kGettingLinkLine);
    EXPECT_TRUE(line >= 0 && line < passing.indexOf(answered)) << passing.join(" | ").toStdString();
    // The fetch ends with its own notice here, not in the next test of the process.
    EXPECT_TRUE(test::waitFor(
        [this] { return model.notice().value_or(QString()).startsWith("There's no picture at that link"); }, 30000));
}

TEST_F(ServiceProviderTest, NamedFilesAreReadOnlyWhenTheyArePlainFiles)
{
    QTemporaryDir folder;
    QFile file(folder.filePath("fox.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png(36, 24));
    file.close();

    // A device is passed over for the picture after it.
    const QByteArray list = "file:///dev/zero\r\n" + QUrl::fromLocalFile(file.fileName()).toEncoded() + "\r\n";
    QDBusMessage reply = searchImage({{"text/uri-list", list}});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(model.query().width, 36);

    // A pipe with no writer, a device and a file larger than any picture: each answered at
    // once with the message, the window never held.
    const QString pipe = folder.filePath("pipe.png");
    // Opening a pipe for reading blocks until a writer comes, so a provider that simply opened it
    // would hold the window and let the call run out of time.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QFile huge(folder.filePath("huge.png"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(png(8, 8));
    // The file begins as a valid 8 by 8 PNG and is grown to one byte past the limit, so its size
    // is what sets it apart from a picture that can be searched.
    ASSERT_TRUE(huge.resize(Clipboard::kMaxFileBytes + 1));
    huge.close();
    for (const QString &path : {pipe, QStringLiteral("/dev/zero"), huge.fileName()}) {
        reply = searchImage({{"text/uri-list", QUrl::fromLocalFile(path).toEncoded() + "\r\n"}});
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << path.toStdString();
        EXPECT_EQ(reply.errorMessage(), "There's no picture to search.") << path.toStdString();
    }
    // Still the width of fox.png: the three refused calls left the earlier query in place.
    EXPECT_EQ(model.query().width, 36);
}

TEST_F(ServiceProviderTest, NothingToSearchIsAnErrorAndShowsNoWindow)
{
    // An empty map and a text of three spaces count alike as nothing to search.
    for (const QVariantMap &pasteboard : {QVariantMap(), QVariantMap{{"text/plain", QString("   ")}}}) {
        const QDBusMessage reply = searchImage(pasteboard);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), ServiceProvider::kNothingError);
        EXPECT_EQ(reply.errorMessage(), "There's no picture to search.");
    }
    // Without a launch the delegate has a window only if a call makes one, as a successful search
    // does; a refused call must not.
    EXPECT_EQ(delegate->mainWindow(), nullptr);
}

TEST_F(ServiceProviderTest, OpenHandsFilesToTheDelegateAndActivateBringsTheWindowBack)
{
    delegate->applicationDidFinishLaunching();
    QTemporaryDir folder;
    const QString path = folder.filePath("harbour.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png(66, 44));
    file.close();

    // Open takes the files as URL strings, then a map of options, left empty here.
    QDBusMessage reply = call(ServiceProvider::kApplicationInterface, "Open",
                              {QStringList{QUrl::fromLocalFile(path).toString()}, QVariantMap()});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    // The file is read off the main thread, then searched.
    EXPECT_TRUE(test::waitFor([&] { return model.query().width == 66; }, 10000));

    // Closing hides the window, so its being visible again below is the work of Activate.
    delegate->mainWindow()->close();
    reply = call(ServiceProvider::kApplicationInterface, "Activate", {QVariantMap()});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(delegate->mainWindow()->isVisible());
}

TEST_F(ServiceProviderTest, TheDesktopEntrysActionSearchesTheClipboardWhereThereIsNoSelection)
{
    // Without a mode argument, setText() fills the clipboard and leaves the primary selection
    // alone.
    QApplication::clipboard()->setText("paper lanterns");
    QDBusMessage reply = call(ServiceProvider::kApplicationInterface, "ActivateAction",
                              {QString(ServiceProvider::kSearchSelection), QVariantList(), QVariantMap()});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(model.query().text, "paper lanterns");

    // An action name the provider doesn't know is answered with an error, not passed over in
    // silence.
    reply = call(ServiceProvider::kApplicationInterface, "ActivateAction", {QString("new-window"), QVariantList(), QVariantMap()});
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
}

TEST_F(ServiceProviderTest, TheNameHasOneHolderAndHandOverNeedsOne)
{
    EXPECT_TRUE(caller.interface()->isServiceRegistered(ServiceProvider::busName()).value());
    AppDelegate second(model);
    // A connection of its own makes this a separate client of the bus, which asks for a name the
    // first delegate still holds.
    EXPECT_FALSE(second.services().publish(bus.connect("second")));
    EXPECT_FALSE(second.services().published());

    delegate.reset();
    // The name has to be off the bus before handOver() is tried, or there could still be a holder
    // to take the link.
    test::waitFor([this] { return !caller.interface()->isServiceRegistered(ServiceProvider::busName()).value(); });
    EXPECT_FALSE(ServiceProvider::handOver(caller, {QUrl("https://pictures.example/cat.png")}));
    // No connection was opened under this name, so this one is not connected: handing over fails
    // here for want of a bus, above for want of a holder.
    EXPECT_FALSE(ServiceProvider::handOver(QDBusConnection(QStringLiteral("no bus")), {}));
}

TEST(ServiceProviderNames, EachTestHomeHasABusNameOfItsOwnAndTheUsersCopyTheApplicationsName)
{
    // With no test home given, the name is the plain service name, with no suffix.
    EXPECT_EQ(ServiceProvider::busName(std::nullopt), QString::fromLatin1(ServiceProvider::kService));
    QTemporaryDir first;
    QTemporaryDir second;
    const QString name = ServiceProvider::busName(first.path());
    EXPECT_TRUE(name.startsWith(QString::fromLatin1(ServiceProvider::kService) + QStringLiteral(".home_"))) << name.toStdString();
    // The same folder however it is spelled.
    ASSERT_TRUE(QDir(first.path()).mkdir(QStringLiteral("sub")));
    EXPECT_EQ(ServiceProvider::busName(first.path() + QStringLiteral("/sub/..")), name);
    EXPECT_NE(ServiceProvider::busName(second.path()), name);
    // This process runs in a test home: it takes that home's name.
    EXPECT_EQ(ServiceProvider::busName(), ServiceProvider::busName(qEnvironmentVariable("MVI_HOME")));

    // A name the bus accepts.
    test::SessionBus bus;
    // Only the registration below needs a daemon; the comparisons above have run by now even where
    // none is installed.
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QDBusConnection connection = bus.connect(QStringLiteral("names"));
    // The daemon refuses a malformed name. This bus is new, so no other holder can be the cause of
    // a failure.
    EXPECT_TRUE(connection.registerService(name)) << connection.lastError().message().toStdString();
}
