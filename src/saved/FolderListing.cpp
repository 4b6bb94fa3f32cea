#include "saved/FolderListing.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {
// The next run of digits or of other characters from `at`.
QStringView run(const QString &text, qsizetype &at)
{
    const qsizetype start = at;
    const bool digits = text[at].isDigit();
    while (at < text.size() && text[at].isDigit() == digits)
        ++at;
    return QStringView(text).mid(start, at - start);
}

// Names compared as a file manager does: runs of digits by their value, the rest by the
// locale's order without regard to case. The collator's own numeric mode is not used: under
// the C locale it orders by code points, digits included.
int compareNames(const QCollator &collator, const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const bool numbers = a[i].isDigit() && b[j].isDigit();
        const QStringView x = run(a, i);
        const QStringView y = run(b, j);
        int order = 0;
        if (numbers) {
            QStringView p = x;
            QStringView q = y;
            while (p.size() > 1 && p.front() == u'0')
                p = p.mid(1);
            while (q.size() > 1 && q.front() == u'0')
                q = q.mid(1);
            order = p.size() != q.size() ? (p.size() < q.size() ? -1 : 1) : p.compare(q);
        } else {
            order = collator.compare(x.toString().toCaseFolded(), y.toString().toCaseFolded());
        }
        if (order != 0)
            return order;
    }
    return (i < a.size()) - (j < b.size());
}
} // namespace

void FolderListing::sortByName(QStringList &paths)
{
    const QCollator collator;
    std::stable_sort(paths.begin(), paths.end(), [&collator](const QString &a, const QString &b) {
        return compareNames(collator, QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
    });
}

QStringList FolderListing::subfolders(const QString &path)
{
    const QDir folder(path);
    QStringList paths;
    // Without QDir::Hidden, names that start with a dot are left out, as file managers do.
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort))
        paths << entry.absoluteFilePath();
    sortByName(paths);
    return paths;
}
