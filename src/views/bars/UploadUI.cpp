#include "views/bars/UploadUI.h"

#include "fetch/Picture.h"

UploadUI::UploadUI(QObject *parent)
    : QObject(parent)
{
}

void UploadUI::read(const QMimeData &data)
{
    m_thing = Clipboard::read(data, false);
    m_preview = m_thing.kind == Clipboard::Thing::Kind::picture ? Picture::image(m_thing.picture, kPreviewSide) : QImage();
    emit changed();
}
