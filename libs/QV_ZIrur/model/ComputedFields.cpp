// Values of the fields computed where they are placed (see ComputedFields.h).
#include "model/ComputedFields.h"

#include "model/FieldInstruction.h"
#include "model/ZDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace qv::zirur {

namespace {

// The languages letters are written in most; others fall back to their
// primary language, then to the system's locale.
struct TLanguageId {
    int id;
    const char *name;
};
constexpr TLanguageId cLanguages[] = {
    {1031, "de_DE"}, {2055, "de_CH"}, {3079, "de_AT"}, {4103, "de_LU"}, {1033, "en_US"},
    {2057, "en_GB"}, {3081, "en_AU"}, {4105, "en_CA"}, {1036, "fr_FR"}, {4108, "fr_CH"},
    {2060, "fr_BE"}, {1040, "it_IT"}, {2064, "it_CH"}, {1034, "es_ES"}, {3082, "es_ES"},
    {1043, "nl_NL"}, {2067, "nl_BE"}, {1045, "pl_PL"}, {1029, "cs_CZ"}, {1053, "sv_SE"},
    {1030, "da_DK"}, {1044, "nb_NO"}, {1035, "fi_FI"}, {2070, "pt_PT"}, {1046, "pt_BR"},
    {1049, "ru_RU"}, {1055, "tr_TR"}, {1038, "hu_HU"}, {1032, "el_GR"}, {1050, "hr_HR"},
    {1051, "sk_SK"}, {1060, "sl_SI"}, {1048, "ro_RO"}, {1058, "uk_UA"}, {1041, "ja_JP"},
    {2052, "zh_CN"}, {1028, "zh_TW"}, {1042, "ko_KR"}};

struct TComputedRun {
    int start = 0, end = 0;
    QString code;
    int language = 0;
    QTextCharFormat format;
};

// The computed fields in document order: runs of fragments with the same code.
std::vector<TComputedRun> computedRuns(const QTextDocument &document) {
    std::vector<TComputedRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        bool open = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString code = format.stringProperty(FieldCodeProperty);
            if (code.isEmpty()) {
                open = false;
                continue;
            }
            if (open && runs.back().code == code && runs.back().end == fragment.position()) {
                runs.back().end = fragment.position() + fragment.length();
                continue;
            }
            runs.push_back({fragment.position(), fragment.position() + fragment.length(), code,
                            format.intProperty(FieldLanguageProperty), format});
            open = true;
        }
    }
    return runs;
}

// The number format a \* switch of the field names (roman, ROMAN,
// alphabetic, ALPHABETIC, Arabic); `fallback` when none does. A field may
// have several (\* ROMAN \* MERGEFORMAT), so every one is looked at.
TPageNumberFormat switchedFormat(const QString &code, TPageNumberFormat fallback) {
    const QList<TFieldWord> words = splitInstruction(code);
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        if (!words[i].isSwitch || words[i].text != QLatin1String("*") || words[i + 1].isSwitch)
            continue;
        const QString &name = words[i + 1].text;
        if (name == QLatin1String("roman"))
            return TPageNumberFormat::LowerRoman;
        if (name == QLatin1String("ROMAN"))
            return TPageNumberFormat::UpperRoman;
        if (name == QLatin1String("alphabetic"))
            return TPageNumberFormat::LowerLetter;
        if (name == QLatin1String("ALPHABETIC"))
            return TPageNumberFormat::UpperLetter;
        if (name.compare(QLatin1String("arabic"), Qt::CaseInsensitive) == 0)
            return TPageNumberFormat::Decimal;
    }
    return fallback;
}

QString romanText(int number) {
    static const std::pair<int, const char *> cDigits[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    QString out;
    for (const auto &[value, digits] : cDigits)
        for (; number >= value; number -= value)
            out += QLatin1String(digits);
    return out;
}

QString dateText(const TFieldCode &code, const QLocale &locale, const QDateTime &when, bool time) {
    const QString picture = code.switches.value(QStringLiteral("@"));
    if (!picture.isEmpty())
        return locale.toString(when, qtDateFormat(picture));
    return time ? locale.toString(when.time(), QLocale::ShortFormat)
                : locale.toString(when.date(), QLocale::ShortFormat);
}

} // namespace

