/*
 * Keeps two flags of the window and signals after storing a new value; setting the same value
 * again is silent.
 */
#include "views/look/MainUI.h"

MainUI::MainUI(QObject *parent)
    : QObject(parent)
{
}

void MainUI::setDropping(bool dropping)
{
    if (m_dropping == dropping)
        return;
    m_dropping = dropping;
    emit droppingChanged();
}

void MainUI::setShowUpload(bool shown)
{
    if (m_showUpload == shown)
        return;
    m_showUpload = shown;
    emit showUploadChanged();
}
