#pragma once

#include <QCoro/QCoroTask>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <optional>

class Hit;

// What a web result carries when it is dragged out of the window: the full picture as a file
// named after the result. The platform asks a drag's data synchronously, and a drop target
// may ask long after the drop; waiting there for the network would hold the whole window. So
// the file is fetched on its own as the drag starts, into the caches folder, and a target
// that asks gets the file's address once it is there (before that, or when the fetch failed,
// no address). Main thread.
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

signals:
    // The fetch ended, with a file or without.
    void done();

protected:
    [[nodiscard]] QVariant retrieveData(const QString &type, QMetaType as) const override;

private:
    static QCoro::Task<> prepare(QPointer<DragItem> item, QPointer<Hit> hit);
    void finish(std::optional<QUrl> file);

    std::optional<QUrl> m_file;
    bool m_done = false;
};
