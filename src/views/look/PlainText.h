#pragma once

#include <QString>

// Words from the web (titles, site and family names, addresses, notices) shown as they are.
// A label left to guess its format, and every help (tooltip), draws text that looks like markup
// ("<b>x</b>", "<img src=…>") as rich text; labels that show such words take Qt::PlainText,
// and helps and menu items go through here.
class PlainText final
{
public:
    PlainText() = delete;

    // `text` as a help that shows it as it is: unchanged when it can't be read as markup,
    // else escaped into a paragraph of its own.
    [[nodiscard]] static QString help(const QString &text);

    // `text` as a menu item's (or a menu button's) title that shows it as it is: such titles
    // read "&" as the mark of a keyboard letter, so "R&B" would show as "RB" with "B" underlined.
    [[nodiscard]] static QString menuItem(const QString &text);

    // `text` (a file's name, a page's title) as a window's title that shows it as it is: a
    // window's title reads "[*]" as the place of the mark of unsaved changes and drops it, so
    // "draft [*].png" would show as "draft .png"; doubled, it shows once.
    [[nodiscard]] static QString windowTitle(const QString &text);
};
