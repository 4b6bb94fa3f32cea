#include "model/SensitiveCheck.h"

#include "model/SearchModel.h"
#include "runtime/Hit.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Below this sigma the blur runs at full size; above it the picture is reduced first.
constexpr double kWorkSigma = 8.0;

std::vector<float> kernel(double sigma)
{
    const int radius = std::max(1, int(std::ceil(3.0 * sigma)));
    std::vector<float> weights(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double weight = std::exp(-(double(i) * i) / (2.0 * sigma * sigma));
        weights[size_t(i + radius)] = float(weight);
        sum += weight;
    }
    for (float &weight : weights)
        weight = float(weight / sum);
    return weights;
}

} // namespace

SensitiveCheck &SensitiveCheck::shared()
{
    static auto *check = new SensitiveCheck;
    return *check;
}

void SensitiveCheck::setScorer(Scorer scorer)
{
    m_scorer = std::move(scorer);
}

double SensitiveCheck::threshold()
{
    bool ok = false;
    const double value = qEnvironmentVariable("MVI_SENSITIVE_AT").toDouble(&ok);
    return ok ? value : kThreshold;
}

QCoro::Task<> SensitiveCheck::check(QPointer<Hit> hit, QImage picture)
{
    if (!hit || hit->sensitive().has_value() || picture.isNull() || !m_scorer)
        co_return;
    const Scorer scorer = m_scorer;
    const std::optional<double> score = co_await scorer(std::move(picture));
    if (!score || !hit || hit->sensitive().has_value())
        co_return;
    const bool sensitive = *score >= threshold();
    hit->setSensitive(sensitive);
    if (sensitive)
        SearchModel::shared().sensitiveFound();
}

QImage SensitiveCheck::gaussian(const QImage &picture, double sigma)
{
    if (picture.isNull())
        return {};
    QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0)
        return source;
    const int width = source.width();
    const int height = source.height();
    const std::vector<float> weights = kernel(sigma);
    const int radius = int(weights.size() / 2);

    // Rows into a float buffer, then columns back into the picture; samples past an edge
    // repeat the edge pixel, so a veiled picture doesn't darken towards its border.
    std::vector<float> across(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        float *out = &across[size_t(y) * size_t(width) * 4];
        for (int x = 0; x < width; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            for (int k = -radius; k <= radius; ++k) {
                const QRgb pixel = row[std::clamp(x + k, 0, width - 1)];
                const float weight = weights[size_t(k + radius)];
                a += weight * float(qAlpha(pixel));
                r += weight * float(qRed(pixel));
                g += weight * float(qGreen(pixel));
                b += weight * float(qBlue(pixel));
            }
            out[x * 4] = a;
            out[x * 4 + 1] = r;
            out[x * 4 + 2] = g;
            out[x * 4 + 3] = b;
        }
    }
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    const auto channel = [](float value) { return std::clamp(int(std::lround(value)), 0, 255); };
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            float a = 0, r = 0, g = 0, b = 0;
            for (int k = -radius; k <= radius; ++k) {
                const float *in = &across[(size_t(std::clamp(y + k, 0, height - 1)) * size_t(width) + size_t(x)) * 4];
                const float weight = weights[size_t(k + radius)];
                a += weight * in[0];
                r += weight * in[1];
                g += weight * in[2];
                b += weight * in[3];
            }
            const int alpha = channel(a);
            row[x] = qRgba(std::min(channel(r), alpha), std::min(channel(g), alpha), std::min(channel(b), alpha), alpha);
        }
    }
    return result;
}

QImage SensitiveCheck::blurred(const QImage &picture)
{
    if (picture.isNull())
        return {};
    const double sigma = std::max(picture.width(), picture.height()) / kSigmaDivisor;
    if (sigma <= kWorkSigma)
        return gaussian(picture, sigma);
    // Blurring at reduced size is the same blur within a few grey levels, and a thumbnail's
    // 37-pixel sigma at full size would cost a hundred times more.
    const double factor = kWorkSigma / sigma;
    const QSize reduced(std::max(1, qRound(picture.width() * factor)), std::max(1, qRound(picture.height() * factor)));
    const QImage small = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                             .scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Reducing and enlarging smooth a little themselves (a box and a tent of one reduced
    // pixel); the blur at reduced size leaves that much out.
    const double rest = std::sqrt(kWorkSigma * kWorkSigma - 0.25);
    return gaussian(small, rest).scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
