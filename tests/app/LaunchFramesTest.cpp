// The frames the main window draws as the application starts: it shows first with its bars over
// an empty content area, the rest is made once that has been drawn, and from the first frame on
// every bar stands where it stays and lights the tab it goes on to show.
#include "app/AppDelegate.h"

#include "model/SearchModel.h"
#include "platform/SignalWait.h"
#include "runtime/EngineDriver.h"
#include "runtime/Settings.h"
#include "runtime/WebSearch.h"
#include "support/EngineTesting.h"
#include "support/FreshProcess.h"
#include "support/Settle.h"
#include "support/WaitFor.h"
#include "views/bars/FilterRow.h"
#include "views/bars/PillTabs.h"
#include "views/bars/SearchField.h"
#include "views/bars/TopBar.h"
#include "views/window/MainWindow.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QEvent>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace {

// Where each shown widget of the bars lies in the window.
using Places = QHash<const QWidget *, QRect>;

Places placesOf(const QList<QWidget *> &bars)
{
    Places places;
    for (QWidget *bar : bars) {
        if (!bar->isVisible())
            continue;
        QList<QWidget *> shown{bar};
        shown << bar->findChildren<QWidget *>();
        for (const QWidget *each : std::as_const(shown)) {
            if (each->isVisible())
                places.insert(each, QRect(each->mapTo(each->window(), QPoint(0, 0)), each->size()));
        }
    }
    return places;
}

std::string nameOf(const QWidget *widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget); button && !button->text().isEmpty())
        name += QStringLiteral(" \"%1\"").arg(button->text());
    return name.toStdString();
}

// What the bars show in each frame the window draws. An update request (the drawing of what
// changed) and an exposure (the drawing of a window as it shows) reach the window just before it
// draws: what stands then is what that frame shows.
class Frames final : public QObject
{
public:
    struct Frame {
        bool complete;
        bool filterRow;
        Places places;
        QString lit;  // the mode tab drawn as the current one
        QString hint; // the search field's placeholder
    };

    explicit Frames(MainWindow &window)
        : m_window(&window)
    {
        window.installEventFilter(this);
        window.windowHandle()->installEventFilter(this);
    }

    QList<Frame> frames;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_window)
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose)
            record();
        // On a desktop the window is activated once it shows, and its search field, given the
        // focus, asks to be drawn again right after the first drawing: the rest of the window
        // is made while that drawing waits.
        if (event->type() == QEvent::Paint && watched == m_window && !std::exchange(m_askedAgain, true))
            m_window->topBar()->update();
        return QObject::eventFilter(watched, event);
    }

private:
    void record()
    {
        // The filter row only once the window has it: reaching for it would make the rest.
        QList<QWidget *> bars{m_window->topBar()};
        const bool complete = m_window->complete();
        if (complete)
            bars << m_window->filterRow();
        const TopBar &top = *m_window->topBar();
        frames.push_back({complete, complete && m_window->filterRow()->isVisible(), placesOf(bars), top.tabs()->mode(),
                          top.field()->edit()->placeholderText()});
    }

    QPointer<MainWindow> m_window;
    bool m_askedAgain = false;
};

// A home feed engine that searches until the gate is gone, then finds nothing.
QCoro::Task<> searchUntilOpened(EngineDriver &driver, QPointer<QObject> gate)
{
    SignalWait opened(gate.data(), &QObject::destroyed);
    co_await opened;
    driver.report({});
}

// Every engine searches until `gate` is gone: the window is compared in one state, its search
// running, and the engines end only when the test lets them.
void holdEngines(QObject *gate)
{
    test::useEngineHost();
    QPointer<QObject> open = gate;
    WebSearch::shared().setFlowPicker([open](const QString &, const Query &, bool) -> std::optional<EngineFlow> {
        return EngineFlow([open](EngineDriver &driver, Query) { return searchUntilOpened(driver, open); });
    });
}

// Launches over `model`, offering nothing on any bus, and waits until the window has settled
// with its engines let go and searching. The frames drawn until then come back, in order.
std::optional<QList<Frames::Frame>> launchSettled(AppDelegate &delegate, SearchModel &model)
{
    delegate.setBus(QDBusConnection(QStringLiteral("no bus")));
    delegate.applicationDidFinishLaunching();
    MainWindow *window = delegate.mainWindow();
    if (!window) {
        ADD_FAILURE() << "launch showed no main window";
        return std::nullopt;
    }
    auto frames = std::make_unique<Frames>(*window);
    if (!test::waitFor([&] { return delegate.launched() && !WebSearch::shared().held() && model.busy(); })) {
        ADD_FAILURE() << "launch did not let its searching engines go";
        return std::nullopt;
    }
    if (!test::settle(*window) || !model.busy()) {
        ADD_FAILURE() << "the window did not settle while its search ran";
        return std::nullopt;
    }
    return std::exchange(frames, nullptr)->frames;
}

class LaunchFramesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        holdEngines(gate.get());
        model.setModeQuietly(QStringLiteral("photos"));
    }

    std::unique_ptr<QObject> gate = std::make_unique<QObject>();
    SearchModel &model = SearchModel::shared();
    AppDelegate delegate{model};
};

} // namespace

TEST_F(LaunchFramesTest, EveryFrameFromTheFirstShowsTheBarsWhereTheyStay)
{
    // The launch and its home feed: the shared model can't go back to before them.
    if (!test::inFreshProcess())
        return;
    // Launched, its home feed's engines let go and searching, every part shown and laid out.
    const std::optional<QList<Frames::Frame>> frames = launchSettled(delegate, model);
    ASSERT_TRUE(frames);
    const QList<Frames::Frame> &drawn = *frames;
    MainWindow *window = delegate.mainWindow();
    const Places settled = placesOf({window->topBar(), window->filterRow()});
    gate.reset();
    EXPECT_TRUE(test::waitFor([this] { return !model.busy(); }));

    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_FALSE(drawn.first().complete) << "the first frame comes before the rest of the window is made";
    const auto withRow = std::find_if(drawn.begin(), drawn.end(), [](const Frames::Frame &frame) { return frame.filterRow; });
    ASSERT_NE(withRow, drawn.end()) << "no frame showed the filter row";
    for (qsizetype index = 0; index < drawn.size(); ++index) {
        SCOPED_TRACE("frame " + std::to_string(index));
        const Frames::Frame &frame = drawn[index];
        for (auto shown = frame.places.begin(); shown != frame.places.end(); ++shown) {
            const auto stays = settled.find(shown.key());
            if (stays == settled.end())
                ADD_FAILURE() << nameOf(shown.key()) << " is shown, but not once the window has settled";
            else
                EXPECT_EQ(shown.value(), stays.value()) << nameOf(shown.key());
        }
        // From the first frame with the filter row on, the bars are whole.
        if (index < withRow - drawn.begin())
            continue;
        for (auto stays = settled.begin(); stays != settled.end(); ++stays)
            EXPECT_TRUE(frame.places.contains(stays.key())) << nameOf(stays.key()) << " is not shown yet";
    }
}

namespace {

// A mode kept from the last run, and the tab the start's home feed shows.
struct KeptMode {
    const char *kept;
    const char *shown;
};

void PrintTo(const KeptMode &mode, std::ostream *out)
{
    *out << "kept " << mode.kept;
}

class LaunchModeTest : public ::testing::TestWithParam<KeptMode>
{
protected:
    void SetUp() override { holdEngines(gate.get()); }

    std::unique_ptr<QObject> gate = std::make_unique<QObject>();
};

} // namespace

TEST_P(LaunchModeTest, TheFirstFrameLightsTheTabAndTheFieldTextTheStartShows)
{
    // The model reads the kept mode once, as it is made.
    if (!test::inFreshProcess())
        return;
    const QString shown = QString::fromLatin1(GetParam().shown);
    Settings::setValue("mode", QString::fromLatin1(GetParam().kept));
    SearchModel &model = SearchModel::shared();
    AppDelegate delegate{model};
    const std::optional<QList<Frames::Frame>> frames = launchSettled(delegate, model);
    ASSERT_TRUE(frames);
    ASSERT_FALSE(frames->isEmpty());
    EXPECT_TRUE(model.query().home);
    EXPECT_EQ(model.mode(), shown);
    const TopBar &top = *delegate.mainWindow()->topBar();
    EXPECT_EQ(top.tabs()->mode(), shown);
    const QString hint = TopBar::placeholder(shown, false);
    EXPECT_EQ(top.field()->edit()->placeholderText(), hint);
    // The mode kept for the next start is the one shown.
    EXPECT_EQ(Settings::value("mode").toString(), shown);
    gate.reset();
    EXPECT_TRUE(test::waitFor([&model] { return !model.busy(); }));

    EXPECT_FALSE(frames->first().complete) << "the first frame comes before the rest of the window is made";
    for (qsizetype index = 0; index < frames->size(); ++index) {
        SCOPED_TRACE("frame " + std::to_string(index));
        EXPECT_EQ((*frames)[index].lit, shown);
        EXPECT_EQ((*frames)[index].hint, hint);
    }
}

INSTANTIATE_TEST_SUITE_P(KeptModes, LaunchModeTest,
                         ::testing::Values(KeptMode{"local", "photos"}, KeptMode{"photos", "photos"},
                                           KeptMode{"videos", "videos"}),
                         [](const ::testing::TestParamInfo<KeptMode> &info) { return std::string(info.param.kept); });
