#pragma once

#include <QImage>

#include <vector>

// The feature print of a picture, made on the device: the low spatial frequencies of its grey
// picture and a coarse colour histogram, each scaled to unit length and weighted so the whole
// has unit length. Re-encodes and resizes of one picture stay close (Euclidean distance well
// under 0.9); unrelated pictures land far apart (around 1.1 to 1.4).
class FeaturePrint final
{
public:
    FeaturePrint() = delete;

    // Coefficients of the grey picture's 8 × 8 lowest frequencies without the mean, then the
    // 4 × 4 × 4 colour bins.
    static constexpr int kFrequencies = 63;
    static constexpr int kColours = 64;
    static constexpr int kLength = kFrequencies + kColours;

    // The print of a picture (transparent parts read as white); empty for a null picture.
    [[nodiscard]] static std::vector<float> of(const QImage &picture);
    // Euclidean distance; the largest float when the lengths differ or either is empty.
    [[nodiscard]] static float distance(const std::vector<float> &a, const std::vector<float> &b);
};
