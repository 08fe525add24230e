#include "download/DownloadFileWitness.h"

namespace orvex {

void DownloadFileWitness::reset()
{
    *this = DownloadFileWitness();
}

void DownloadFileWitness::observe(const ProgressParser::Update &update)
{
    switch (update.file_role) {
    case ProgressParser::FileRole::None:
        break;
    case ProgressParser::FileRole::Merged:
        merged_file_ = update.file;
        break;
    case ProgressParser::FileRole::Destination:
    case ProgressParser::FileRole::Existing:
        last_named_file_ = update.file;
        last_named_existing_ = update.file_role == ProgressParser::FileRole::Existing;
        ++named_files_;
        break;
    }
}

QString DownloadFileWitness::proof_file(bool merged_format) const
{
    if (!merged_file_.isEmpty())
        return merged_file_;
    if (merged_format)
        return named_files_ == 1 && last_named_existing_ ? last_named_file_ : QString();
    return last_named_file_;
}

} // namespace orvex
