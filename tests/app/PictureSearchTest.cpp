// A search by picture from every entry a user has reaches the eight picture-search engines of
// the real dispatch, and the engine list shows how each of them ended.
#include "app/AppDelegate.h"
#include "app/ServiceProvider.h"
#include "app/ShellTesting.h"
#include "model/SearchModel.h"
#include "runtime/EngineDriver.h"
#include "runtime/WebSearch.h"
#include "views/MainWindow.h"
#include "views/MainWindowTesting.h"
#include "views/SearchField.h"
#include "views/TopBar.h"
#include "views/UploadPanel.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const QStringList kPictureEngines{"google",  "yandex", "tineye", "saucenao",
                                  "sogou",   "so360",  "baidu",  "copyseeker"};

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every engine the real dispatch answers for runs as a stand-in that finds one copy of the
// picture, so the test sees which engines a search reached without loading their sites.
QCoro::Task<> findOneCopy(EngineDriver &driver, Query query)
{
    RawHit row;
    row.page = QStringLiteral("https://pictures.example/") + driver.engine().key;
    row.full = row.page + QStringLiteral(".jpg");
    row.kind = HitKind::copy;
    driver.report({row});
    co_return;
}

class PictureSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        WebSearch::shared().setFlowPicker(
            [this](const QString &key, const Query &query, bool withHome) -> std::optional<EngineFlow> {
                if (!SearchModel::dispatch(key, query, withHome))
                    return std::nullopt;
                asked << key;
                return EngineFlow(&findOneCopy);
            });
        delegate = std::make_unique<AppDelegate>(model);
        delegate->buildMenus();
        delegate->showMain();
        delegate->installPasteKey();
        ASSERT_TRUE(QTest::qWaitForWindowActive(delegate->mainWindow()));
    }

    // Waits for the search to end, then checks that exactly the picture engines ran and that
    // each shows as finished without an error.
    void expectPictureEnginesRan()
    {
        ASSERT_TRUE(test::waitFor([&] { return !model.query().b64.isEmpty() && !model.busy(); }, 20000));
        QStringList sorted = asked;
        sorted.sort();
        QStringList wanted = kPictureEngines;
        wanted.sort();
        EXPECT_EQ(sorted, wanted);
        for (const QString &key : kPictureEngines) {
            SCOPED_TRACE(key.toStdString());
            const auto state = model.states().constFind(key);
            ASSERT_NE(state, model.states().constEnd());
            EXPECT_EQ(*state, EngineState::finished());
        }
    }

    static void putPicture()
    {
        auto *data = new QMimeData;
        data->setData(QStringLiteral("image/png"), png(64, 48));
        QGuiApplication::clipboard()->setMimeData(data);
    }

    SearchModel &model = SearchModel::shared();
    std::unique_ptr<AppDelegate> delegate;
    QStringList asked;
};

} // namespace

TEST_F(PictureSearchTest, TheCameraPanelsSearchReachesThePictureEngines)
{
    putPicture();
    TopBar *bar = delegate->mainWindow()->topBar();
    QTest::mouseClick(bar->field()->cameraButton(), Qt::LeftButton);
    ASSERT_NE(bar->uploadPanel(), nullptr);
    ASSERT_TRUE(bar->uploadPanel()->searchButton()->isEnabled());
    QTest::mouseClick(bar->uploadPanel()->searchButton(), Qt::LeftButton);
    expectPictureEnginesRan();
    EXPECT_EQ(model.query().width, 64);
}

TEST_F(PictureSearchTest, PastingAPictureReachesThePictureEngines)
{
    putPicture();
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_V, Qt::ControlModifier);
    expectPictureEnginesRan();
}

TEST_F(PictureSearchTest, TheSessionBusEntryReachesThePictureEngines)
{
    test::SessionBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(delegate->services().publish(bus.connect("provider")));
    QDBusConnection caller = bus.connect("caller");
    QDBusMessage message = QDBusMessage::createMethodCall(ServiceProvider::busName(), ServiceProvider::kPath,
                                                          QString::fromLatin1(ServiceProvider::kInterface),
                                                          QStringLiteral("searchImage"));
    message.setArguments({QVariantMap{{QStringLiteral("image/png"), png(64, 48)}}});
    QDBusPendingCallWatcher watcher(caller.asyncCall(message));
    QSignalSpy answered(&watcher, &QDBusPendingCallWatcher::finished);
    if (!watcher.isFinished()) {
        ASSERT_TRUE(answered.wait(20000));
    }
    ASSERT_EQ(watcher.reply().type(), QDBusMessage::ReplyMessage) << watcher.reply().errorMessage().toStdString();
    expectPictureEnginesRan();
}
