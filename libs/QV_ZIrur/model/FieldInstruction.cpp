// Splitting and recognizing field instructions (see FieldInstruction.h).
#include "model/FieldInstruction.h"

#include <utility>

namespace qv::zirur {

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

// Reads a word from `i` up to the first character `stop` accepts, leaving
// out each backslash before a character `escaped` accepts. It is appended
// in runs between those backslashes, not character by character.
template <typename Stop, typename Escaped>
QString readWord(QStringView text, qsizetype &i, Stop stop, Escaped escaped) {
    QString word;
    qsizetype run = i;
    while (i < text.size() && !stop(text[i])) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size() && escaped(text[i + 1])) {
            word += text.mid(run, i - run);
            run = ++i; // the escaped character starts the next run
        }
        ++i;
    }
    const QStringView rest = text.sliced(run, i - run);
    if (word.isEmpty()) // most words have nothing escaped: made in one go
        return rest.toString();
    word += rest;
    return word;
}

} // namespace

QList<TFieldWord> splitInstruction(const QString &instruction) {
    const QStringView text(instruction);
    const auto isQuote = [](QChar c) {
        return c == QLatin1Char('"');
    };
    const auto endsWord = [](QChar c) {
        return c.isSpace() || c == QLatin1Char('"');
    };
    QList<TFieldWord> words;
    words.reserve(4); // a field's type, its argument and a switch or two
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        TFieldWord word;
        if (c == QLatin1Char('"')) {
            ++i;
            word.text = readWord(text, i, isQuote, [](QChar next) {
                return next == QLatin1Char('"') || next == QLatin1Char('\\');
            });
            ++i; // the closing quote
        } else if (c == QLatin1Char('\\')) {
            word.isSwitch = true;
            ++i;
            word.text = readWord(text, i, endsWord, [](QChar) { return false; });
        } else {
            word.text =
                readWord(text, i, endsWord, [](QChar next) { return next == QLatin1Char('\\'); });
        }
        words.append(std::move(word));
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

} // namespace qv::zirur
