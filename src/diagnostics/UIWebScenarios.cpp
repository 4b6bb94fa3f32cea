#include "diagnostics/UITestDelegate.h"

// The scenarios on web results, the home feed and the fonts page; not built yet.

QCoro::Task<> UITestDelegate::reels(const QString &)
{
    co_return;
}

QCoro::Task<> UITestDelegate::home(const QString &)
{
    co_return;
}

QCoro::Task<> UITestDelegate::fonts(const QString &)
{
    co_return;
}

QCoro::Task<> UITestDelegate::webdupes(const QString &)
{
    co_return;
}
