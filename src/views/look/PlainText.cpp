/*
 * Escapes the marks Qt would read in tooltips, menu items and window titles, working on copies so
 * the caller's text stays unchanged.
 */
#include "views/look/PlainText.h"

#include <QTextDocument>

QString PlainText::help(const QString &text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

QString PlainText::menuItem(const QString &text)
{
    return QString(text).replace(u'&', QStringLiteral("&&"));
}

QString PlainText::windowTitle(const QString &text)
{
    return QString(text).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}
