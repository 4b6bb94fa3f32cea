#pragma once

#include "model/Clipboard.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>

class QMimeData;

// What the search-by-picture panel shows: the clipboard's picture or picture link as read
// when the panel opened, and a small rendering of the picture. Made anew for every opening.
class UploadUI final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UploadUI)
public:
    // The longer side of the preview, in pixels, before the panel fits it into its box.
    static constexpr int kPreviewSide = 600;

    explicit UploadUI(QObject *parent = nullptr);

    [[nodiscard]] const Clipboard::Thing &thing() const { return m_thing; }
    // Empty unless the thing is a picture whose bytes could be decoded.
    [[nodiscard]] const QImage &preview() const { return m_preview; }

    // Takes what the data holds that can be searched by picture; plain words never count.
    // Copied files are read off the main thread: `changed` comes again once they are.
    void read(const QMimeData &data);

signals:
    void changed();

private:
    static QCoro::Task<> readFiles(QPointer<UploadUI> self, int reading, Clipboard::Copied copied);
    void set(const Clipboard::Thing &thing);

    int m_reading = 0;
    Clipboard::Thing m_thing;
    QImage m_preview;
};
