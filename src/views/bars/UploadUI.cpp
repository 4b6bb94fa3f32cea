#include "views/bars/UploadUI.h"

#include "fetch/Picture.h"

UploadUI::UploadUI(QObject *parent)
    : QObject(parent)
{
}

void UploadUI::read(const QMimeData &data)
{
    Clipboard::Copied copied = Clipboard::copied(data, false);
    if (copied.files.isEmpty()) {
        set(copied.thing);
        return;
    }
    // Copied files are read off the main thread; the panel shows nothing until then.
    set({});
    ++m_reading;
    readFiles(QPointer<UploadUI>(this), m_reading, std::move(copied));
}

QCoro::Task<> UploadUI::readFiles(QPointer<UploadUI> self, int reading, Clipboard::Copied copied)
{
    auto taking = Clipboard::read(std::move(copied));
    const Clipboard::Thing thing = co_await taking;
    // A later opening of the panel read the clipboard again meanwhile.
    if (self && self->m_reading == reading)
        self->set(thing);
}

void UploadUI::set(const Clipboard::Thing &thing)
{
    m_thing = thing;
    m_preview = m_thing.kind == Clipboard::Thing::Kind::picture ? Picture::image(m_thing.picture, kPreviewSide) : QImage();
    emit changed();
}
