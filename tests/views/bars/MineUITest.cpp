/*
 * Drives the adding and removing of a user's own search engines, from the dialog down to the
 * settings file. The answers to the modal dialogs are queued before MineUI::add is called, because
 * they have to be given while a dialog's own loop runs. What comes of it is then read back from
 * the list Mine loads, the Engines table, the shared model's set of switched-off keys and
 * settings.json. The stored list and the table outlive a single test, so the fixture empties both
 * before and after each one.
 */
#include "views/bars/MineUI.h"

#include "model/SharedModel.h"
#include "platform/Paths.h"
#include "runtime/EngineTable.h"
#include "runtime/Mine.h"
#include "views/bars/FoundByList.h"
#include "views/window/MainWindowTesting.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using Answer = std::function<void(QDialog &)>;

// Answers the modal dialogs that come up, one answer each, in order. Each answer is given
// from inside the dialog's own loop, once the dialog is the active modal one.
void answerDialogs(std::vector<Answer> answers, QDialog *previous = nullptr)
{
    // Ends the chain: each step queues the next with one answer fewer, and front() below needs at
    // least one.
    if (answers.empty())
        return;
    // A zero timer fires only once an event loop runs, so this returns first and the caller can go
    // on to open its dialog. The lambda is mutable because it takes its own answer out of the
    // captured list.
    QTimer::singleShot(0, [answers = std::move(answers), previous]() mutable {
        QDialog *dialog = nullptr;
        // The previous dialog can still be the active one when this step starts, so it is passed
        // over; otherwise it would get the answer meant for its successor. The wait keeps handling
        // events, which lets the next dialog come up meanwhile.
        const bool up = QTest::qWaitFor(
            [&] {
                dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                return dialog && dialog != previous && dialog->isVisible();
            },
            5000);
        // The answers after this one are dropped too, as the next step is queued only further
        // down.
        if (!up) {
            ADD_FAILURE() << "no dialog came up";
            return;
        }
        const Answer answer = answers.front();
        answers.erase(answers.begin());
        // Queued before the answer is given: if the answer opens another dialog and blocks in it,
        // the step for that dialog is already waiting in the event queue. The other way round,
        // nothing would answer it.
        answerDialogs(std::move(answers), dialog);
        answer(*dialog);
        // Rejecting a dialog that is still open lets a blocked caller return, so a wrong answer
        // ends as a failed test and not as a hang.
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog " << dialog->objectName().toStdString() << " was left open";
            dialog->reject();
        }
    });
}

// Clicks the first button with this text, at any depth below the dialog. With no match it records
// a failure and leaves the dialog open for answerDialogs to reject.
void press(QDialog &dialog, const QString &title)
{
    for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
        // The mnemonic mark is taken out first, so a button labelled "&Add" is found as "Add".
        if (button->text().remove(u'&') == title) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << title.toStdString();
}

// Makes an answer that types both fields and then presses a button, "Add" unless told otherwise.
// Both fields are written exactly as given, so spaces and odd endings reach the code under test.
Answer fill(const QString &name, const QString &address, const QString &button = QStringLiteral("Add"))
{
    // Captures by value, since the answer runs after fill has returned and its arguments may be
    // gone.
    return [=](QDialog &dialog) {
        EXPECT_EQ(dialog.objectName(), "mineDialog");
        dialog.findChild<QLineEdit *>("name")->setText(name);
        dialog.findChild<QLineEdit *>("address")->setText(address);
        press(dialog, button);
    };
}

// The stored settings as a new start of the program reads them: the file in the test home.
QJsonObject storedSettings()
{
    QFile file(QDir(*Paths::home()).filePath(QStringLiteral("settings.json")));
    // Without a readable file the result is an empty object, so the lists made from it come out
    // empty as well.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Keeps the order of the file, which the tests compare along with the names and addresses. An
// entry without one of the two values gives an empty string for it.
QList<std::pair<QString, QString>> storedEngines()
{
    QList<std::pair<QString, QString>> engines;
    for (const QJsonValue &entry : storedSettings().value(QStringLiteral("mineEngines")).toArray())
        engines.append({entry[QStringLiteral("name")].toString(), entry[QStringLiteral("url")].toString()});
    return engines;
}

QStringList storedOff()
{
    QStringList keys;
    for (const QJsonValue &key : storedSettings().value(QStringLiteral("enginesOff")).toArray())
        keys << key.toString();
    return keys;
}

class MineUITest : public test::SharedModelTest
{
protected:
    // The base class sets up first, because the store and the table are emptied on top of it;
    // TearDown goes the opposite way. The save comes before the reload, since the table's own
    // engines are made from what is stored.
    void SetUp() override
    {
        test::SharedModelTest::SetUp();
        Mine::save({});
        Engines::reloadMine();
    }

    void TearDown() override
    {
        Mine::save({});
        Engines::reloadMine();
        test::SharedModelTest::TearDown();
    }

    // Queues the answers first: the tests look at the results right after this returns, so the
    // dialogs have to be dealt with during the call to MineUI::add.
    void add(std::vector<Answer> answers)
    {
        answerDialogs(std::move(answers));
        MineUI::add(model, nullptr);
    }
};

} // namespace

