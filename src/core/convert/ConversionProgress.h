#pragma once

#include <QString>

#include <optional>

namespace orvex {

// Turns ffmpeg's output lines into the converter's percentage. With a known
// duration the "time=" position gives it (held below 100 until the run has
// ended); without one it grows by 10 per second since the run started, up to
// 95, so the bar still moves. The final size summary gives 99.9. A value is
// only handed out when it is above the last one, so the bar never moves back.
class ConversionProgress
{
public:
    explicit ConversionProgress(std::optional<double> duration_seconds = std::nullopt);

    // The new percentage for one output line read `elapsed_seconds` after the
    // run started, or nothing when the bar stays where it is.
    std::optional<double> feed(const QString &line, double elapsed_seconds);
    double shown() const { return shown_; }
    // The duration once it is known (or known to be unknown); what was shown stays.
    void set_duration(std::optional<double> duration_seconds) { duration_ = duration_seconds; }

    // The position of a progress line's "time=HH:MM:SS.hh", in seconds.
    static std::optional<double> time_position(const QString &line);
    // The duration in the output of "ffmpeg -i <file>": the first line with
    // "Duration" when it reads "Duration: HH:MM:SS.hh"; nothing unless positive.
    static std::optional<double> parse_duration(const QString &probe_output);
    // True for ffmpeg's final size summary ("video:... audio:...").
    static bool is_summary(const QString &line);
    // The percent label's text: one decimal and "%".
    static QString percent_text(double percent);

private:
    std::optional<double> duration_;
    double shown_ = 0;
};

} // namespace orvex
