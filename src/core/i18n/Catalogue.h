#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace orvex {

// The bilingual text catalogue: every key with its Arabic and English text.
// It lives in one data file compiled into the program, so translators edit
// the texts without touching code.
class Catalogue
{
public:
    struct Entry
    {
        QString ar;
        QString en;
    };

    // The catalogue compiled into the program; loaded once, never changed.
    static const Catalogue &builtin();

    // Parses catalogue JSON: {"key": {"en": "...", "ar": "..."}, ...}.
    // Where a key stands more than once, the last entry is the one in force.
    static Catalogue from_json(const QByteArray &json, QString *error = nullptr);

    const Entry *find(QStringView key) const;
    bool contains(QStringView key) const { return find(key) != nullptr; }
    qsizetype size() const { return entries_.size(); }
    // Keys in the order of the data file.
    const QStringList &keys() const { return keys_; }
    // The English text of the entry whose Arabic text is `arabic` (the first
    // such key in the data file); empty when no entry has that text.
    QString english_of(const QString &arabic) const;

private:
    QHash<QString, Entry> entries_;
    QStringList keys_;
    QHash<QString, QString> english_by_arabic_;
};

} // namespace orvex
