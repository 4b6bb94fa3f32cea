/*
 * Exercises the reading of desktop entries, their order and hiding, the building of commands from
 * Exec lines, and the preparing of files and links for mail. The command and mail tests compare
 * returned values, while the listing and watch tests write real entry files and point
 * XDG_DATA_HOME and XDG_DATA_DIRS at temporary folders before the first read. What they share is
 * process-wide: the environment, the starter that launch calls, and the one DesktopAppsWatch. A
 * test that replaces the starter has to take it out again before it ends.
 */
#include "platform/DesktopApps.h"

#include "platform/DesktopAppsWatch.h"
#include "platform/Environment.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// QSignalSpy::wait returns as soon as the signal comes, so this long bound costs time only when
// the watch stays silent.
constexpr int kWatchDeadlineMs = 30000;
} // namespace

// Each row pairs an Exec line with the exact argument list expected. A code for one file takes
// only the first of the two given: "gimp-2.10 %f" yields just /tmp/a b.jpg. The codes %i, %c and
// %k leave no argument behind here, and %% becomes a plain percent sign.
TEST(DesktopApps, FilesGoIntoTheFieldCodesAsWholeArguments)
{
    // The names carry blanks and a semicolon, which a shell would split on. As addresses their
    // blanks become %20 and the semicolon stays; as paths they stay as they are, and either way
    // each file is one argument.
    const QList<QUrl> files{QUrl::fromLocalFile("/tmp/a b.jpg"), QUrl::fromLocalFile("/tmp/c;rm -rf x.png")};
    const struct {
        const char *exec;
        // The program comes first, then its arguments; an empty list means there is nothing to
        // start.
        QStringList command;
        qsizetype given = 2; // how many of the files
    } cases[] = {
        {"eog %U", {"eog", "file:///tmp/a%20b.jpg", "file:///tmp/c;rm%20-rf%20x.png"}},
        {"gimp-2.10 %f", {"gimp-2.10", "/tmp/a b.jpg"}},
        {"\"/opt/My Viewer/view\" --new %F", {"/opt/My Viewer/view", "--new", "/tmp/a b.jpg", "/tmp/c;rm -rf x.png"}},
        {"viewer %i %c %k %u", {"viewer", "file:///tmp/a%20b.jpg"}},
        {"viewer --ratio=100%% %F", {"viewer", "--ratio=100%", "/tmp/a b.jpg", "/tmp/c;rm -rf x.png"}},
        // Quoted words keep their blanks, and a backslash in them takes ", `, $ and \ as they are.
        {"view \"two words\" %f", {"view", "two words", "/tmp/a b.jpg"}},
        {"\"/opt/My \\\"Best\\\" \\$Tools/view\" %f", {"/opt/My \"Best\" $Tools/view", "/tmp/a b.jpg"}},
        {"\"/opt/a\\\\b/\\`x\\`/view\" %f", {"/opt/a\\b/`x`/view", "/tmp/a b.jpg"}},
        {"\"/opt/it's 100%%/view\" %f", {"/opt/it's 100%/view", "/tmp/a b.jpg"}},
        {"\"/opt/\\a/view\"", {"/opt/\\a/view", "/tmp/a b.jpg"}},
        {"  view\t--new  %f  ", {"view", "--new", "/tmp/a b.jpg"}},
        // A line that names no file takes one as its last argument, as if it ended in %f;
        // with no files it asks for the program alone.
        {"viewer --new", {"viewer", "--new", "/tmp/a b.jpg"}, 1},
        {"viewer --new", {"viewer", "--new", "/tmp/a b.jpg"}},
        {"viewer --new %i", {"viewer", "--new", "/tmp/a b.jpg"}},
        {"viewer --new", {"viewer", "--new"}, 0},
        // A quote that never closes asks for nothing rather than a guess.
        {"\"/opt/unclosed/view %f", {}},
        {"\"/opt/unclosed/view", {}},
    };
    // first(0) gives an empty list, which is how the row without files is made. The count is
    // printed too, because several rows share the Exec line "viewer --new" and differ only in it.
    for (const auto &c : cases)
        EXPECT_EQ(DesktopApps::command(QString::fromLatin1(c.exec), files.first(c.given)), c.command) << c.exec << " " << c.given;
}

