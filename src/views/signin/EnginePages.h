#pragma once

#include "runtime/EngineState.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class EngineDriver;
class QComboBox;
class QWidget;
class WebSearch;

// The "Engine Pages" window, where the user sees an engine's live page and answers a robot
// check by hand. It borrows the engine's view from the off-screen engine host, shows it under
// a picker of every engine, tells the engine's driver that the user is watching and gives a
// waiting check ten minutes from that moment. Picking another engine or closing the window
// gives the view back. Made once, kept for the life of the process; main thread only.
class EnginePages final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnginePages)
public:
    // The engine states of the current search, by engine key; an engine not asked has none.
    using States = std::function<QHash<QString, EngineState>()>;

    static constexpr int kWidth = 1100;
    static constexpr int kHeight = 780;
    static constexpr const char *kFrameName = "MirvoImagesEnginePages";
    static constexpr std::chrono::seconds kUserWait{600};

    // Shows the pages of `search`'s engines.
    explicit EnginePages(WebSearch &search, QObject *parent = nullptr);
    ~EnginePages() override;

    // The window of the main search's engines.
    static EnginePages &shared();

    // Where the window reads engine states when it opens; none reads no state.
    void setStates(States states);

    // Opens the window on an engine: `key`, else the first engine at a robot check, else the
    // one shown last, else the first of the table; refreshes the picker and brings it forward.
    void show(const std::optional<QString> &key = std::nullopt);
    // Moves that engine's page into the window, giving back the one shown before.
    void display(const QString &key);
    // The picker's choice, by position in the engine table.
    void picked(int index);

    [[nodiscard]] QWidget *window() const;
    [[nodiscard]] QComboBox *picker() const { return m_picker; }
    [[nodiscard]] QWidget *container() const { return m_container; }
    // The key of the engine whose page is in the window; none while it is closed.
    [[nodiscard]] const std::optional<QString> &showing() const { return m_showing; }

private:
    class Window;

    void build();
    void putBack();
    void windowWillClose();

    WebSearch &m_search;
    States m_states;
    QPointer<Window> m_window;
    QComboBox *m_picker;
    QWidget *m_container;
    std::optional<QString> m_showing;
    QPointer<EngineDriver> m_shown;
};