TEST_F(MineUITest, TheDialogAsksForANameAndAnAddress)
{
    // The checks run inside the dialog's loop, the only time it is up, and end with Cancel so that
    // it closes.
    add({[](QDialog &dialog) {
        EXPECT_EQ(dialog.findChild<QLabel *>("message")->text(), "Add your own engine");
        EXPECT_EQ(dialog.findChild<QLabel *>("informative")->text(),
                  "A YouTube channel searches its own videos. Any other page or site: its pictures and videos.");
        auto *name = dialog.findChild<QLineEdit *>("name");
        auto *address = dialog.findChild<QLineEdit *>("address");
        EXPECT_EQ(name->placeholderText(), "Name, e.g. TALMEK on YouTube");
        EXPECT_TRUE(address->placeholderText().startsWith("Address, e.g. youtube.com/@"));
        EXPECT_EQ(name->size(), QSize(320, 24));
        EXPECT_LT(name->y(), address->y());
        EXPECT_EQ(dialog.focusWidget(), name) << "the name field takes the keys first";
        QStringList buttons;
        for (QPushButton *button : dialog.findChildren<QPushButton *>())
            buttons << button->text();
        EXPECT_EQ(buttons, QStringList({"Add", "Cancel"}));
        for (QPushButton *button : dialog.findChildren<QPushButton *>())
            EXPECT_EQ(button->isDefault(), button->text() == "Add");
        press(dialog, "Cancel");
    }});
}

TEST_F(MineUITest, AnAddedEngineIsStoredWithItsAddressMadeNormalAndIsOn)
{
    // The first address loses its last slash and gains https, the third also loses its spaces and
    // the bare "?#/" at its end, and the last keeps its http. A blank name is replaced by the
    // address without its scheme. The two YouTube channels expect words to be false, the other
    // sites true.
    const struct {
        const char *name;
        const char *address;
        const char *storedName;
        const char *url;
        bool words;
    } cases[] = {
        {"  TALMEK on YouTube ", "youtube.com/@talmek/", "TALMEK on YouTube", "https://youtube.com/@talmek", false},
        {"", "www.youtube.com/@nasa/videos", "www.youtube.com/@nasa/videos", "https://www.youtube.com/@nasa/videos", false},
        {"Lanterns", "  lan terns.example / gallery ?#/", "Lanterns", "https://lanterns.example/gallery", true},
        {"   ", "http://old.example", "old.example", "http://old.example", true},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.address);
        const QString url = QString::fromUtf8(each.url);
        const QString key = Mine::key(url);
        // Switched off beforehand, so that the check below that adding turns the engine on has
        // something to prove.
        model.setOff({key});
        add({fill(QString::fromUtf8(each.name), QString::fromUtf8(each.address))});

        const QList<EngineInfo> mine = Mine::load();
        // Stops here on an empty list, as last() needs an element.
        ASSERT_FALSE(mine.isEmpty());
        const EngineInfo &last = mine.last();
        EXPECT_EQ(last.key, key);
        EXPECT_EQ(last.name, QString::fromUtf8(each.storedName));
        EXPECT_EQ(last.url, url);
        EXPECT_EQ(last.words, each.words);
        EXPECT_TRUE(last.videos);
        EXPECT_FALSE(last.photo);
        EXPECT_EQ(last.note, "yours");
        // The table holds it at once, and it is on, even though its key was off before.
        ASSERT_TRUE(Engines::byKey(key).has_value());
        EXPECT_EQ(Engines::all().last().key, key);
        EXPECT_FALSE(model.off().contains(key));
        EXPECT_FALSE(storedOff().contains(key));
        EXPECT_EQ(storedEngines().last(), std::pair(QString::fromUtf8(each.storedName), url));
    }
    // The four cases have four different addresses, so none replaces another and all of them stay.
    EXPECT_EQ(Mine::load().size(), qsizetype(std::size(cases)));
}

TEST_F(MineUITest, TheSameAddressInAnyLetterCaseReplacesTheEngineAndPutsItLast)
{
    add({fill("Lanterns", "lanterns.example/gallery")});
    add({fill("Kites", "kites.example")});
    // Has the key of the first engine, since letter case and the last slash make no difference to
    // it. Three additions therefore leave two engines, Kites and then Lantern Archive.
    add({fill("Lantern Archive", "HTTPS://Lanterns.Example/Gallery/")});

    const QList<EngineInfo> mine = Mine::load();
    ASSERT_EQ(mine.size(), 2);
    EXPECT_EQ(mine[0].name, "Kites");
    EXPECT_EQ(mine[1].name, "Lantern Archive");
    // The address keeps the letter case it was typed in; only the key ignores it.
    EXPECT_EQ(mine[1].url, "HTTPS://Lanterns.Example/Gallery");
    EXPECT_EQ(mine[1].key, Mine::key("https://lanterns.example/gallery"));
    EXPECT_EQ(storedEngines(), (QList<std::pair<QString, QString>>{{"Kites", "https://kites.example"},
                                                                     {"Lantern Archive", "HTTPS://Lanterns.Example/Gallery"}}));
    const QList<EngineInfo> &table = Engines::all();
    // Counts the rows with this key, to show that the replaced engine left no second row in the
    // table.
    EXPECT_EQ(std::count_if(table.begin(), table.end(), [&](const EngineInfo &row) { return row.key == mine[1].key; }), 1);
}

