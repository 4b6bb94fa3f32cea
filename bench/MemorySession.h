#pragma once

// The measured process of the memory benchmark: the application's main window off screen,
// started as the application starts, driven the way the user drives it. Each step prints one
// line, which the measuring process reads as it comes:
//   "step LABEL"                  a step has ended (the measure notes the tree's memory then);
//   "search N settled: …"         one search of the round has ended and settled;
//   "page PID WHAT ADDRESS"       which page a content process serves, just before the end;
//   "session settled"             the session's rest after its last step is over.

#include <QString>
#include <QStringList>

namespace bench {

// Prints a line and hands it over at once.
void say(const QString &line);

// The round of word searches: a picture search for the first words, a video search for the same
// words, then a picture search for each further entry, each left `settle` seconds after it
// ended. Ends the process.
int runRound(int argc, char **argv, const QStringList &words, double settle);

// What the session works on besides the web: a folder of this computer's pictures and a
// picture file to search by.
struct SessionFiles {
    QString folder;
    QString picture;
};
// The whole session: the round, then the videos (a tile playing inline, the viewer, the reels),
// a picture shown big, this computer's folder with its duplicates and a few picks, a result's
// page in the browser, the Sign In and Engine Pages windows, the fonts page with words typed,
// and a search by the picture file; then `rest` seconds without a step. Ends the process.
int runSession(int argc, char **argv, const QStringList &words, double settle, const SessionFiles &files, double rest);

// Fills `folder` with `count` pictures of several types, some of them copies of others (the
// same picture again, byte for byte or in another type). False when one couldn't be written.
bool makeSessionPictures(const QString &folder, int count);

} // namespace bench
