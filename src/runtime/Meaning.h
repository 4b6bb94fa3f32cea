#pragma once

#include <QString>
#include <QStringList>

// What the typed search words mean: the wanted words, the excluded ones, the quoted
// phrases and the wish for big pictures. A plain value; every operation is pure.
class Meaning
{
public:
    QString find;
    QStringList not_;
    QStringList phrases;
    bool either = false;
    bool big = false;

    // The same request in operator form: phrases quoted, "or" as OR, exclusions as -word.
    QString ask() const;

    // Reads typed English or Arabic search text. Never fails.
    static Meaning of(const QString &text);

    // Splits a name (title, file name, address) into lower-case words.
    static QStringList words(const QString &name);
    // Reduces a lower-case word to a simple base form, folding Arabic spellings.
    static QString stem(const QString &word);
    // Whether the name mentions one of the excluded items.
    static bool names(const QStringList &excluded, const QString &name);

private:
    static int negation(const QStringList &words, int index);
    static int scope(const QStringList &words, int start, QStringList &excluded);
    static void add(QStringList &list, const QStringList &group);
};
