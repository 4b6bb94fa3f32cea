#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Font files for the font tests, made from the fonts Debian ships (fonts-dejavu-core,
// fonts-inter) without any network.
namespace test {

// Debian's DejaVu and Inter files the tests copy.
[[nodiscard]] QString dejaVu(const QString &name); // e.g. "DejaVuSans.ttf"
[[nodiscard]] QString interRegular();

// A copy of a TrueType file that names a family of its own, with the given OS/2 family class
// (its high byte; 0 leaves it unclassified): a font no installed file has. Empty when the
// file isn't a font this can rewrite.
[[nodiscard]] QByteArray renamedFont(const QByteArray &font, const QString &family, int familyClass);

// Writes the bytes as `name` inside `folder`; false when it couldn't.
bool writeFile(const QString &folder, const QString &name, const QByteArray &bytes);

} // namespace test
