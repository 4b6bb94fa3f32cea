#pragma once

#include "runtime/EngineFlow.h"
#include "runtime/Query.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

class EngineDriver;

// The video engines of the social sites that search only for a signed-in person (X,
// Instagram, Facebook): the site's own search or explore page, read again and again by a
// reader script while it is scrolled. They join the Engines namespace.
namespace Engines {
// Throws the sign-in error when the page now shown is the site's login wall.
void videoWall(const EngineDriver &driver);
// Runs a social reader script up to `reads` times (at least once), `pause` seconds apart,
// reporting each video not in `seen` yet and adding its keys there; stops early after `idle`
// reads in a row that brought nothing new. With `sweep` the script steps down the page
// itself, else the page is scrolled to its end between reads. Answers how many it reported;
// throws only when cancelled.
QCoro::Task<qint64> videoReads(EngineDriver &driver, Query query, QString script, int reads, bool sweep,
                               double pause, int idle, QSet<QString> &seen);
// A social reader: the shared frame (page global, answer hooks, sweep) with the site's reader
// `name` (in scripts/) after it.
QString socialReader(const QString &name);
// X's search page on its top tab, and with more also its live tab.
QCoro::Task<> xVideos(EngineDriver &driver, Query query);
// Instagram's keyword search (signed in), then its topic or hashtag page of the words, and
// with more up to two related topic pages.
QCoro::Task<> instagramVideos(EngineDriver &driver, Query query);
// The tags Instagram's topic and hashtag pages are named by: the words lower-cased, split at
// white space, each reduced to its letters and digits.
QStringList instagramTags(const QString &words);
// Facebook's video search page, or its video feed when the site shows that instead.
QCoro::Task<> facebookVideos(EngineDriver &driver, Query query);
} // namespace Engines