// The field code decides the number of starts: %F and %U pass both files to one start, while %f,
// %u and a line without a code give one start for each file, in the order of the files.
TEST(DesktopApps, AnApplicationOfOneFileAtATimeStartsOnceForEachFile)
{
    const QList<QUrl> files{QUrl::fromLocalFile("/tmp/a.jpg"), QUrl::fromLocalFile("/tmp/b.png")};
    const struct {
        const char *exec;
        QList<QStringList> starts;
    } cases[] = {
        {"viewer %F", {{"viewer", "/tmp/a.jpg", "/tmp/b.png"}}},
        {"viewer %U", {{"viewer", "file:///tmp/a.jpg", "file:///tmp/b.png"}}},
        {"viewer %f", {{"viewer", "/tmp/a.jpg"}, {"viewer", "/tmp/b.png"}}},
        {"viewer %u", {{"viewer", "file:///tmp/a.jpg"}, {"viewer", "file:///tmp/b.png"}}},
        {"viewer --new", {{"viewer", "--new", "/tmp/a.jpg"}, {"viewer", "--new", "/tmp/b.png"}}},
    };
    for (const auto &c : cases) {
        QList<QStringList> starts;
        // Stands in for the real start, so no program runs: it notes the program and its arguments
        // as one list and reports success, which lets launch return true. It holds a reference to
        // this round's list, so it must not be called after the round.
        DesktopApps::setStarter([&starts](const QString &program, const QStringList &arguments) {
            starts.append(QStringList{program} + arguments);
            return true;
        });
        DesktopApps::App app;
        app.name = QStringLiteral("Viewer");
        app.exec = QString::fromLatin1(c.exec);
        EXPECT_TRUE(DesktopApps::launch(app, files)) << c.exec;
        EXPECT_EQ(starts, c.starts) << c.exec;
    }
    // The last starter refers to a list that ended with the loop, so it is taken out before
    // another test can launch anything.
    DesktopApps::setStarter({});
}

TEST(DesktopApps, ReadsShownApplicationsOnly)
{
    QTemporaryDir dir;
    // The file is closed when the lambda returns, so the text is on disk before read opens the
    // path it gets back.
    const auto entry = [&](const QString &name, const QByteArray &text) {
        QFile out(dir.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(text);
        return out.fileName();
    };
    QStringList types;
    // The German name and the Exec line of the action group come after the plain ones and must not
    // replace them. The types come back through the pointer, which the later calls leave out.
    const auto viewer = DesktopApps::read(
        entry("viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nName[de]=Betrachter\nExec=viewer %F\n"
                                "MimeType=image/png;image/jpeg;\n[Desktop Action New]\nExec=other\n"),
        &types);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->name, QStringLiteral("Viewer"));
    EXPECT_EQ(viewer->exec, QStringLiteral("viewer %F"));
    EXPECT_EQ(viewer->id, QStringLiteral("viewer.desktop"));
    // The semicolon that ends the MimeType list adds no empty type.
    EXPECT_EQ(types, (QStringList{"image/png", "image/jpeg"}));
    // NoDisplay, a type other than Application and a file that doesn't exist each give an empty
    // optional.
    EXPECT_FALSE(DesktopApps::read(entry("hidden.desktop", "[Desktop Entry]\nType=Application\nName=H\nExec=h\nNoDisplay=true\n")));
    EXPECT_FALSE(DesktopApps::read(entry("link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=https://a.example\n")));
    EXPECT_FALSE(DesktopApps::read(dir.filePath("missing.desktop")));

    // Values are read with the key file's escapes; the Exec line's quotes are then its own.
    const QString escaped = entry("escaped.desktop", "[Desktop Entry]\nType=Application\nName=Two\\sWords\n"
                                                     "Exec=\"/opt/a\\\\\\\\b/my view\" %F\nIcon=/opt/icons/view.png\n");
    // Backslashes are halved at each stage: the literal's eight are four in the file, two in the
    // exec that read returns, and one in the program path that command builds. The \s in the name
    // becomes a blank.
    const auto read = DesktopApps::read(escaped);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, QStringLiteral("Two Words"));
    EXPECT_EQ(read->exec, QStringLiteral("\"/opt/a\\\\b/my view\" %F"));
    EXPECT_EQ(DesktopApps::command(read->exec, {QUrl::fromLocalFile("/tmp/x.png")}), (QStringList{"/opt/a\\b/my view", "/tmp/x.png"}));
    EXPECT_EQ(read->icon, QStringLiteral("/opt/icons/view.png"));
    EXPECT_EQ(read->path, escaped);
}

