/*
 * Keeps the two lines on a heap instance that is not deleted here, and announces a line only after
 * a changed value is stored.
 */
#include "runtime/Notices.h"

Notices &Notices::shared()
{
    static Notices *instance = new Notices;
    return *instance;
}

void Notices::setNotice(std::optional<QString> notice)
{
    if (m_notice == notice)
        return;
    m_notice = std::move(notice);
    emit noticeChanged();
}

void Notices::setPreparing(std::optional<QString> line)
{
    if (m_preparing == line)
        return;
    m_preparing = std::move(line);
    emit preparingChanged();
}
