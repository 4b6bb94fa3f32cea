#include "local/FeaturePrint.h"

#include <QPainter>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {
constexpr int kSide = 32;  // the picture is read at 32 × 32
constexpr int kBand = 8;   // of which the 8 × 8 lowest frequencies
constexpr int kLevels = 4; // colour levels per channel
// Shape weighs more than colour: recolouring is a different picture less often than reshaping.
constexpr float kShapeWeight = 0.8f;
constexpr float kColourWeight = 0.6f;

QImage onWhite(const QImage &picture)
{
    QImage small = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       .scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage flat(kSide, kSide, QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, small);
    return flat;
}

// Scales to unit length in place; a vector of (nearly) nothing stays zero.
void unit(float *values, int count)
{
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += double(values[i]) * values[i];
    const double norm = std::sqrt(sum);
    for (int i = 0; i < count; ++i)
        values[i] = norm < 1e-9 ? 0.0f : float(values[i] / norm);
}

const std::array<std::array<double, kSide>, kBand> &cosines()
{
    static const auto table = [] {
        std::array<std::array<double, kSide>, kBand> t{};
        for (int u = 0; u < kBand; ++u)
            for (int x = 0; x < kSide; ++x)
                t[u][x] = std::cos((2 * x + 1) * u * std::numbers::pi / (2 * kSide));
        return t;
    }();
    return table;
}
} // namespace

std::vector<float> FeaturePrint::of(const QImage &picture)
{
    if (picture.isNull())
        return {};
    const QImage flat = onWhite(picture);

    std::array<std::array<double, kSide>, kSide> grey{};
    std::array<float, kColours> bins{};
    for (int y = 0; y < kSide; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(flat.constScanLine(y));
        for (int x = 0; x < kSide; ++x) {
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            grey[y][x] = (0.299 * r + 0.587 * g + 0.114 * b) / 255.0;
            const int bin = (r * kLevels / 256) * kLevels * kLevels + (g * kLevels / 256) * kLevels + b * kLevels / 256;
            bins[bin] += 1.0f;
        }
    }

    std::vector<float> print(kLength, 0.0f);
    // The separable DCT-II: rows first, then columns, only for the low band.
    const auto &cos = cosines();
    std::array<std::array<double, kBand>, kSide> rows{};
    for (int y = 0; y < kSide; ++y)
        for (int u = 0; u < kBand; ++u) {
            double s = 0;
            for (int x = 0; x < kSide; ++x)
                s += grey[y][x] * cos[u][x];
            rows[y][u] = s;
        }
    int k = 0;
    for (int v = 0; v < kBand; ++v)
        for (int u = 0; u < kBand; ++u) {
            if (u == 0 && v == 0)
                continue; // the mean brightness says little about what is shown
            double s = 0;
            for (int y = 0; y < kSide; ++y)
                s += rows[y][u] * cos[v][y];
            print[k++] = float(s);
        }
    unit(print.data(), kFrequencies);

    // Square roots damp the dominant colour; centring makes unrelated palettes point apart
    // instead of sharing one positive direction.
    float mean = 0;
    for (float &bin : bins) {
        bin = std::sqrt(bin / float(kSide * kSide));
        mean += bin;
    }
    mean /= float(kColours);
    for (int i = 0; i < kColours; ++i)
        print[kFrequencies + i] = bins[i] - mean;
    unit(print.data() + kFrequencies, kColours);

    for (int i = 0; i < kFrequencies; ++i)
        print[i] *= kShapeWeight;
    for (int i = kFrequencies; i < kLength; ++i)
        print[i] *= kColourWeight;
    return print;
}

float FeaturePrint::distance(const std::vector<float> &a, const std::vector<float> &b)
{
    if (a.empty() || a.size() != b.size())
        return std::numeric_limits<float>::max();
    float sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const float d = a[i] - b[i];
        sum += d * d;
    }
    return std::sqrt(sum);
}
