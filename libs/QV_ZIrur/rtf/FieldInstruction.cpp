// Splitting and recognizing field instructions (see FieldInstruction.h).
#include "rtf/FieldInstruction.h"

namespace qv::zirur::rtf {

namespace {

bool switchTakesArgument(const QString &name) {
    return name.size() == 1 && QStringLiteral("*@#bflot").contains(name[0].toLower());
}

bool isComputedField(const QString &type) {
    static const QStringList computed{QStringLiteral("PAGE"),         QStringLiteral("NUMPAGES"),
                                      QStringLiteral("SECTIONPAGES"), QStringLiteral("DATE"),
                                      QStringLiteral("TIME"),         QStringLiteral("CREATEDATE"),
                                      QStringLiteral("SAVEDATE"),     QStringLiteral("PRINTDATE")};
    return computed.contains(type);
}

} // namespace

QList<TFieldWord> splitInstruction(const QString &instruction) {
    QList<TFieldWord> words;
    const qsizetype size = instruction.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = instruction[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // Grown as it is read: reserving the rest of the text per word made
        // an instruction of many words cost its length squared in memory.
        TFieldWord word;
        if (c == QLatin1Char('"')) {
            ++i;
            while (i < size && instruction[i] != QLatin1Char('"')) {
                if (instruction[i] == QLatin1Char('\\') && i + 1 < size &&
                    (instruction[i + 1] == QLatin1Char('"') ||
                     instruction[i + 1] == QLatin1Char('\\')))
                    ++i;
                word.text += instruction[i];
                ++i;
            }
            ++i; // the closing quote
        } else if (c == QLatin1Char('\\')) {
            word.isSwitch = true;
            ++i;
            while (i < size && !instruction[i].isSpace() && instruction[i] != QLatin1Char('"'))
                word.text += instruction[i++];
        } else {
            while (i < size && !instruction[i].isSpace() && instruction[i] != QLatin1Char('"')) {
                if (instruction[i] == QLatin1Char('\\') && i + 1 < size &&
                    instruction[i + 1] == QLatin1Char('\\'))
                    ++i;
                word.text += instruction[i++];
            }
        }
        words.append(word);
    }
    return words;
}

TFieldCode parseFieldCode(const QString &instruction) {
    TFieldCode code;
    const QList<TFieldWord> words = splitInstruction(instruction);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const TFieldWord &word = words[i];
        if (i == 0 && !word.isSwitch) {
            code.type = word.text.toUpper();
            continue;
        }
        if (word.isSwitch) {
            QString argument;
            if (switchTakesArgument(word.text) && i + 1 < words.size() && !words[i + 1].isSwitch)
                argument = words[++i].text;
            code.switches.insert(word.text.toLower(), argument);
            continue;
        }
        if (code.argument.isEmpty())
            code.argument = word.text;
    }
    return code;
}

TFieldTarget recognizeField(const QString &instruction) {
    const TFieldCode code = parseFieldCode(instruction);
    TFieldTarget target;
    if (code.type == QLatin1String("MERGEFIELD") && !code.argument.isEmpty()) {
        target.kind = TFieldKind::Merge;
        target.key = code.argument;
    } else if (code.type == QLatin1String("HYPERLINK") &&
               (!code.argument.isEmpty() || code.switches.contains(QStringLiteral("l")))) {
        target.kind = TFieldKind::Link;
        target.href = code.argument;
        const QString bookmark = code.switches.value(QStringLiteral("l"));
        if (!bookmark.isEmpty())
            target.href += QLatin1Char('#') + bookmark;
    } else if (isComputedField(code.type)) {
        target.kind = TFieldKind::Computed;
    }
    return target;
}

} // namespace qv::zirur::rtf
