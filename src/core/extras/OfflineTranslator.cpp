/*
 * Translates by swapping whole words from a fixed table, without any grammar. word_table() holds
 * the pairs in their order, offline_rows() compiles each pair into two patterns, and translate()
 * goes down both lists together, replacing the matches of one language with the word of the other.
 * A pattern and its pair share an index, so the rows must be built from the table in its own
 * order. Both lists are function-local statics, which C++ initializes once even when several
 * threads arrive together.
 */
#include "extras/OfflineTranslator.h"

#include <QRegularExpression>

namespace orvex {

// The order matters toward English: if the row for "إيقاف" came before the one for "إيقاف مؤقت", a
// pause would read "stop مؤقت". In the same way "لا شيء" has to stay ahead of "لا".
const QList<std::pair<QString, QString>> &OfflineTranslator::word_table()
{
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("video"), QStringLiteral("فيديو")},
        {QStringLiteral("audio"), QStringLiteral("صوت")},
        {QStringLiteral("download"), QStringLiteral("تحميل")},
        {QStringLiteral("upload"), QStringLiteral("رفع")},
        {QStringLiteral("play"), QStringLiteral("تشغيل")},
        {QStringLiteral("pause"), QStringLiteral("إيقاف مؤقت")},
        {QStringLiteral("stop"), QStringLiteral("إيقاف")},
        {QStringLiteral("title"), QStringLiteral("عنوان")},
        {QStringLiteral("duration"), QStringLiteral("مدة")},
        {QStringLiteral("quality"), QStringLiteral("جودة")},
        {QStringLiteral("format"), QStringLiteral("صيغة")},
        {QStringLiteral("size"), QStringLiteral("حجم")},
        {QStringLiteral("error"), QStringLiteral("خطأ")},
        {QStringLiteral("success"), QStringLiteral("نجاح")},
        {QStringLiteral("failed"), QStringLiteral("فشل")},
        {QStringLiteral("wait"), QStringLiteral("انتظار")},
        {QStringLiteral("cancel"), QStringLiteral("إلغاء")},
        {QStringLiteral("save"), QStringLiteral("حفظ")},
        {QStringLiteral("open"), QStringLiteral("فتح")},
        {QStringLiteral("close"), QStringLiteral("إغلاق")},
        {QStringLiteral("file"), QStringLiteral("ملف")},
        {QStringLiteral("folder"), QStringLiteral("مجلد")},
        {QStringLiteral("search"), QStringLiteral("بحث")},
        {QStringLiteral("find"), QStringLiteral("إيجاد")},
        {QStringLiteral("clear"), QStringLiteral("مسح")},
        {QStringLiteral("copy"), QStringLiteral("نسخ")},
        {QStringLiteral("paste"), QStringLiteral("لصق")},
        {QStringLiteral("cut"), QStringLiteral("قص")},
        {QStringLiteral("select"), QStringLiteral("تحديد")},
        {QStringLiteral("all"), QStringLiteral("الكل")},
        {QStringLiteral("none"), QStringLiteral("لا شيء")},
        {QStringLiteral("yes"), QStringLiteral("نعم")},
        {QStringLiteral("no"), QStringLiteral("لا")},
        {QStringLiteral("ok"), QStringLiteral("موافق")},
        {QStringLiteral("help"), QStringLiteral("مساعدة")},
        {QStringLiteral("about"), QStringLiteral("حول")},
        {QStringLiteral("settings"), QStringLiteral("إعدادات")},
        {QStringLiteral("options"), QStringLiteral("خيارات")},
        {QStringLiteral("tools"), QStringLiteral("أدوات")},
        {QStringLiteral("language"), QStringLiteral("لغة")},
        {QStringLiteral("arabic"), QStringLiteral("عربية")},
        {QStringLiteral("english"), QStringLiteral("إنجليزية")},
    };
    return table;
}

namespace {

// A table word counts only where it stands as a whole word: no letter, mark,
// digit, underscore or joiner of any script touches it on either side
// ("فيديوً" with its vowel mark and "والفيديو" with its prefixes are other words).
QRegularExpression offline_whole_word(const QString &word)
{
    static const QString word_character = QStringLiteral("[\\p{L}\\p{M}\\p{N}_\\x{200C}\\x{200D}]");
    // The lookarounds test the neighbours without consuming them, so both words of "play play"
    // match although they share one space. Case counts, since no option says otherwise: "Video"
    // and "videos" both stay as they are.
    return QRegularExpression(QStringLiteral("(?<!") + word_character + QStringLiteral(")")
                                  + QRegularExpression::escape(word) + QStringLiteral("(?!") + word_character
                                  + QStringLiteral(")"),
                              QRegularExpression::UseUnicodePropertiesOption);
}

// The compiled patterns of one table row: english is searched for toward Arabic, arabic toward any
// other target.
struct OfflineRow
{
    QRegularExpression english;
    QRegularExpression arabic;
};

const QList<OfflineRow> &offline_rows()
{
    // Compiled on the first call and kept, since building 84 patterns for every text would be
    // wasted work.
    static const QList<OfflineRow> rows = [] {
        QList<OfflineRow> made;
        for (const auto &[english, arabic] : OfflineTranslator::word_table())
            made.append({offline_whole_word(english), offline_whole_word(arabic)});
        return made;
    }();
    return rows;
}

} // namespace

QString OfflineTranslator::translate(const QString &text, const QString &target)
{
    QString result = text;
    // The comparison is exact, so anything other than "ar" means toward English.
    const bool to_arabic = target == QLatin1String("ar");
    const QList<std::pair<QString, QString>> &table = word_table();
    const QList<OfflineRow> &rows = offline_rows();
    // For "play video" toward "ar" the first row gives "play فيديو", and the later row for "play"
    // makes it "تشغيل فيديو". A text without table words comes back unchanged.
    for (qsizetype i = 0; i < table.size(); ++i) {
        // In a replacement for a pattern, a backslash before a digit would stand for a captured
        // group; the table words contain no backslash, so they go in literally.
        if (to_arabic)
            result.replace(rows.at(i).english, table.at(i).second);
        else
            result.replace(rows.at(i).arabic, table.at(i).first);
    }
    return result;
}

} // namespace orvex
