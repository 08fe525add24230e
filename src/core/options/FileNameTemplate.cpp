/*
 * Works out the file name that a yt-dlp output template gives for a record, by redoing Python's
 * number, text and date formatting. preview scans the template; for each placeholder, fill picks a
 * value through the field expression, turns it into text by its conversion letter and cleans the
 * text with sanitize. understood walks a template by the same placeholder expression but judges
 * only its shape, so a change to that expression changes both. Nothing is kept between calls but
 * compiled expressions and constant tables, and a missing field shows as its default or NA instead
 * of failing.
 */
#include "options/FileNameTemplate.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

namespace orvex {

using namespace Qt::StringLiterals;

namespace {

// yt-dlp reads a record's values as Python values; these are their kinds.
enum class Kind { None, Text, Bool, Integer, Real, List, Map };

Kind kind_of(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return Kind::None;
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        return Kind::Text;
    case QMetaType::Bool:
        return Kind::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return Kind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return Kind::Real;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return Kind::List;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return Kind::Map;
    // A type not named above, such as a QUrl, counts as text and is shown as QVariant's own
    // toString gives it.
    default:
        return Kind::Text;
    }
}

bool is_none(const QVariant &value)
{
    return kind_of(value) == Kind::None;
}

QString from_code_point(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// Python's repr of a float: the shortest digits that read back the same,
// fixed between 1e-4 and 1e16, with ".0" on a whole number.
QString python_float(double value)
{
    if (std::isnan(value))
        return u"nan"_s;
    if (std::isinf(value))
        return value < 0 ? u"-inf"_s : u"inf"_s;
    // The shortest scientific form supplies the digits and the exponent, and the rest only places
    // the point: 1500000 gives 1.5e+06, so the digits are 15 and the exponent is 6.
    const QString scientific = QString::number(value, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = scientific.indexOf(u'e');
    QString mantissa = scientific.left(e);
    const int exponent = scientific.mid(e + 1).toInt();
    const bool negative = mantissa.startsWith(u'-');
    if (negative)
        mantissa.remove(0, 1);
    const QString digits = QString(mantissa).remove(u'.');
    QString text;
    if (exponent >= -4 && exponent < 16) {
        if (exponent >= 0) {
            // The whole part is filled up with zeros: 15 with exponent 6 becomes 1500000 and, with
            // no fraction left, 1500000.0. The digits 125 with exponent 1 split into 12.5.
            QString whole = digits.left(exponent + 1);
            while (whole.size() < exponent + 1)
                whole += u'0';
            const QString fraction = digits.mid(exponent + 1);
            text = whole + u'.' + (fraction.isEmpty() ? u"0"_s : fraction);
        } else {
            // 0.00025 is 2.5e-04, so three zeros follow the point before the digits 25.
            text = u"0."_s + QString(-exponent - 1, u'0') + digits;
        }
    } else {
        text = digits.left(1);
        if (digits.size() > 1)
            text += u'.' + digits.mid(1);
        text += (exponent < 0 ? u"e-"_s : u"e+"_s) + QString::number(std::abs(exponent)).rightJustified(2, u'0');
    }
    return negative ? u'-' + text : text;
}

// Declared ahead because the two functions call each other: items of lists and maps are shown by
// repr, and repr hands everything but text to str.
QString python_repr(const QVariant &value);

// Python's str() of a value.
QString python_str(const QVariant &value)
{
    switch (kind_of(value)) {
    case Kind::None:
        return u"None"_s;
    case Kind::Text:
        return value.toString();
    case Kind::Bool:
        return value.toBool() ? u"True"_s : u"False"_s;
    case Kind::Integer:
        // An unsigned value above 9223372036854775807 would come out negative through toLongLong.
        return value.typeId() == QMetaType::ULongLong ? QString::number(value.toULongLong())
                                                       : QString::number(value.toLongLong());
    case Kind::Real:
        return python_float(value.toDouble());
    case Kind::List: {
        QStringList items;
        // Items take repr, so a list of the texts a and b reads ['a', 'b'], quotes included.
        for (const QVariant &item : value.toList())
            items << python_repr(item);
        return u'[' + items.join(u", "_s) + u']';
    }
    case Kind::Map: {
        QStringList items;
        const QVariantMap map = value.toMap();
        // A QVariantMap iterates by sorted key, so the entries come out in that order.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            items << python_repr(it.key()) + u": "_s + python_repr(it.value());
        return u'{' + items.join(u", "_s) + u'}';
    }
    }
    return {};
}

// Python's repr() of a value: a text in quotes, with its escapes.
QString python_repr(const QVariant &value)
{
    if (kind_of(value) != Kind::Text)
        return python_str(value);
    const QString text = value.toString();
    // Single quotes, unless the text holds a single quote and no double one. A text with both
    // kinds keeps single quotes outside and escapes those inside.
    const QChar quote = text.contains(u'\'') && !text.contains(u'"') ? u'"' : u'\'';
    QString quoted = quote;
    for (const QChar c : text) {
        if (c == u'\\' || c == quote)
            quoted += u'\\' + QString(c);
        else if (c == u'\n')
            quoted += u"\\n"_s;
        else if (c == u'\r')
            quoted += u"\\r"_s;
        else if (c == u'\t')
            quoted += u"\\t"_s;
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            quoted += u"\\x"_s + QString::number(c.unicode(), 16).rightJustified(2, u'0');
        else
            quoted += c;
    }
    return quoted + quote;
}

// Python's float(value), or nothing where it fails.
std::optional<double> float_or_none(const QVariant &value)
{
    switch (kind_of(value)) {
    case Kind::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case Kind::Integer:
    case Kind::Real:
        return value.toDouble();
    case Kind::Text: {
        bool ok = false;
        // Blanks around the number are allowed, other text is not: " 12 " reads as 12, "12 min" as
        // nothing.
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return number;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// An index into a list or a text, as Python counts it (negative from the end).
std::optional<qsizetype> index_into(const QString &key, qsizetype size)
{
    bool ok = false;
    const qsizetype index = key.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // With five items, -1 becomes 4, while -6 becomes -1 and is refused just as 5 is.
    const qsizetype position = index < 0 ? size + index : index;
    if (position < 0 || position >= size)
        return std::nullopt;
    return position;
}

// The value at a dotted path of the record ("title", "tags.0", "title.-1").
QVariant traverse(const QVariantMap &info, const QString &path)
{
    QStringList keys = path.split(u'.');
    // One empty key at each end is dropped, so ".title." reads like "title". An empty path is left
    // without keys and gives no value.
    if (!keys.isEmpty() && keys.first().isEmpty())
        keys.removeFirst();
    if (!keys.isEmpty() && keys.last().isEmpty())
        keys.removeLast();
    if (keys.isEmpty())
        return {};
    QVariant current = info;
    for (const QString &key : std::as_const(keys)) {
        switch (kind_of(current)) {
        case Kind::Map: {
            const QVariantMap map = current.toMap();
            const auto it = map.constFind(key);
            current = it == map.cend() ? QVariant() : it.value();
            break;
        }
        case Kind::List: {
            const QVariantList list = current.toList();
            const auto index = index_into(key, list.size());
            current = index ? list.at(*index) : QVariant();
            break;
        }
        case Kind::Text: {
            // Counted in code points, so a character that takes two QChars is one position and is
            // not split.
            const QList<uint> points = current.toString().toUcs4();
            const auto index = index_into(key, points.size());
            current = index ? QVariant(from_code_point(char32_t(points.at(*index)))) : QVariant();
            break;
        }
        // A number or a boolean has nothing inside it, so a path that goes on past one is missing.
        default:
            return {};
        }
        if (is_none(current))
            return {};
    }
    return current;
}

// Python's strftime in the C locale, for the directives a file name uses.
QString format_date(const QDateTime &when, bool aware, const QString &format)
{
    static const std::array<const char *, 7> days{"Monday", "Tuesday", "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};
    static const std::array<const char *, 12> months{"January", "February", "March",     "April",
                                                     "May",     "June",     "July",      "August",
                                                     "September", "October", "November", "December"};
    // The date must be valid, because the weekday and the month index the tables above.
    // strftime_or_none makes sure of that before it calls.
    const QDate date = when.date();
    const QTime time = when.time();
    const auto two = [](int number) { return QString::number(number).rightJustified(2, u'0'); };
    QString text;
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A lone % at the end of the format is copied as it stands.
        if (format[i] != u'%' || i + 1 >= format.size()) {
            text += format[i];
            continue;
        }
        const QChar directive = format[++i];
        const QString day = QString::fromLatin1(days[std::size_t(date.dayOfWeek() - 1)]);
        const QString month = QString::fromLatin1(months[std::size_t(date.month() - 1)]);
        switch (directive.unicode()) {
        case u'Y': text += QString::number(date.year()).rightJustified(4, u'0'); break;
        case u'y': text += two(date.year() % 100); break;
        case u'm': text += two(date.month()); break;
        case u'd': text += two(date.day()); break;
        case u'e': text += QString::number(date.day()).rightJustified(2, u' '); break;
        case u'j': text += QString::number(date.dayOfYear()).rightJustified(3, u'0'); break;
        case u'H': text += two(time.hour()); break;
        // Hours 0 and 12 both show as 12, and hour 13 shows as 01.
        case u'I': text += two(time.hour() % 12 == 0 ? 12 : time.hour() % 12); break;
        case u'M': text += two(time.minute()); break;
        case u'S': text += two(time.second()); break;
        case u'p': text += time.hour() < 12 ? u"AM"_s : u"PM"_s; break;
        case u'a': text += day.left(3); break;
        case u'A': text += day; break;
        case u'b': text += month.left(3); break;
        case u'B': text += month; break;
        case u'F': text += format_date(when, aware, u"%Y-%m-%d"_s); break;
        case u'T': text += format_date(when, aware, u"%H:%M:%S"_s); break;
        // Only a time that came from a number has a zone. For a YYYYMMDD text this and %Z add
        // nothing, as in Python for a time without one.
        case u'z': text += aware ? u"+0000"_s : QString(); break;
        case u'Z': text += aware ? u"UTC"_s : QString(); break;
        case u'%': text += u'%'; break;
        // An unknown directive stays in the text as it was written.
        default: text += u'%' + QString(directive); break;
        }
    }
    return text;
}

// yt-dlp's "field>format": a Unix time or a YYYYMMDD date in a strftime format.
QVariant strftime_or_none(const QVariant &value, QString format)
{
    QDateTime when;
    bool aware = false;
    switch (kind_of(value)) {
    case Kind::Bool:
    case Kind::Integer:
    case Kind::Real: {
        const double seconds = value.toDouble();
        // The bound keeps the product with 1000 below far inside qint64: 1e13 seconds are 1e16
        // milliseconds.
        if (!std::isfinite(seconds) || std::abs(seconds) > 1e13)
            return {};
        when = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds)) * 1000, Qt::UTC);
        aware = true;
        break;
    }
    case Kind::Text: {
        static const QRegularExpression ymd(u"^([0-9]{4})([0-9]{2})([0-9]{2})$"_s);
        const QRegularExpressionMatch match = ymd.match(value.toString());
        if (!match.hasMatch())
            return {};
        // Eight digits are not enough, they must form a real date: 20240131 passes, 20240231 fails
        // isValid and counts as missing.
        const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        if (!date.isValid())
            return {};
        when = QDateTime(date, QTime(0, 0), Qt::UTC);
        break;
    }
    default:
        return {};
    }
    // "%s", the Unix time, on every system.
    static const QRegularExpression unix_time(u"(?<!%)((?:%%)*)%s"_s);
    // Done before format_date, which does not know %s. The date 20240131 gives 1706659200. Pairs
    // of %% in front are matched and put back, so %%s stays a literal %s in the end. The pattern
    // has a single group, so Qt reads \1 followed by the digits of the time as group 1.
    format.replace(unix_time, u"\\1"_s + QString::number(when.toSecsSinceEpoch()));
    return format_date(when, aware, format);
}

// The parts of what stands between "%(" and ")".
const QString &field_pattern()
{
    static const QString inner = uR"((?:\w+|-?\d+))"_s;
    static const QString field = uR"(\w*(?:\.)"_s + inner + uR"()*)"_s;
    static const QString number = uR"(\d+(?:\.\d+)?)"_s;
    static const QString math_field = u"(?:"_s + field + u"|-?"_s + number + u')';
    // For "upload_date>%Y-%m-%d,title|none" the field is upload_date, the format %Y-%m-%d, the
    // alternate ",title" and the default none. The format, replacement and default are lazy and
    // stretch only until the rest can match up to the end. The group remaining holds everything
    // from the alternate on, which fill matches again as a key of its own.
    static const QString pattern = u"^(?<negate>-)?(?<fields>"_s + field + u")(?<maths>(?:[-+]"_s + math_field
                                   + uR"()*)(?:>(?<strf>.+?))?(?<remaining>(?<alternate>(?<!\\),[^|&)]+)?)"_s
                                   + uR"((?:&(?<replacement>.*?))?(?:\|(?<default>.*?))?)$)"_s;
    return pattern;
}

const QRegularExpression &field_expression()
{
    // With Unicode properties \w also takes letters beyond ASCII in a field name.
    static const QRegularExpression expression(field_pattern(), QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// yt-dlp's value of one field: the path, its sign, its sums, its date format.
QVariant field_value(const QRegularExpressionMatch &match, const QVariantMap &info)
{
    QVariant value = traverse(info, match.captured(u"fields"));
    if (match.hasCaptured(u"negate")) {
        const auto number = float_or_none(value);
        // The result is a double, so a whole number gains a fraction under the type s: the negated
        // duration 213 shows as -213.0, but as -213 under d.
        value = number ? QVariant(-*number) : QVariant();
    }
    QString maths = match.captured(u"maths");
    if (!maths.isEmpty()) {
        static const QRegularExpression operand(u"^(?:\\w*(?:\\.(?:\\w+|-?\\d+))*|-?\\d+(?:\\.\\d+)?)"_s,
                                                QRegularExpression::UseUnicodePropertiesOption);
        std::optional<double> total = float_or_none(value);
        // Each round takes one sign and one operand, from left to right: duration-13+1.5 with a
        // duration of 213 goes to 200 and then to 201.5.
        while (!maths.isEmpty()) {
            const QChar sign = maths.front();
            maths.remove(0, 1);
            QString item = operand.match(maths).captured();
            maths.remove(0, item.size());
            double multiplier = sign == u'-' ? -1.0 : 1.0;
            if (item.startsWith(u'-')) {
                item.remove(0, 1);
                multiplier = -multiplier;
            }
            // The operand is tried as a number first, so only one that does not read as a number
            // is looked up in the record.
            std::optional<double> offset = float_or_none(item);
            if (!offset)
                offset = float_or_none(traverse(info, item));
            // One missing operand makes the whole value missing, which sends fill on to the
            // alternate or the default.
            if (!total || !offset)
                return {};
            *total += multiplier * *offset;
        }
        value = *total;
    }
    // A bare comma would start the alternate, so a format writes its own commas as "\,". The
    // backslash goes here: "%d\,%Y" is used as "%d,%Y".
    if (match.hasCaptured(u"strf"))
        value = strftime_or_none(value, match.captured(u"strf").replace(u"\\,"_s, u","_s));
    // An empty text counts as missing.
    if (kind_of(value) == Kind::Text && value.toString().isEmpty())
        return {};
    return value;
}

// What follows the field: "05d", ".3s", "-20s", "s".
struct Conversion
{
    QString flags;
    int width = 0;
    // -1 means no precision was given. 0 cannot stand for that, since ".0s" is valid and cuts the
    // text to nothing.
    int precision = -1;
    QChar type;
};

QString pad(const QString &text, const Conversion &conversion)
{
    // Precision and width count code points: ".3s" makes "Exa" of "Example video", and "-15s" puts
    // four blanks after an id of 11 characters.
    QList<uint> points = text.toUcs4();
    if (conversion.precision >= 0 && points.size() > conversion.precision)
        points.resize(conversion.precision);
    QString shown = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size());
    const qsizetype missing = conversion.width - points.size();
    if (missing <= 0)
        return shown;
    const QString blanks(missing, u' ');
    return conversion.flags.contains(u'-') ? shown + blanks : blanks + shown;
}

// Python's "%" on a number, which for these conversions is C's.
QString format_number(double number, const Conversion &conversion)
{
    const char type = char(conversion.type.toLatin1());
    const bool integral = QStringView(u"diuoxX").contains(conversion.type);
    // Infinity and NaN have no integer value to cast to, so their text is padded instead.
    if (integral && !std::isfinite(number))
        return pad(python_float(number), conversion);
    std::string spec(1, '%');
    spec += conversion.flags.toStdString();
    if (conversion.width > 0)
        spec += std::to_string(conversion.width);
    if (conversion.precision >= 0) {
        spec += '.';
        spec += std::to_string(conversion.precision);
    }
    // The 400 extra bytes hold the longest plain %f: 309 digits of the largest double, a sign, the
    // point and six default decimals. Width and precision come on top, and fill caps both at 1000.
    std::vector<char> buffer(std::size_t(conversion.width + std::max(conversion.precision, 0)) + 400);
    if (integral) {
        // The value is passed as a long long, so the spec needs the matching length: 213 with flag
        // 0, width 5 and type d is written by "%05lld" as 00213.
        spec += "ll";
        // As d, a negative number keeps its minus sign under u too.
        spec += (type == 'u' || type == 'i') ? 'd' : type;
        // Just below 2^63, about 9.22e18, because casting a double beyond the range of long long
        // is undefined.
        const double limit = 9.2e18;
        const long long whole = (long long)(std::clamp(std::trunc(number), -limit, limit));
        std::snprintf(buffer.data(), buffer.size(), spec.c_str(), whole);
    } else {
        spec += type;
        std::snprintf(buffer.data(), buffer.size(), spec.c_str(), number);
    }
    return QString::fromLatin1(buffer.data());
}

QString escape_html(const QString &text)
{
    QString escaped;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': escaped += u"&amp;"_s; break;
        case u'<': escaped += u"&lt;"_s; break;
        case u'>': escaped += u"&gt;"_s; break;
        case u'"': escaped += u"&quot;"_s; break;
        case u'\'': escaped += u"&#39;"_s; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

// A value that is missing or no number counts as 0 and so has 1 digit; 120 has 3.
int number_of_digits(const QVariant &value)
{
    const auto number = float_or_none(value);
    return int(QString::number((long long)(number ? std::trunc(*number) : 0.0)).size());
}

// yt-dlp's "H-MM-SS" of a duration, as it writes it into names.
QString duration_string(double seconds)
{
    const long long whole = (long long)std::floor(seconds);
    // 213 seconds give 3-33, 3725 give 1-02-05 and 45 give 45: the leading unit is not padded, the
    // ones after it take two digits.
    const long long hours = whole / 3600;
    const long long minutes = (whole / 60) % 60;
    const long long rest = whole % 60;
    const auto two = [](long long n) { return QString::number(n).rightJustified(2, u'0'); };
    if (hours)
        return QString::number(hours) + u'-' + two(minutes) + u'-' + two(rest);
    if (minutes)
        return QString::number(minutes) + u'-' + two(rest);
    return QString::number(rest);
}

// The fields yt-dlp works out itself before it fills a template.
QVariantMap with_derived_fields(QVariantMap info)
{
    if (is_none(info.value(u"epoch"_s)))
        info.insert(u"epoch"_s, QDateTime::currentSecsSinceEpoch());
    const QVariant duration = info.value(u"duration"_s);
    const Kind duration_kind = kind_of(duration);
    // The field is rebuilt from the duration or removed, so a duration_string that the record
    // brings along is not used.
    if (duration_kind == Kind::Integer || duration_kind == Kind::Real)
        info.insert(u"duration_string"_s, duration_string(duration.toDouble()));
    else
        info.remove(u"duration_string"_s);
    info.insert(u"autonumber"_s, 1);
    // A resolution already in the record is kept. Otherwise a width of 1920 and a height of 1080
    // give 1920x1080, the height alone 1080p, the width alone 1920x?, and with neither the field
    // stays missing.
    if (is_none(info.value(u"resolution"_s))) {
        const QVariant width = info.value(u"width"_s);
        const QVariant height = info.value(u"height"_s);
        // Zero counts as unknown, just like a missing value.
        const auto truthy = [](const QVariant &v) { return !is_none(v) && float_or_none(v).value_or(1.0) != 0.0; };
        QVariant resolution;
        if (info.value(u"vcodec"_s).toString() == u"none" && info.value(u"acodec"_s).toString() != u"none")
            resolution = u"audio only"_s;
        else if (truthy(width) && truthy(height))
            resolution = QString(QString::number((long long)width.toDouble()) + u'x' + QString::number((long long)height.toDouble()));
        else if (truthy(height))
            resolution = QString(python_str(height) + u'p');
        else if (truthy(width))
            resolution = QString(QString::number((long long)width.toDouble()) + u"x?"_s);
        if (!is_none(resolution))
            info.insert(u"resolution"_s, resolution);
    }
    return info;
}

// An h, l or L before the type is skipped as a C length modifier, yet l and h are types as well.
// In "%(tags)l." the l is the type, because no type letter follows it, while "%(tags)ls" is read
// as type s.
const QRegularExpression &placeholder_expression()
{
    // "%(key)" and what yt-dlp reads after it, anchored where the scan stands.
    static const QRegularExpression expression(
        uR"(%\((?<key>[^)]*)\)(?<flags>[#0\-+ ]+)?(?<width>\d+)?(?:\.(?<precision>\d+))?[hlL]?(?<type>[diouxXeEfFgGcrsljhqBUDS]))"_s);
    return expression;
}

// One "%(key)…" filled in.
QString fill(const QRegularExpressionMatch &placeholder, const QVariantMap &info)
{
    const QString key = placeholder.captured(u"key");
    // A key the expression cannot read skips the loop, leaves the value missing and ends as NA.
    QRegularExpressionMatch field = field_expression().match(key);
    QVariant value;
    std::optional<QString> replacement;
    QString fallback = u"NA"_s;
    while (field.hasMatch()) {
        if (field.hasCaptured(u"default"))
            fallback = field.captured(u"default");
        value = field_value(field, info);
        replacement = field.hasCaptured(u"replacement") ? std::optional(field.captured(u"replacement")) : std::nullopt;
        // With title missing, "title,id|none" is matched again as "id|none", so the default and
        // the replacement travel along. The key loses at least its comma each round, which ends
        // the loop.
        if (is_none(value) && field.hasCaptured(u"alternate"))
            field = field_expression().match(field.captured(u"remaining").mid(1));
        else
            break;
    }

    Conversion conversion;
    conversion.flags = placeholder.captured(u"flags");
    // The cap bounds the blanks and the number buffer a template can ask for. Digits too many for
    // an int read as 0, which means no width.
    conversion.width = std::min(placeholder.captured(u"width").toInt(), 1000);
    conversion.precision = placeholder.hasCaptured(u"precision") ? std::min(placeholder.captured(u"precision").toInt(), 1000) : -1;
    conversion.type = placeholder.captured(u"type").front();

    // A number in a playlist is written with as many digits as the largest one.
    const bool plain_s = placeholder.capturedLength() == key.size() + 4 && conversion.type == u's';
    // plain_s holds only for a bare "%(key)s", whose length is the key plus four characters. Index
    // 7 in a playlist whose last index is 120 then becomes 007, and autonumber 1 becomes 00001. A
    // flag, width or precision in the template turns this off.
    if (plain_s && !is_none(value)) {
        int digits = 0;
        if (key == u"playlist_index")
            digits = number_of_digits(info.value(u"__last_playlist_index"_s));
        else if (key == u"playlist_autonumber")
            digits = number_of_digits(info.value(u"n_entries"_s));
        else if (key == u"autonumber")
            digits = 5;
        if (digits > 0) {
            conversion.flags = u"0"_s;
            conversion.width = digits;
            conversion.type = u'd';
        }
    }

    // Comes after the digits above, which depend on whether the record itself has a value. A
    // missing value takes the default even if there is a replacement; the replacement stands in
    // only for a value that exists.
    value = is_none(value) ? QVariant(fallback) : replacement ? QVariant(*replacement) : value;

    const QChar type = conversion.type;
    QString text;
    bool as_text = true;
    if (type == u'l') {
        QStringList items;
        if (kind_of(value) == Kind::List) {
            for (const QVariant &item : value.toList())
                items << python_str(item);
        } else {
            items << python_str(value);
        }
        // The line breaks do not reach the name: sanitize below turns each into a blank, so a and
        // b joined with # read "a b".
        text = items.join(conversion.flags.contains(u'#') ? u"\n"_s : u", "_s);
    } else if (type == u'h') {
        text = escape_html(python_str(value));
    } else if (type == u'U') {
        const bool compatible = conversion.flags.contains(u'+');
        const bool decomposed = conversion.flags.contains(u'#');
        text = python_str(value).normalized(compatible ? (decomposed ? QString::NormalizationForm_KD : QString::NormalizationForm_KC)
                                                       : (decomposed ? QString::NormalizationForm_D : QString::NormalizationForm_C));
    } else if (type == u'S') {
        text = FileNameTemplate::sanitize(python_str(value));
    } else if (type == u'r') {
        text = python_repr(value);
    } else if (type == u'c') {
        const QString whole = python_str(value);
        // Only the first character is kept, so 213 shows as 2. An empty text, 0 and False are
        // shown whole instead, which also avoids reading a character from an empty text.
        const bool truthy = kind_of(value) == Kind::Text ? !whole.isEmpty() : float_or_none(value).value_or(1.0) != 0.0;
        text = truthy ? QString::fromUcs4(reinterpret_cast<const char32_t *>(whole.toUcs4().constData()), 1) : whole;
    } else if (type == u's' || QStringView(u"jqBD").contains(type)) {
        text = python_str(value);
    } else {
        const auto number = float_or_none(value);
        if (number) {
            // format_number has already applied flags, width and precision, so a number skips
            // sanitize and pad.
            as_text = false;
            text = format_number(*number, conversion);
        } else {
            // A number field without a number: its default, as a plain text.
            text = python_str(QVariant(fallback));
            // Without the reset a precision meant for the number would cut the default: under
            // ".1f" NA would shrink to N.
            conversion = Conversion{};
        }
    }
    if (!as_text)
        return text;
    // Cleaned before it is cut and padded, so precision and width count the characters that end up
    // in the name.
    return pad(FileNameTemplate::sanitize(text), conversion);
}

} // namespace

QString FileNameTemplate::sanitize(const QString &value)
{
    if (value.isEmpty())
        return {};
    // Times are handled before the single characters, so 12:30:05 becomes 12_30_05 while a colon
    // elsewhere gets its look-alike below.
    static const QRegularExpression time(u"[0-9]+(?::[0-9]+)+"_s);
    QString text = value;
    qsizetype from = 0;
    for (QRegularExpressionMatch match = time.match(text); match.hasMatch(); match = time.match(text, from)) {
        const QString digits = match.captured().replace(u':', u'_');
        text.replace(match.capturedStart(), match.capturedLength(), digits);
        // The replacement is as long as the match, so the end of the match still holds in the
        // changed text.
        from = match.capturedEnd();
    }
    // A line break stands for a blank that is dropped at the ends (marked
    // with a NUL until then); the characters Windows forbids become their
    // look-alikes.
    const QChar mark(u'\0');
    QString safe;
    safe.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\n') {
            safe += mark;
            safe += u' ';
        } else if (c == U'/') {
            safe += QChar(u'\u29F8');
        } else if (c == U'\\') {
            safe += QChar(u'\u29F9');
        } else if (c == U'"' || c == U'*' || c == U':' || c == U'<' || c == U'>' || c == U'?' || c == U'|') {
            // The full-width forms lie 0xFEE0 above ASCII: the colon 0x3A becomes 0xFF1A.
            safe += QChar(char16_t(c + 0xFEE0));
        } else if (c < 0x20 || c == 0x7F) {
            // This also drops a NUL in the text itself, so a NUL in safe can only be the mark of a
            // line break.
            continue;
        } else {
            safe += from_code_point(c);
        }
    }
    // A run of line breaks shrinks to one marked blank, so three in a row leave a single blank.
    static const QRegularExpression repeated(u"(\\x{0}.)(?:(?=\\1)..)+"_s);
    safe.replace(repeated, u"\\1"_s);
    // At either end the marked blanks go together with the blanks, _ and - next to them: "title -"
    // and a line break leave "title". Without a line break there, "title -" stays as it is.
    static const QRegularExpression ends(u"^\\x{0}.(?:\\x{0}.|[ _-])*|(?:\\x{0}.|[ _-])*\\x{0}.$"_s);
    safe.replace(ends, QString());
    safe.remove(mark);
    // A text that loses all its characters becomes _, while an empty input has already returned
    // empty above.
    return safe.isEmpty() ? u"_"_s : safe;
}

// Judges the shape of the placeholders, not their field names: an unknown name passes and preview
// shows NA for it. A single % that starts no placeholder, as in "100%", is refused.
bool FileNameTemplate::understood(const QString &name_template)
{
    if (name_template.contains(u'$'))
        return false;
    const QRegularExpression &placeholder = placeholder_expression();
    for (qsizetype i = 0; i < name_template.size();) {
        if (name_template[i] != u'%') {
            ++i;
            continue;
        }
        if (i + 1 < name_template.size() && name_template[i + 1] == u'%') {
            i += 2;
            continue;
        }
        // Anchored, the match must begin at this very %. Otherwise a later placeholder could match
        // and hide a broken one here.
        const QRegularExpressionMatch match =
            placeholder.match(name_template, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        // o, x and X stop yt-dlp on a number it reads as a float.
        if (!match.hasMatch() || QStringView(u"oxX").contains(match.captured(u"type").front()))
            return false;
        i = match.capturedEnd();
    }
    return true;
}

QString FileNameTemplate::preview(const QString &name_template, const QVariantMap &info)
{
    // The derived fields go into a copy, made once, so all placeholders of the name see the same
    // epoch.
    const QVariantMap record = with_derived_fields(info);
    const QRegularExpression &placeholder = placeholder_expression();
    QString name;
    for (qsizetype i = 0; i < name_template.size();) {
        if (name_template[i] != u'%') {
            name += name_template[i++];
            continue;
        }
        if (i + 1 < name_template.size() && name_template[i + 1] == u'%') {
            name += u'%';
            i += 2;
            continue;
        }
        const QRegularExpressionMatch match =
            placeholder.match(name_template, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        // Unlike understood, the preview goes on after a % it cannot read: it copies the sign and
        // takes what follows as plain text.
        if (!match.hasMatch()) {
            name += u'%';
            ++i;
            continue;
        }
        name += fill(match, record);
        i = match.capturedEnd();
    }
    return name;
}

// A fixed record for previews: "%(title)s.%(ext)s" gives "Example video.mp4", and the duration 213
// lets preview derive 3-33. It has no playlist fields, so those show as NA unless the template
// gives a default.
QVariantMap FileNameTemplate::sample_info()
{
    return {
        {u"id"_s, u"dQw4w9WgXcQ"_s},
        {u"title"_s, u"Example video"_s},
        {u"ext"_s, u"mp4"_s},
        {u"uploader"_s, u"Example Channel"_s},
        {u"channel"_s, u"Example Channel"_s},
        {u"uploader_id"_s, u"@example"_s},
        {u"upload_date"_s, u"20240131"_s},
        {u"duration"_s, 213},
        {u"width"_s, 1920},
        {u"height"_s, 1080},
        {u"resolution"_s, u"1920x1080"_s},
        {u"fps"_s, 30},
        {u"view_count"_s, 1500000},
        {u"extractor"_s, u"youtube"_s},
        {u"webpage_url"_s, u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_s},
    };
}

} // namespace orvex
