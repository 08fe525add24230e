#include "tools/ToolProbe.h"

#include "app/ProcessRunner.h"
#include "tools/FfmpegCommand.h"
#include "tools/ToolAnswers.h"
#include "tools/YtdlpCommand.h"

#include <QTimer>

namespace orvex {

void ToolProbe::check(const QString &program, const QStringList &arguments, int timeout_ms, QObject *context,
                      std::function<void(const ToolCheck &)> done)
{
    if (program.isEmpty()) {
        // Reported like every other outcome: later, on the context's thread.
        QTimer::singleShot(0, context, [done = std::move(done)] { done(ToolCheck{}); });
        return;
    }
    ToolAnswers::instance().ask(program, arguments, timeout_ms, context,
                       [done = std::move(done)](const ProcessRunner::Result &result) {
                           ToolCheck check;
                           check.output = QString::fromUtf8(result.output).trimmed();
                           if (!result.completed()) {
                               check.state = ToolCheck::State::Failed;
                               check.error = result.error;
                           } else {
                               check.state = result.exit_code == 0 ? ToolCheck::State::Ok : ToolCheck::State::NonZero;
                           }
                           done(check);
                       });
}

void ToolProbe::check_ffmpeg(const QString &ffmpeg_path, QObject *context, std::function<void(const ToolCheck &)> done,
                             int timeout_ms)
{
    check(ffmpeg_path, FfmpegCommand::version(), timeout_ms, context, std::move(done));
}

void ToolProbe::check_ytdlp(const QString &ytdlp_path, QObject *context, std::function<void(const ToolCheck &)> done,
                            int timeout_ms)
{
    check(ytdlp_path, YtdlpCommand::version(), timeout_ms, context, std::move(done));
}

} // namespace orvex
