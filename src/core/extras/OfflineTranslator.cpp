#include "extras/OfflineTranslator.h"

namespace orvex {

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

QString OfflineTranslator::translate(const QString &text, const QString &target)
{
    QString result = text;
    const bool to_arabic = target == QLatin1String("ar");
    for (const auto &[english, arabic] : word_table()) {
        if (to_arabic)
            result.replace(english, arabic, Qt::CaseSensitive);
        else
            result.replace(arabic, english, Qt::CaseSensitive);
    }
    return result;
}

} // namespace orvex
