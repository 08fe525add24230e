#pragma once

#include <QString>

namespace orvex {

// Where a converted file goes: "<save folder>/<input name without its
// extension>_converted.<extension>", or with "_1", "_2", ... after
// "_converted" when that name is taken, so neither the input nor any file
// already there is ever written over.
class ConversionOutput
{
public:
    static QString output_path(const QString &input, const QString &save_folder, const QString &extension);
};

} // namespace orvex
