/*
 * Converts and combines numbers without undefined overflow. The arithmetic functions pin a result
 * to the nearer end of the 64-bit range, while the two readers give no value for text they can't
 * take whole, so each caller picks its own fallback.
 */
#include "runtime/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Numbers {

qint64 clamp(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; anything at or beyond it doesn't fit.
    constexpr double limit = 9223372036854775808.0;
    // The cast at the end is undefined for a double outside the range, so both ends are answered
    // before it.
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value <= -limit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(std::trunc(value));
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 out;
    // A sum overflows only when both operands have the same sign, so the sign of b tells which end
    // was passed.
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}

qint64 saturatingMul(qint64 a, qint64 b)
{
    qint64 out;
    // A zero operand can't overflow, so unlike signs here mean the true product lies below the
    // range.
    if (__builtin_mul_overflow(a, b, &out))
        return (a < 0) != (b < 0) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return out;
}

std::optional<double> readDouble(QStringView text)
{
    // from_chars takes no leading "+" but otherwise reads what a strict decimal reader does,
    // without looking at the process locale.
    if (text.startsWith(u'+'))
        text = text.mid(1);
    if (text.isEmpty() || text.startsWith(u'+') || (text.startsWith(u'-') && text.mid(1).startsWith(u'+')))
        return std::nullopt;
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    const QByteArray bytes = text.toLatin1();
    const char *end = bytes.constData() + bytes.size();
    double value = 0;
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value);
    // Parsing stops at the first character that doesn't fit, so "12px" leaves ptr short of end and
    // gives no value.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<qint64> readInteger(QStringView text)
{
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - '0';
        if (__builtin_mul_overflow(value, qint64(10), &value) || __builtin_add_overflow(value, qint64(digit), &value))
            return std::nullopt;
    }
    return negative ? -value : value;
}

} // namespace Numbers
