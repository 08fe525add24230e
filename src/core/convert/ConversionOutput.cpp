/*
 * Picks a free output name in the save folder by trying numbered names until one is neither
 * present nor the input itself.
 */
#include "convert/ConversionOutput.h"

#include <QDir>
#include <QFileInfo>

namespace orvex {

QString ConversionOutput::output_path(const QString &input, const QString &save_folder, const QString &extension)
{
    const QDir folder(save_folder);
    const QString input_path = QFileInfo(input).absoluteFilePath();
    const QString stem = QFileInfo(input).completeBaseName() + QStringLiteral("_converted");
    const QString suffix = u'.' + extension;
    QString candidate = folder.absoluteFilePath(stem + suffix);
    // A dangling symbolic link does not count as existing, hence the separate test. With
    // clip_converted.mp3 and clip_converted_1.mp3 present, the result is clip_converted_2.mp3.
    for (int number = 1; QFileInfo(candidate).exists() || QFileInfo(candidate).isSymLink()
                         || QFileInfo(candidate).absoluteFilePath() == input_path;
         ++number)
        candidate = folder.absoluteFilePath(stem + u'_' + QString::number(number) + suffix);
    return candidate;
}

} // namespace orvex
