/*
 * Connects the program to the session bus in both directions: the published copy answers calls
 * from other programs, and a later start uses handOver() or handOverAction() to pass its request
 * to that copy. Incoming calls reach two adaptors, which forward them to ServiceProvider and on to
 * AppDelegate. The picture and selection searches are coroutines whose reply is sent when the
 * reading ends, so their message is marked as delayed first. busName() ties both directions
 * together: publishing and calling must arrive at the same name.
 */
#include "app/ServiceProvider.h"

#include "app/AppDelegate.h"
#include "app/OpenedThings.h"
#include "model/SearchModel.h"
#include "platform/Paths.h"
#include "runtime/Log.h"

#include <QCryptographicHash>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>

namespace {

// A call that found nothing to search is answered with an error carrying the text. The
// answer waits for what is read off the main thread (named files), so the bus never holds
// the window meanwhile.
QCoro::Task<> answerLater(QCoro::Task<std::optional<QString>> searching, QDBusMessage message, QDBusConnection bus)
{
    const std::optional<QString> error = co_await searching;
    if (error)
        bus.send(message.createErrorReply(QString::fromLatin1(ServiceProvider::kNothingError), *error));
    else
        bus.send(message.createReply());
}

void answer(QCoro::Task<std::optional<QString>> searching, const QDBusMessage &message, const QDBusConnection &bus)
{
    // Must be set before the slot returns, or QtDBus sends an empty reply of its own.
    // answerLater() takes the message and the bus by value, since it can go on after the slot's
    // arguments are gone.
    message.setDelayedReply(true);
    answerLater(std::move(searching), message, bus);
}

// Calls the freedesktop application interface of the program holding this copy's name; the
// answer, or none when no program holds it.
std::optional<QDBusMessage> callApplication(const QDBusConnection &bus, const QString &method, const QVariantList &arguments)
{
    if (!bus.isConnected() || !bus.interface())
        return std::nullopt;
    const QString service = ServiceProvider::busName();
    // Asked first because a call to a name nobody holds could make the bus start a program for it.
    if (!bus.interface()->isServiceRegistered(service).value())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(ServiceProvider::kPath),
                                                       QString::fromLatin1(ServiceProvider::kApplicationInterface), method);
    call.setArguments(arguments);
    // Blocks this thread for up to 10000 ms. A timeout comes back as an error message, not as
    // none, so callers look at the type.
    return bus.call(call, QDBus::Block, ServiceProvider::kHandOverTimeoutMs);
}

// The entry other programs call: "searchImage" with a pasteboard of MIME type to bytes (or
// text).
class SearchAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mirvo.MirvoMedia")
public:
    explicit SearchAdaptor(ServiceProvider *provider)
        : QDBusAbstractAdaptor(provider)
        , m_provider(provider)
    {
    }

public Q_SLOTS:
    void searchImage(const QVariantMap &pasteboard, const QDBusMessage &message)
    {
        answer(m_provider->searchImage(pasteboard), message, m_provider->bus());
    }

private:
    ServiceProvider *m_provider;
};

// The freedesktop application interface, through which desktops open files and links with a
// running program and run its desktop entry's actions.
class ApplicationAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(ServiceProvider *provider)
        : QDBusAbstractAdaptor(provider)
        , m_provider(provider)
    {
    }

public Q_SLOTS:
    void Activate(const QVariantMap &platformData)
    {
        Q_UNUSED(platformData)
        m_provider->activate();
    }

    // Not delayed: the reply goes out when the slot returns and never tells whether the addresses
    // could be read.
    void Open(const QStringList &uris, const QVariantMap &platformData)
    {
        Q_UNUSED(platformData)
        m_provider->open(uris);
    }

    void ActivateAction(const QString &name, const QVariantList &parameter, const QVariantMap &platformData,
                        const QDBusMessage &message)
    {
        Q_UNUSED(parameter)
        Q_UNUSED(platformData)
        if (name == QLatin1String(ServiceProvider::kSearchSelection)) {
            answer(m_provider->searchSelection(), message, m_provider->bus());
            return;
        }
        // Delayed although the error goes out at once, so that it is the only reply the caller
        // gets.
        message.setDelayedReply(true);
        m_provider->bus().send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such action: ") + name));
    }

private:
    ServiceProvider *m_provider;
};

} // namespace

ServiceProvider::ServiceProvider(AppDelegate &delegate, QObject *parent)
    : QObject(parent)
    , m_delegate(delegate)
    , m_bus(QString())
{
    // Children of this object, which deletes them; publish() exports them, so they must exist
    // before it runs.
    new SearchAdaptor(this);
    new ApplicationAdaptor(this);
}

ServiceProvider::~ServiceProvider()
{
    if (!m_published)
        return;
    m_bus.unregisterService(busName());
    m_bus.unregisterObject(QString::fromLatin1(kPath));
}

bool ServiceProvider::publish(const QDBusConnection &bus)
{
    m_bus = bus;
    if (m_published || !bus.isConnected())
        return m_published;
    const QString path = QString::fromLatin1(kPath);
    // The object comes before the name, so a program that sees the name appear can call it
    // straight away.
    if (!m_bus.registerObject(path, this, QDBusConnection::ExportAdaptors))
        return false;
    if (!m_bus.registerService(busName())) {
        // Undone so that a failed publish() leaves nothing behind and can be tried again.
        m_bus.unregisterObject(path);
        return false;
    }
    m_published = true;
    return true;
}

