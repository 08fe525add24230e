#pragma once

#include <QString>

namespace orvex::test {

// Inputs for the converter, made with the real ffmpeg (found on the PATH)
// when a test asks for them. Each returns the file's path, or an empty text
// with the reason in `error`.
class ConvertInputs
{
public:
    // A sine tone, 44.1 kHz stereo, as WAV (or whatever the extension of `path` asks for).
    static QString audio(const QString &path, double seconds, QString *error = nullptr);
    // A test picture with a tone: H.264 + AAC in MP4, 25 frames a second.
    static QString video(const QString &path, double seconds, int width, int height, QString *error = nullptr);
    // A raw H.264 stream without a container, whose duration ffmpeg cannot tell.
    static QString raw_video(const QString &path, double seconds, QString *error = nullptr);
};

} // namespace orvex::test
