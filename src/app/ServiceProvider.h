#pragma once

#include "model/Clipboard.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class AppDelegate;
class QMimeData;

// The application's entry for other programs, on the session bus under kService at kPath:
// "searchImage" searches what another program hands over (the Services entry of other
// desktops), and the freedesktop application interface takes opened files and links
// ("Open"), brings the main window forward ("Activate") and runs the desktop entry's action
// that searches the selection ("ActivateAction" with kSearchSelection). A second start of
// the program hands its files and links to the first one this way and ends.
class ServiceProvider final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServiceProvider)
public:
    static constexpr const char *kService = "org.mirvo.MirvoMedia";
    static constexpr const char *kPath = "/org/mirvo/MirvoMedia";
    static constexpr const char *kInterface = "org.mirvo.MirvoMedia";
    static constexpr const char *kApplicationInterface = "org.freedesktop.Application";
    static constexpr const char *kNothingError = "org.mirvo.MirvoMedia.Error.NothingToSearch";
    static constexpr const char *kNothingText = "There's no picture to search.";
    static constexpr const char *kSearchSelection = "search-selection";
    // The command-line switch the desktop entry's action starts the program with.
    static constexpr const char *kSearchSelectionSwitch = "--search-selection";
    static constexpr int kHandOverTimeoutMs = 10000;

    explicit ServiceProvider(AppDelegate &delegate, QObject *parent = nullptr);
    ~ServiceProvider() override;

    // The name this copy takes on the bus: kService, or with a test home one of that home's
    // own, so that copies in different homes run side by side and a second start hands over
    // only to the copy of its own home.
    [[nodiscard]] static QString busName(const std::optional<QString> &home);
    [[nodiscard]] static QString busName();

    // Offers the entry on `bus` and takes the service name; false when either fails (no bus,
    // or another program holds the name).
    bool publish(const QDBusConnection &bus);
    [[nodiscard]] bool published() const { return m_published; }

    // Hands the opened addresses (none: just bring the window forward) to the program that
    // holds the service name on `bus`; false when none does or it didn't answer.
    static bool handOver(const QDBusConnection &bus, const QList<QUrl> &addresses);
    // Asks the program that holds the service name on `bus` to run the desktop entry's action
    // `action`; false when none does or it didn't answer.
    static bool handOverAction(const QDBusConnection &bus, const QString &action);

    // The Services entry: searches the first usable item of `data`, words allowed, bringing
    // the main window forward. The error text when there is nothing to search. Named files
    // are read off the main thread; what it needs of `data` is taken before this returns.
    QCoro::Task<std::optional<QString>> searchImage(const QMimeData &data);
    // The same with a pasteboard sent over the bus: MIME type to bytes or text.
    QCoro::Task<std::optional<QString>> searchImage(const QVariantMap &pasteboard);
    // The desktop entry's action: the selection, else the clipboard.
    QCoro::Task<std::optional<QString>> searchSelection();

    // The freedesktop application interface's calls.
    void activate();
    void open(const QStringList &uris);

    // The bus the entry was published on.
    [[nodiscard]] const QDBusConnection &bus() const { return m_bus; }

private:
    static QCoro::Task<std::optional<QString>> search(QPointer<ServiceProvider> self, QCoro::Task<Clipboard::Thing> reading);
    static QCoro::Task<std::optional<QString>> selectionSearch(QPointer<ServiceProvider> self,
                                                               QCoro::Task<Clipboard::Thing> reading);

    AppDelegate &m_delegate;
    QDBusConnection m_bus;
    bool m_published = false;
};