TEST_F(MineUITest, CancelAndAnAddressWithoutAHostWithADotStoreNothing)
{
    // A set with one key in it, so that a refused address that changed the set would show up
    // below.
    const QSet<QString> off{QStringLiteral("bing")};
    model.setOff(off);
    add({fill("Lanterns", "lanterns.example", "Cancel")});
    EXPECT_TRUE(Mine::load().isEmpty());

    QString alert;
    // Two answers for two dialogs: the first fills in the form, the second takes the alert that
    // follows an address without a dot in its host.
    add({fill("Lanterns", "lanterns"), [&alert](QDialog &dialog) {
             auto *box = qobject_cast<QMessageBox *>(&dialog);
             // A failed ASSERT leaves only this lambda. The box then stays open, and answerDialogs
             // rejects it.
             ASSERT_NE(box, nullptr);
             alert = box->text();
             EXPECT_EQ(box->buttons().size(), 1);
             box->buttons().first()->click();
         }});
    EXPECT_EQ(alert, "Type the channel's or the site's address");
    add({fill("", "   "), [](QDialog &dialog) { press(dialog, "OK"); }});

    EXPECT_TRUE(Mine::load().isEmpty());
    EXPECT_TRUE(storedEngines().isEmpty());
    EXPECT_EQ(model.off(), off);
    EXPECT_EQ(Engines::all().size(), Engines::builtIn().size());
}

TEST_F(MineUITest, RemovingKeepsTheOthersInOrderAndLeavesTheEngineOffUntilItIsAddedAgain)
{
    // Stores the engines without a dialog, in the order the names are compared in later.
    MineUI::put(model, "Lanterns", "https://lanterns.example");
    MineUI::put(model, "Kites", "https://kites.example");
    MineUI::put(model, "Boats", "https://boats.example");
    const QString kites = Mine::key("https://kites.example");
    // Off before the removal, which must leave the key in the set; only adding the engine again
    // takes it out.
    model.setOff({kites});

    MineUI::remove(model, kites);
    QStringList names;
    for (const EngineInfo &engine : Mine::load())
        names << engine.name;
    EXPECT_EQ(names, QStringList({"Lanterns", "Boats"}));
    EXPECT_FALSE(Engines::byKey(kites).has_value());
    EXPECT_TRUE(model.off().contains(kites));
    EXPECT_TRUE(storedOff().contains(kites));

    // A key that isn't there changes nothing.
    MineUI::remove(model, QStringLiteral("my.0"));
    EXPECT_EQ(Mine::load().size(), 2);

    add({fill("Kites again", "kites.example")});
    EXPECT_FALSE(model.off().contains(kites));
    EXPECT_EQ(Mine::load().last().name, "Kites again");
}

TEST_F(MineUITest, TheEnginesSurviveARestart)
{
    add({fill("Lanterns", "lanterns.example")});
    add({fill("", "youtube.com/@talmek")});
    // Removes the first of two, so the file has to show both the loss of one engine and the
    // keeping of the other.
    MineUI::remove(model, Mine::key("https://lanterns.example"));

    // What a new start reads: the settings file, then the table made from it.
    EXPECT_EQ(storedEngines(), (QList<std::pair<QString, QString>>{{"youtube.com/@talmek", "https://youtube.com/@talmek"}}));
    Engines::reloadMine();
    const std::optional<EngineInfo> channel = Engines::byKey(Mine::key("https://youtube.com/@talmek"));
    ASSERT_TRUE(channel.has_value());
    EXPECT_EQ(channel->name, "youtube.com/@talmek");
    EXPECT_FALSE(channel->words);
    EXPECT_EQ(FoundByList::stateLine(*channel, {}), "yours · videos");
    EXPECT_FALSE(Engines::byKey(Mine::key("https://lanterns.example")).has_value());
}

// Works on the address alone, so it needs neither the fixture nor a dialog.
TEST(MineUINames, AreTheHostAndThePathOfTheAddress)
{
    const struct {
        const char *address;
        const char *name;
    } cases[] = {
        {"https://www.youtube.com/@talmek", "www.youtube.com/@talmek"},
        {"https://lanterns.example", "lanterns.example"},
        {"https://lanterns.example:8080/a/b", "lanterns.example/a/b"},
        {"no host at all", "no host at all"},
    };
    for (const auto &each : cases)
        EXPECT_EQ(MineUI::nameFor(QString::fromUtf8(each.address)), QString::fromUtf8(each.name)) << each.address;
}
