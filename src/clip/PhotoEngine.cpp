#include "clip/PhotoEngine.h"

#include <QCoreApplication>

PhotoEngine::PhotoEngine(QObject *parent) : QObject(parent) {}

PhotoEngine &PhotoEngine::shared()
{
    static PhotoEngine *const instance = new PhotoEngine(QCoreApplication::instance());
    return *instance;
}

void PhotoEngine::warm()
{
    if (!m_installed)
        return;
}