QString pageNumberText(int number, TPageNumberFormat format) {
    if (number < 1 || format == TPageNumberFormat::Decimal)
        return QString::number(number);
    switch (format) {
    case TPageNumberFormat::UpperRoman:
        return romanText(number).toUpper();
    case TPageNumberFormat::LowerRoman:
        return romanText(number);
    default: {
        const bool upper = format == TPageNumberFormat::UpperLetter;
        const QChar letter(char16_t((upper ? u'A' : u'a') + (number - 1) % 26));
        return QString((number - 1) / 26 + 1, letter);
    }
    }
}

QLocale localeOfLanguage(int languageId) {
    for (const TLanguageId &known : cLanguages)
        if (known.id == languageId)
            return QLocale(QLatin1String(known.name));
    // The primary language is the id's low ten bits.
    for (const TLanguageId &known : cLanguages)
        if ((known.id & 0x3FF) == (languageId & 0x3FF) && languageId > 0)
            return QLocale(QLatin1String(known.name));
    return QLocale::system();
}

QString qtDateFormat(const QString &picture) {
    QString format = picture;
    // Word's noon marks; the rest (d, M, y, H, h, m, s, quoted text) is spelt alike.
    format.replace(QLatin1String("AM/PM"), QLatin1String("AP"), Qt::CaseSensitive);
    format.replace(QLatin1String("am/pm"), QLatin1String("ap"), Qt::CaseSensitive);
    return format;
}

QString computedFieldText(const QString &code, int languageId, const TFieldPlace &place,
                          const QString &stored) {
    const TFieldCode parsed = parseFieldCode(code);
    const QString &type = parsed.type;
    if (type == QLatin1String("PAGE"))
        return pageNumberText(place.page, switchedFormat(code, place.pageFormat));
    if (type == QLatin1String("NUMPAGES"))
        return pageNumberText(place.pages, switchedFormat(code, TPageNumberFormat::Decimal));
    if (type == QLatin1String("SECTIONPAGES"))
        return pageNumberText(place.sectionPages, switchedFormat(code, TPageNumberFormat::Decimal));
    const bool time = type == QLatin1String("TIME");
    if (time || type == QLatin1String("DATE") || type == QLatin1String("PRINTDATE"))
        return dateText(parsed, localeOfLanguage(languageId),
                        place.now.isValid() ? place.now : QDateTime::currentDateTime(), time);
    const bool created = type == QLatin1String("CREATEDATE");
    if (created || type == QLatin1String("SAVEDATE")) {
        const QDateTime &when = created ? place.created : place.saved;
        return when.isValid() ? dateText(parsed, localeOfLanguage(languageId), when, false)
                              : stored;
    }
    return stored;
}

bool hasComputedFields(const QTextDocument &document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().hasProperty(FieldCodeProperty))
                return true;
    return false;
}

bool fillComputedFields(QTextDocument &document,
                        const std::function<TFieldPlace(int position)> &placeOf) {
    const std::vector<TComputedRun> runs = computedRuns(document);
    // Every place is asked before any text changes, while the layout they
    // may come from still holds.
    std::vector<TFieldPlace> places;
    places.reserve(runs.size());
    for (const TComputedRun &run : runs)
        places.push_back(placeOf(run.start));
    bool changed = false;
    QTextCursor cursor(&document);
    // From the end, so the positions of the runs before stay valid.
    for (std::size_t i = runs.size(); i-- > 0;) {
        const TComputedRun *run = &runs[i];
        cursor.setPosition(run->start);
        cursor.setPosition(run->end, QTextCursor::KeepAnchor);
        const QString stored = cursor.selectedText();
        const QString value = computedFieldText(run->code, run->language, places[i], stored);
        if (value == stored || value.isEmpty())
            continue;
        cursor.insertText(value, run->format);
        changed = true;
    }
    return changed;
}

} // namespace qv::zirur
