// Placeholder until the speech client lands.
#include "extras/TextToSpeechManager.h"

#include <QMetaObject>

namespace orvex {

struct TextToSpeechManager::Private
{
};

TextToSpeechManager::TextToSpeechManager(QNetworkAccessManager *, QObject *parent)
    : QObject(parent),
      d(std::make_unique<Private>())
{
}

TextToSpeechManager::~TextToSpeechManager() = default;

void TextToSpeechManager::speak(const QString &, const QString &, ResultCallback result, EndCallback)
{
    if (result)
        QMetaObject::invokeMethod(this, [result] { result(false, QStringLiteral("Libraries not available")); },
                                  Qt::QueuedConnection);
}

bool TextToSpeechManager::stop_speaking() { return true; }
bool TextToSpeechManager::is_speaking() const { return false; }
void TextToSpeechManager::set_volume(int value) { volume = qBound(0, value, 100); }
void TextToSpeechManager::set_speed(int value) { speed = value; }
QString TextToSpeechManager::last_voice() const { return {}; }
bool TextToSpeechManager::last_speech_offline() const { return false; }
void TextToSpeechManager::set_fetch_timeout_ms(int) {}
void TextToSpeechManager::set_offline_timeout_ms(int) {}
QString TextToSpeechManager::guess_language(const QString &text)
{
    int arabic = 0, other = 0;
    for (QChar c : text) {
        if (!c.isLetter())
            continue;
        if (c.script() == QChar::Script_Arabic)
            ++arabic;
        else
            ++other;
    }
    return arabic > other ? QStringLiteral("ar") : QStringLiteral("en");
}

} // namespace orvex
