// Field instructions (RTF's \fldinst, the native format's field-code): split
// into words and switches, and told apart into the fields the document keeps
// (merge fields, hyperlinks, fields computed where they are placed) and all
// others, whose result is shown as plain text. Pure functions of the
// instruction's text: the RTF reader tells fields apart with them, and the
// computed fields read their codes with them whichever format brought those.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace qv::zirur {

// One word of an instruction: quoted strings are one word; a switch ("\*",
// "\l") is a word of its own, `text` without its backslash.
struct TFieldWord {
    QString text;
    bool isSwitch = false;
};

QList<TFieldWord> splitInstruction(const QString &instruction);

// The field's type (upper case), its first argument and the arguments of its
// switches (switch names in lower case; a switch that takes none maps to "").
struct TFieldCode {
    QString type;
    QString argument;
    QHash<QString, QString> switches;
};

TFieldCode parseFieldCode(const QString &instruction);

// Computed: a field whose value depends on where it is placed or when it is
// printed (PAGE, NUMPAGES, SECTIONPAGES, DATE, TIME, CREATEDATE, SAVEDATE).
enum class TFieldKind { Other, Merge, Link, Computed };

// What an instruction makes of its field: a merge field names its key, a
// hyperlink its target (a bookmark after '#'); a computed field its kind only.
struct TFieldTarget {
    TFieldKind kind = TFieldKind::Other;
    QString key;
    QString href;
};

TFieldTarget recognizeField(const QString &instruction);

} // namespace qv::zirur