// Every shown application of the data folders, by name: the user's folder before the system's,
// and an entry there hides one of the same name further on.
TEST(DesktopApps, ListsEveryShownApplicationByNameAndTheFirstFolderWins)
{
    QTemporaryDir dir(qEnvironmentVariable("MVI_HOME") + QStringLiteral("/xdg-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    // The lambda returns nothing because ASSERT_TRUE needs a void function; a failure there leaves
    // the lambda, not the test.
    const auto entry = [&](const QString &folder, const QString &name, const QByteArray &keys) {
        QDir().mkpath(dir.filePath(folder + "/applications"));
        QFile out(dir.filePath(folder + "/applications/" + name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[Desktop Entry]\nType=Application\n" + keys);
    };
    // Entries hide one another by file name, not by their Name key: this viewer.desktop hides the
    // one in folder one, though the two are named differently.
    entry("home", "viewer.desktop", "Name=Picture Viewer\nExec=viewer %F\nIcon=viewer\n");
    entry("home", "hidden.desktop", "Name=Hidden Helper\nExec=helper\nNoDisplay=true\n");
    entry("one", "viewer.desktop", "Name=Shadowed Viewer\nExec=old-viewer %F\n");
    entry("one", "scan.desktop", "Name=document scanner\nExec=scan\n");
    entry("two", "gimp.desktop", "Name=GNU Image Manipulation Program\nExec=gimp %U\n");
    // An application without an Exec line is left out of the list.
    entry("two", "noexec.desktop", "Name=Nothing To Run\n");
    const Environment::Override home("XDG_DATA_HOME", QFile::encodeName(dir.filePath("home")));
    // The second folder ends in a slash, which must not show up doubled in the folders checked
    // next.
    const Environment::Override system("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("one") + ':' + dir.filePath("two") + "/"));

    EXPECT_EQ(DesktopApps::folders(),
              (QStringList{dir.filePath("home/applications"), dir.filePath("one/applications"), dir.filePath("two/applications")}));
    QStringList names;
    QStringList paths;
    for (const DesktopApps::App &app : DesktopApps::all()) {
        names << app.name;
        paths << app.path;
    }
    // The order ignores case: by character codes the small d of "document scanner" would come
    // after both capitals.
    EXPECT_EQ(names, (QStringList{"document scanner", "GNU Image Manipulation Program", "Picture Viewer"}));
    EXPECT_EQ(paths, (QStringList{dir.filePath("one/applications/scan.desktop"), dir.filePath("two/applications/gimp.desktop"),
                                  dir.filePath("home/applications/viewer.desktop")}));
}

// The watch speaks when an entry comes, is replaced or goes, in a data folder made only after
// the applications were read, and the readers see each change; an entry rewritten in place is
// read again at once, without a word from the watch.
TEST(DesktopApps, TheWatchTellsOfEntriesComingAndGoingAndTheReadersSeeThem)
{
    QTemporaryDir dir(qEnvironmentVariable("MVI_HOME") + QStringLiteral("/xdg-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const Environment::Override home("XDG_DATA_HOME", QFile::encodeName(dir.filePath("home")));
    const Environment::Override system("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("system")));
    const auto names = [] {
        QStringList out;
        for (const DesktopApps::App &app : DesktopApps::all())
            out << app.name;
        return out;
    };
    // This first reading happens while neither data folder exists, so the watch has to notice the
    // folder made below.
    ASSERT_TRUE(names().isEmpty());
    // The spy records only signals sent after it is made, so it comes before the first write.
    QSignalSpy changes(&DesktopAppsWatch::shared(), &DesktopAppsWatch::changed);
    const QString folder = dir.filePath(QStringLiteral("system/applications"));
    const QString path = folder + QStringLiteral("/viewer.desktop");
    // QSaveFile writes to a temporary file and renames it on commit, so a reader finds either the
    // old entry or the whole new one.
    const auto write = [&](const QByteArray &name) {
        QSaveFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=viewer %F\nMimeType=image/png;\nKeywords=photo;album;\n");
        ASSERT_TRUE(out.commit());
    };
    ASSERT_TRUE(QDir().mkpath(folder));
    write("Viewer");
    ASSERT_TRUE(changes.wait(kWatchDeadlineMs));
    EXPECT_EQ(names(), QStringList{"Viewer"});
    // The size is asserted first because first() must not be called on an empty list.
    ASSERT_EQ(DesktopApps::forType(QStringLiteral("image/png")).size(), 1);
    EXPECT_EQ(DesktopApps::forType(QStringLiteral("image/png")).first().keywords, (QStringList{"photo", "album"}));
    ASSERT_TRUE(DesktopApps::find(QStringLiteral("viewer.desktop")));

    // Replaced, as packages and editors write files.
    changes.clear();
    write("Better Viewer");
    ASSERT_TRUE(changes.wait(kWatchDeadlineMs));
    EXPECT_EQ(names(), QStringList{"Better Viewer"});

    // Rewritten in place, with another length.
    {
        // The inner block closes the file, so its text is flushed before names() reads it.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("[Desktop Entry]\nType=Application\nName=Third Viewer\nExec=viewer %F\n");
    }
    // There is no wait here: the readers have to find the change by themselves.
    EXPECT_EQ(names(), QStringList{"Third Viewer"});
    EXPECT_EQ(DesktopApps::find(QStringLiteral("viewer.desktop"))->name, QStringLiteral("Third Viewer"));

    changes.clear();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(changes.wait(kWatchDeadlineMs));
    EXPECT_TRUE(names().isEmpty());
    EXPECT_FALSE(DesktopApps::find(QStringLiteral("viewer.desktop")));
}

// A file's size and times don't tell two writes apart within the tick of its clock: an entry
// written again at once with the same length, in place or replaced, is still read as it now is.
TEST(DesktopApps, AnEntryWrittenAgainAtOnceWithTheSameLengthIsReadAsItNowIs)
{
    QTemporaryDir dir(qEnvironmentVariable("MVI_HOME") + QStringLiteral("/xdg-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const Environment::Override home("XDG_DATA_HOME", QFile::encodeName(dir.filePath("home")));
    const Environment::Override system("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("system")));
    const QString folder = dir.filePath(QStringLiteral("home/applications"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/viewer.desktop");
    // Rounds alternate A and B, two written in place and then two replaced: A and B in place, A
    // and B replaced, and so on. Every round thus changes the content but not its length, and each
    // way of writing follows both itself and the other.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const QByteArray name = round % 2 ? "Viewer B" : "Viewer A";
        const QByteArray exec = round % 2 ? "viewer %f" : "viewer %F";
        const QByteArray entry = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\nMimeType=image/png;\n";
        if (round % 4 < 2) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(entry), entry.size());
        } else {
            QSaveFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(entry);
            ASSERT_TRUE(out.commit());
        }
        // Read straight after the write, without running the event loop, so the answer can't
        // depend on a signal from the watch.
        const QList<DesktopApps::App> apps = DesktopApps::forType(QStringLiteral("image/png"));
        ASSERT_EQ(apps.size(), 1);
        EXPECT_EQ(apps.first().name, QString::fromLatin1(name));
        EXPECT_EQ(apps.first().exec, QString::fromLatin1(exec));
        const std::optional<DesktopApps::App> found = DesktopApps::find(QStringLiteral("viewer.desktop"));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->name, QString::fromLatin1(name));
    }
}

TEST(DesktopApps, MailAttachesEachFileAsItsOwnArgument)
{
    EXPECT_EQ(DesktopApps::mailArguments({QUrl::fromLocalFile("/tmp/a b.jpg"), QUrl::fromLocalFile("/tmp/--c.png")}, {}, {}),
              (QStringList{"--attach", "/tmp/a b.jpg", "--attach", "/tmp/--c.png"}));
    // Without files there is no --attach, just as the empty subject and body above added no
    // options.
    EXPECT_EQ(DesktopApps::mailArguments({}, "Fox", "https://a.example/p"),
              (QStringList{"--subject", "Fox", "--body", "https://a.example/p"}));
}

// A file whose name could be misread is handed on under a cleaned name in the share folder, while
// a plain one keeps its own address. The originals and the share folder are kept apart so that the
// two outcomes can be told by path.
TEST(DesktopApps, MailGetsFilesAndLinksItsProgramsCantMisread)
{
    QTemporaryDir dir;
    QTemporaryDir share;
    const auto file = [&](const QString &name) {
        QFile out(QDir(dir.path()).filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write("picture bytes");
        return QUrl::fromLocalFile(out.fileName());
    };
    const QUrl plain = file("Red fox 2.jpg");
    // A title from a page that would close the attachment's quotes and add a recipient.
    const QUrl hostile = file("x',to='someone@evil.example.jpg");
    const QUrl dashed = file("-a,b.png");
    const QList<QUrl> mailed = DesktopApps::mailable({plain, hostile, dashed}, share.path());
    ASSERT_EQ(mailed.size(), 3);
    EXPECT_EQ(mailed.at(0), plain);
    // Quotes, commas and equals signs each become an underscore, so ',to=' turns into __to__; the
    // @ and the dots stay.
    EXPECT_EQ(mailed.at(1).toLocalFile(), QDir(share.path()).filePath("x__to__someone@evil.example.jpg"));
    // The leading dash is dropped, so the name can't look like an option, and the comma becomes an
    // underscore.
    EXPECT_EQ(mailed.at(2).toLocalFile(), QDir(share.path()).filePath("a_b.png"));
    for (const QUrl &each : mailed) {
        EXPECT_TRUE(DesktopApps::mailSafe(each.toLocalFile())) << each.toLocalFile().toStdString();
        QFile in(each.toLocalFile());
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), "picture bytes");
    }
    // A file that is gone can't be handed on under another name, so it is left out of the result.
    EXPECT_TRUE(DesktopApps::mailable({QUrl::fromLocalFile(QDir(dir.path()).filePath("gone'.jpg"))}, share.path()).isEmpty());

    // Only the quote and the comma are escaped, to %27 and %2C; the signs that give the address
    // its structure stay as they are.
    EXPECT_EQ(DesktopApps::mailableLink("https://a.example/p?q=it's,here&x=1#top"),
              "https://a.example/p?q=it%27s%2Chere&x=1#top");
    EXPECT_EQ(DesktopApps::mailableLink("https://a.example/plain"), "https://a.example/plain");
}
