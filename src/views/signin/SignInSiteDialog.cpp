/*
 * Runs a modal form with a name and an address and passes what was typed to SignInSites::save().
 * One optional site decides everything that differs between adding and changing: the heading, the
 * text in the fields, the label of the button and what save() is told to replace.
 */
#include "views/signin/SignInSiteDialog.h"

#include "views/look/Brand.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kFieldWidth = 320;
constexpr int kFieldHeight = 24;
// The domain reserved for examples in documentation.
constexpr const char *kExampleAddress = "example.com/login";
} // namespace

bool SignInSiteDialog::edit(const std::optional<SignInSites::Site> &site, QWidget *parent)
{
    // The dialog lives on the stack, and its layout makes the widgets created below its children,
    // so they are all freed on return.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("signInSiteDialog"));
    dialog.setWindowTitle(QStringLiteral("Sign In"));
    Brand::dress(&dialog);

    const QString message = site ? QStringLiteral("Change ") + site->value(SignInSites::kName)
                                 : QStringLiteral("Add a site to sign in to");
    auto *heading = new QLabel(message);
    heading->setObjectName(QStringLiteral("message"));
    heading->setFont(Brand::font(14, QFont::DemiBold));

    auto *name = new QLineEdit(site ? site->value(SignInSites::kName) : QString());
    name->setObjectName(QStringLiteral("name"));
    name->setPlaceholderText(QStringLiteral("Name, e.g. My shop"));
    name->setFixedSize(kFieldWidth, kFieldHeight);

    auto *address = new QLineEdit(site ? site->value(SignInSites::kUrl) : QString());
    address->setObjectName(QStringLiteral("address"));
    address->setPlaceholderText(QStringLiteral("Address, e.g. ") + QString::fromLatin1(kExampleAddress));
    address->setFixedSize(kFieldWidth, kFieldHeight);

    auto *buttons = new QDialogButtonBox;
    QPushButton *save = buttons->addButton(site ? QStringLiteral("Save") : QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // Pressing Return in either field triggers this button.
    save->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(8);
    layout->addWidget(heading);
    layout->addWidget(name);
    layout->addWidget(address);
    layout->addSpacing(6);
    layout->addWidget(buttons);
    // The dialog isn't visible yet, so this only picks the field that has the focus once it opens.
    name->setFocus();

    // exec() blocks until the dialog is closed; Cancel, Escape and the close button all end as not
    // accepted and leave the stored sites alone.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The fields can still be read because the dialog is only hidden at this point. A refusal by
    // save() gives the same false as Cancel, so callers reload only after a real change.
    return SignInSites::save(site, name->text(), address->text());
}
