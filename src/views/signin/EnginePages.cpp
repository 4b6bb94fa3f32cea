/*
 * Lends the live page of one search engine at a time to a window and sees that it goes back.
 * show() builds the window if there is none, refills the picker, settles on a key and hands it to
 * display(), which moves the page's view into m_container and marks the driver as watched;
 * putBack() undoes both. m_showing holds the key and m_shown the driver to be restored, so a
 * switch has to call putBack() before m_shown is overwritten. Closing goes through
 * windowWillClose(), which restores the page and forgets the key.
 */
#include "views/signin/EnginePages.h"

#include "engines/Engines.h"
#include "platform/WebPage.h"
#include "platform/widgets/EngineHost.h"
#include "runtime/EngineDriver.h"
#include "runtime/WebSearch.h"
#include "views/look/Brand.h"
#include "views/look/WindowFrames.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {
const QString kRobotSuffix = QStringLiteral(" — robot check");

bool atRobot(const QHash<QString, EngineState> &states, const QString &key)
{
    // An engine without a state counts as not at a check, and constFind looks it up without adding
    // an entry.
    const auto found = states.constFind(key);
    return found != states.constEnd() && found->state() == EngineState::Case::robot;
}
} // namespace

class EnginePages::Window final : public QWidget
{
public:
    explicit Window(EnginePages &owner)
        : QWidget(nullptr, Qt::Window)
        , m_owner(owner)
    {
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        WindowFrames::save(this, QString::fromLatin1(kFrameName));
        m_owner.windowWillClose();
        QWidget::closeEvent(event);
    }

private:
    EnginePages &m_owner;
};

EnginePages::EnginePages(WebSearch &search, QObject *parent)
    : QObject(parent)
    , m_search(search)
    , m_picker(new QComboBox)
    , m_container(new QWidget)
{
    m_picker->setObjectName(QStringLiteral("picker"));
    m_container->setObjectName(QStringLiteral("container"));
    auto *layout = new QVBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    // QComboBox emits activated only for the user's own choice, so the refilling and
    // setCurrentIndex() in show() don't set off picked().
    connect(m_picker, &QComboBox::activated, this, &EnginePages::picked);
}

EnginePages::~EnginePages()
{
    // The page goes back first, since a view still inside m_container would be deleted with it.
    // Once build() has run, the window's layout has made the picker and the container children of
    // the window, so they go with it; before that they have no parent and are deleted one by one.
    putBack();
    if (m_window) {
        delete m_window;
    } else {
        delete m_picker;
        delete m_container;
    }
}

EnginePages &EnginePages::shared()
{
    // Held by a pointer that is never deleted, so no widget is destroyed during static
    // destruction, when the QApplication may already be gone.
    static EnginePages *instance = new EnginePages(WebSearch::shared());
    return *instance;
}

void EnginePages::setStates(States states)
{
    m_states = std::move(states);
}

QWidget *EnginePages::window() const
{
    return m_window;
}

void EnginePages::show(const std::optional<QString> &key)
{
    if (!m_window)
        build();
    const QList<EngineInfo> rows = Engines::all();
    const QHash<QString, EngineState> states = m_states ? m_states() : QHash<QString, EngineState>();

    m_picker->clear();
    for (const EngineInfo &row : rows)
        m_picker->addItem(atRobot(states, row.key) ? row.name + kRobotSuffix : row.name, row.key);

    std::optional<QString> chosen = key;
    if (!chosen) {
        const auto robot = std::find_if(rows.cbegin(), rows.cend(), [&](const EngineInfo &row) { return atRobot(states, row.key); });
        if (robot != rows.cend())
            chosen = robot->key;
    }
    // windowWillClose() clears m_showing, so after a close this adds nothing and the first row is
    // taken. While the window is still open it keeps the engine already on show.
    if (!chosen)
        chosen = m_showing;
    if (!chosen && !rows.isEmpty())
        chosen = rows.first().key;

    if (chosen) {
        const auto at = std::find_if(rows.cbegin(), rows.cend(), [&](const EngineInfo &row) { return row.key == *chosen; });
        // The picker was filled from these same rows in the same order, so the distance from the
        // start is also the picker's index: a match in the third row gives 2.
        m_picker->setCurrentIndex(at == rows.cend() ? 0 : int(at - rows.cbegin()));
        display(*chosen);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void EnginePages::build()
{
    m_window = new Window(*this);
    m_window->setWindowTitle(QStringLiteral("Engine Pages"));
    Brand::dress(m_window);
    m_window->setAutoFillBackground(true);
    m_window->setFont(Brand::font(13));

    auto *label = new QLabel(QStringLiteral("Answer a robot check here yourself; the search goes on once it's answered."));
    label->setObjectName(QStringLiteral("hint"));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Brand::Look::secondary().name()));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(12, 10, 12, 0);
    top->setSpacing(12);
    top->addWidget(m_picker, 0, Qt::AlignVCenter);
    top->addWidget(label, 0, Qt::AlignVCenter);
    top->addStretch(1);

    auto *root = new QVBoxLayout(m_window);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(10);
    root->addLayout(top);
    root->addWidget(m_container, 1);

    // Escape and Ctrl+W close it as they close the other windows. Shortcuts, not keys the
    // window waits for: the page keeps the keys it is given, and the picker would take
    // Ctrl+W as a letter to look for among the engines.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto *closing = new QShortcut(key, m_window);
        connect(closing, &QShortcut::activated, m_window, &QWidget::close);
    }

    // The default size is set before the restore, so that a saved frame has the last word.
    m_window->resize(kWidth, kHeight);
    WindowFrames::restore(m_window, QString::fromLatin1(kFrameName));
    WindowFrames::saveOnQuit(m_window, QString::fromLatin1(kFrameName));
}

void EnginePages::display(const QString &key)
{
    // Displaying the same engine again skips the return, so its page isn't put to rest only to be
    // taken once more.
    if (m_showing && *m_showing != key)
        putBack();
    m_showing = key;
    EngineDriver *driver = m_search.driver(key);
    if (!driver)
        return;
    m_shown = driver;
    driver->watched = true;
    // The wait counts from this moment each time: a check displayed at 12:00 runs to 12:10, and
    // displayed again at 12:04 it runs to 12:14.
    if (driver->waitingUser())
        driver->userDeadline = EngineDriver::Clock::now() + kUserWait;
    QWebEngineView *view = EngineHost::shared().take(driver->webView().page());
    if (view->parentWidget() != m_container)
        m_container->layout()->addWidget(view);
    view->show();
}

void EnginePages::putBack()
{
    // m_shown is a QPointer, so it reads null if the driver has been deleted meanwhile. Clearing
    // it at once makes a second call do nothing, as when the destructor runs after a close.
    EngineDriver *driver = m_shown;
    m_shown = nullptr;
    if (!driver)
        return;
    driver->watched = false;
    EngineHost::shared().place(driver->webView().page());
    // Between runs nothing else needs the page live; a running engine's page rests when its
    // run ends.
    if (!driver->busy())
        driver->rest();
}

void EnginePages::picked(int index)
{
    const QList<EngineInfo> &rows = Engines::all();
    // The picker can outlast a change of the user's own engines; a pick past the end of the
    // table as it is now shows nothing new.
    const int at = std::max(index, 0);
    // With an empty table even position 0 is past the end, so rows[at] is reached only with a
    // valid index.
    if (at >= rows.size())
        return;
    display(rows[at].key);
}

void EnginePages::windowWillClose()
{
    putBack();
    m_showing.reset();
}
