#include "support/Settle.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <utility>

namespace {

using Places = QList<std::pair<QPointer<QWidget>, QRect>>;

// Where every widget of the window is, hidden ones as no place.
Places placesIn(QWidget &window)
{
    Places places{{&window, window.geometry()}};
    for (QWidget *each : window.findChildren<QWidget *>())
        places.append({each, each->isVisible() ? each->geometry() : QRect()});
    return places;
}

} // namespace

bool test::settle(QWidget &window, int turns)
{
    Places before = placesIn(window);
    int still = 0;
    for (int turn = 0; turn < turns; ++turn) {
        // Events posted while a batch runs wait for the next one.
        QCoreApplication::sendPostedEvents();
        Places now = placesIn(window);
        still = now == before ? still + 1 : 0;
        if (still == 2)
            return true;
        before = std::move(now);
    }
    return false;
}
