/*
 * Runs the dialog for a new engine and writes changes to the user's own engines. add() collects
 * and checks the input, then hands a normalised address to put(). Both put() and remove() start
 * from the stored list without the engine's key, save the result, reload the engine table and only
 * then tell the model, which so meets a table already up to date. No state is kept between calls:
 * the list is loaded anew for each change.
 */
#include "views/bars/MineUI.h"

#include "model/SearchModel.h"
#include "runtime/EngineTable.h"
#include "runtime/Mine.h"
#include "views/look/Brand.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int kFieldWidth = 320;
constexpr int kFieldHeight = 24;
constexpr int kFieldsHeight = 56;
constexpr const char *kInformative =
    "A YouTube channel searches its own videos. Any other page or site: its pictures and videos.";
// A channel of a public broadcaster stands for any channel.
constexpr const char *kExampleChannel = "youtube.com/@NASA";

// Drops the rows with this key from a loaded copy of the list; nothing is written until the caller
// saves it. A key that isn't there leaves the list as it was.
QList<EngineInfo> without(const QString &key)
{
    QList<EngineInfo> rows = Mine::load();
    rows.removeIf([&key](const EngineInfo &row) { return row.key == key; });
    return rows;
}

// The fields lie in a fixed box, the name 30 points above its foot and the address at it.
QWidget *fields(QLineEdit *name, QLineEdit *address)
{
    auto *box = new QWidget;
    box->setFixedSize(kFieldWidth, kFieldsHeight);
    name->setParent(box);
    address->setParent(box);
    // With a box of 56 and fields of 24 the name starts at 56 - 30 - 24 = 2 and the address at 56
    // - 24 = 32, which leaves a gap of 6 between them.
    name->setGeometry(0, kFieldsHeight - 30 - kFieldHeight, kFieldWidth, kFieldHeight);
    address->setGeometry(0, kFieldsHeight - kFieldHeight, kFieldWidth, kFieldHeight);
    return box;
}

void noAddress(QWidget *parent)
{
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(MineUI::kMessage), QString::fromLatin1(MineUI::kNoAddress),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("mineNoAddress"));
    Brand::dress(&box);
    box.exec();
}
} // namespace

void MineUI::add(SearchModel &model, QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("mineDialog"));
    dialog.setWindowTitle(QString::fromLatin1(kMessage));
    Brand::dress(&dialog);

    auto *message = new QLabel(QString::fromLatin1(kMessage));
    message->setObjectName(QStringLiteral("message"));
    message->setFont(Brand::font(14, QFont::DemiBold));
    auto *informative = new QLabel(QString::fromLatin1(kInformative));
    informative->setObjectName(QStringLiteral("informative"));
    informative->setWordWrap(true);
    informative->setFixedWidth(kFieldWidth);
    for (QLabel *label : {message, informative})
        label->setTextFormat(Qt::PlainText);

    auto *name = new QLineEdit;
    name->setObjectName(QStringLiteral("name"));
    name->setPlaceholderText(QStringLiteral("Name, e.g. TALMEK on YouTube"));
    auto *address = new QLineEdit;
    address->setObjectName(QStringLiteral("address"));
    address->setPlaceholderText(QStringLiteral("Address, e.g. ") + QString::fromLatin1(kExampleChannel));

    auto *buttons = new QDialogButtonBox;
    QPushButton *adding = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    adding->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(8);
    layout->addWidget(message);
    layout->addWidget(informative);
    // The fields get their owner here: the box joins the dialog through the layout, and the dialog
    // on the stack deletes them when add() returns, so their text can still be read after exec().
    layout->addWidget(fields(name, address));
    layout->addSpacing(6);
    layout->addWidget(buttons);
    name->setFocus();

    if (dialog.exec() != QDialog::Accepted)
        return;
    // The address is checked only after the dialog has closed, so a refused one ends the call and
    // what was typed is gone.
    const std::optional<QString> normal = Mine::address(address->text());
    if (!normal) {
        noAddress(parent);
        return;
    }
    const QString typed = name->text().trimmed();
    put(model, typed.isEmpty() ? nameFor(*normal) : typed, *normal);
}

void MineUI::put(SearchModel &model, const QString &name, const QString &address)
{
    const QString key = Mine::key(address);
    // Taking out the old row first keeps a single row for the key and puts a site that is added
    // again at the end.
    QList<EngineInfo> rows = without(key);
    rows.append(Mine::row(name, address));
    Mine::save(rows);
    Engines::reloadMine();
    // A site added again is wanted again, even if it had been switched off before.
    QSet<QString> off = model.off();
    off.remove(key);
    model.setOff(off);
}

void MineUI::remove(SearchModel &model, const QString &key)
{
    Mine::save(without(key));
    Engines::reloadMine();
    model.enginesChanged();
}

QString MineUI::nameFor(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return address;
    const QString host = url.host();
    // A host of example.org and a path of /art give example.org/art; the scheme, a query and a
    // fragment are left out.
    return (host.isEmpty() ? address : host) + url.path();
}