QString ServiceProvider::busName(const std::optional<QString> &home)
{
    if (!home)
        return QString::fromLatin1(kService);
    // The same folder however it was spelled; a bus name's part may not start with a digit.
    const QFileInfo folder(*home);
    const QString path = folder.canonicalFilePath().isEmpty() ? QDir::cleanPath(folder.absoluteFilePath()) : folder.canonicalFilePath();
    // 16 hex digits are 8 of the hash's 32 bytes, and unlike a path's slashes they are allowed in
    // a bus name.
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QString::fromLatin1(kService) + QStringLiteral(".home_") + QString::fromLatin1(hash);
}

QString ServiceProvider::busName()
{
    return busName(Paths::home());
}

// No addresses gives Activate with just the empty platform data; one or more gives Open with the
// list before it. An error reply counts as not handed over.
bool ServiceProvider::handOver(const QDBusConnection &bus, const QList<QUrl> &addresses)
{
    QVariantList arguments;
    if (!addresses.isEmpty()) {
        QStringList uris;
        // Fully encoded, a space travels as %20 and the receiver's QUrl reads the same address
        // back.
        for (const QUrl &address : addresses)
            uris << address.toString(QUrl::FullyEncoded);
        arguments << uris;
    }
    arguments << QVariantMap();
    const std::optional<QDBusMessage> answer =
        callApplication(bus, addresses.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"), arguments);
    return answer && answer->type() == QDBusMessage::ReplyMessage;
}

bool ServiceProvider::handOverAction(const QDBusConnection &bus, const QString &action)
{
    const std::optional<QDBusMessage> answer = callApplication(bus, QStringLiteral("ActivateAction"), {action, QVariantList(), QVariantMap()});
    // Finding nothing to search is the running copy's answer too: it has taken the request.
    return answer
           && (answer->type() == QDBusMessage::ReplyMessage
               || (answer->type() == QDBusMessage::ErrorMessage && answer->errorName() == QLatin1String(kNothingError)));
}

QCoro::Task<std::optional<QString>> ServiceProvider::searchImage(const QMimeData &data)
{
    return search(QPointer<ServiceProvider>(this), Clipboard::read(data, true));
}

QCoro::Task<std::optional<QString>> ServiceProvider::searchImage(const QVariantMap &pasteboard)
{
    QMimeData data;
    for (auto it = pasteboard.cbegin(); it != pasteboard.cend(); ++it) {
        const QVariant &value = it.value();
        // Text is stored as UTF-8; a value of any other type is left out.
        if (value.typeId() == QMetaType::QByteArray)
            data.setData(it.key(), value.toByteArray());
        else if (value.typeId() == QMetaType::QString)
            data.setData(it.key(), value.toString().toUtf8());
    }
    // What another program names is read only when it is a plain file of a picture's size;
    // the reading looks again as it opens the file.
    if (data.hasUrls()) {
        // With a folder and an https link named, only the link stays.
        QList<QUrl> kept;
        for (const QUrl &url : data.urls()) {
            if (!url.isLocalFile() || OpenedThings::readable(url.toLocalFile()))
                kept << url;
        }
        // The list is removed when nothing in it is left, while the pasteboard's other formats
        // stay to be searched.
        if (kept.isEmpty())
            data.removeFormat(QStringLiteral("text/uri-list"));
        else
            data.setUrls(kept);
    }
    // `data` ends with this function while the task may still run, so the call must take what it
    // needs from it before returning.
    return searchImage(data);
}

QCoro::Task<std::optional<QString>> ServiceProvider::searchSelection()
{
    return selectionSearch(QPointer<ServiceProvider>(this), OpenedThings::readSelection());
}

QCoro::Task<std::optional<QString>> ServiceProvider::selectionSearch(QPointer<ServiceProvider> self,
                                                                     QCoro::Task<Clipboard::Thing> reading)
{
    auto searching = search(self, std::move(reading));
    const std::optional<QString> error = co_await searching;
    if (error)
        Log::write(QStringLiteral("search the selection: ") + *error);
    co_return error;
}

// Static, with a QPointer instead of `this`, because the provider may be deleted while the reading
// runs. Nothing to search is reported before the window is touched, so a fruitless call doesn't
// bring it forward.
QCoro::Task<std::optional<QString>> ServiceProvider::search(QPointer<ServiceProvider> self, QCoro::Task<Clipboard::Thing> reading)
{
    const Clipboard::Thing thing = co_await reading;
    if (thing.kind == Clipboard::Thing::Kind::nothing)
        co_return QString::fromLatin1(kNothingText);
    if (!self)
        co_return std::nullopt;
    self->m_delegate.busCalled(true);
    self->m_delegate.showMain();
    self->m_delegate.model().leaveLocal();
    self->m_delegate.model().take(thing);
    co_return std::nullopt;
}

void ServiceProvider::activate()
{
    m_delegate.busCalled(false);
    m_delegate.applicationShouldHandleReopen();
}

// Nothing is filtered here: the delegate gets one URL for each string, in order, valid or not.
void ServiceProvider::open(const QStringList &uris)
{
    QList<QUrl> addresses;
    for (const QString &uri : uris)
        addresses << QUrl(uri);
    m_delegate.open(addresses);
}

#include "ServiceProvider.moc"
