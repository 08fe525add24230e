#pragma once

#include "download/ProgressParser.h"

#include <QString>

namespace orvex {

// Keeps track of the files a yt-dlp download names in its own output
// ("[download] Destination: …", "… has already been downloaded", "[Merger]
// Merging formats into …"), so that the end of a run can be judged by the file
// it wrote itself and never by whatever else lies in the folder.
class DownloadFileWitness
{
public:
    void reset();
    // Takes note of the file a parsed output line names, if any.
    void observe(const ProgressParser::Update &update);

    // The file whose presence proves the download, or an empty text when the
    // output named none that would. Streams that are merged ("137+140") count
    // only as the merged file, or as a single file that was there already
    // (the merged file of an earlier run).
    QString proof_file(bool merged_format) const;

    const QString &last_named_file() const { return last_named_file_; }
    bool last_named_existing() const { return last_named_existing_; }
    int named_files() const { return named_files_; }
    const QString &merged_file() const { return merged_file_; }

private:
    QString last_named_file_;
    bool last_named_existing_ = false;
    int named_files_ = 0;
    QString merged_file_;
};

} // namespace orvex
