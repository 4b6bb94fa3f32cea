#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Number conversions that never overflow: results out of the 64-bit range are clamped.
namespace Numbers {

// Truncates toward zero; not-a-number gives 0.
qint64 clamp(double value);
qint64 saturatingAdd(qint64 a, qint64 b);
qint64 saturatingMul(qint64 a, qint64 b);

// A decimal floating-point number that fills the whole text, read the same in every locale.
std::optional<double> readDouble(QStringView text);
// An optional sign and ASCII digits filling the whole text; none when out of range.
std::optional<qint64> readInteger(QStringView text);

} // namespace Numbers
