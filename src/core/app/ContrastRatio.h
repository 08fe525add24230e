#pragma once

#include <QColor>

namespace orvex {

// How well one colour reads on another, as WCAG 2 measures it: from 1 (the
// same) to 21 (black on white). Body text needs at least 4.5.
class ContrastRatio
{
public:
    static constexpr double body_text_minimum = 4.5;

    static double relative_luminance(const QColor &colour);
    static double of(const QColor &foreground, const QColor &background);
};

} // namespace orvex
