#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <optional>

class Hit;

// What a web result carries when it is dragged out of the window. The platform asks a drag's
// data synchronously, and a drop target may ask long after the drop; waiting there for the
// network would hold the whole window. So the full picture is fetched on its own as the drag
// starts, into a folder of this drag's own in the caches folder, under the result's name. A
// target that asks before the file is there, or after its fetch failed, gets the picture's
// web address and the result's page; once the file is there, the file. A failed fetch says
// why in the notice. Main thread.
class DragItem final : public QMimeData
{
    Q_OBJECT

public:
    // Starts getting the file at once.
    explicit DragItem(Hit *hit);

    [[nodiscard]] QStringList formats() const override;
    [[nodiscard]] bool hasFormat(const QString &type) const override;

    // The file, once it is there; none while it comes or when it couldn't be had.
    [[nodiscard]] std::optional<QUrl> file() const { return m_file; }
    [[nodiscard]] bool ready() const { return m_done; }

    // How the notice of a drag whose picture couldn't be fetched begins.
    static constexpr const char *kFailedPrefix = "Drag didn't work: ";
    // That notice, for the fetch's error, saying which web addresses (the picture's, the
    // page's) the drop gets instead of the file.
    [[nodiscard]] static QString failedNotice(const QString &error, bool picture, bool page);

signals:
    // The fetch ended, with a file or without.
    void done();

protected:
    [[nodiscard]] QVariant retrieveData(const QString &type, QMetaType as) const override;

private:
    static QCoro::Task<> prepare(QPointer<DragItem> item, QPointer<Hit> hit, bool picture, bool page);
    void finish(std::optional<QUrl> file);
    // What the uri-list names now: the file once it is there, else the web addresses.
    [[nodiscard]] QList<QUrl> listed() const;

    QList<QUrl> m_addresses; // the picture's, then the page's
    std::optional<QUrl> m_file;
    bool m_done = false;
};
