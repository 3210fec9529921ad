// Fields whose value depends on where they are placed or when they are
// printed: PAGE, NUMPAGES, SECTIONPAGES (in the section's number format or
// their own \* switch), DATE, TIME, PRINTDATE, and CREATEDATE and SAVEDATE
// from the document's dates. Their text in the document is the result stored
// with them (FieldCodeProperty marks it); the PDF writer puts the value of
// each page in its place. A CREATEDATE or SAVEDATE of a document without
// that date keeps its stored result.
#pragma once

#include "model/ZDocument.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>

class QTextDocument;

namespace qv::zirur {

// Where a field stands: the page's number (as its section counts), the
// document's pages, the pages of its section, the time the document is
// written, the section's number format and the document's own dates.
struct TFieldPlace {
    int page = 1;
    int pages = 1;
    int sectionPages = 1;
    QDateTime now;
    TPageNumberFormat pageFormat = TPageNumberFormat::Decimal;
    QDateTime created, saved;
};

// A page number as the format writes it: 4, IV, iv, D, d; letters past z
// double (27 is aa), as word processors count. Numbers below 1 stay digits.
QString pageNumberText(int number, TPageNumberFormat format);

// The locale of a Windows language id (1031 German, 2057 British English);
// the system's for 0 and ids it does not know.
QLocale localeOfLanguage(int languageId);

// A date-time picture of the \@ switch ("d. MMMM yyyy", "HH:mm", "h:mm AM/PM")
// as a QLocale format.
QString qtDateFormat(const QString &picture);

// What the field of instruction `code` shows at `place`; `stored` for the
// fields not computed here.
QString computedFieldText(const QString &code, int languageId, const TFieldPlace &place,
                          const QString &stored);

bool hasComputedFields(const QTextDocument &document);

// Puts the value of every computed field of the document in its place, at
// the place `placeOf` gives for its position. Returns whether any text changed.
bool fillComputedFields(QTextDocument &document,
                        const std::function<TFieldPlace(int position)> &placeOf);

} // namespace qv::zirur
