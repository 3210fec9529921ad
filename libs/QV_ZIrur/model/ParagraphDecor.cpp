// Tab leaders and paragraph borders as block format properties (see ParagraphDecor.h).
#include "model/ParagraphDecor.h"

namespace qv::zirur {

namespace {

int borderProperty(int side, int field) {
    return ParaBorderProperty + side * 4 + field;
}

} // namespace

QList<TTabLeader> tabLeaders(const QTextBlockFormat &format) {
    const qsizetype count = format.tabPositions().size();
    QList<TTabLeader> leaders(count, TTabLeader::None);
    const QString codes = format.stringProperty(TabLeadersProperty);
    for (qsizetype i = 0; i < std::min(count, codes.size()); ++i) {
        const int code = codes[i].unicode() - u'0';
        if (code > 0 && code < cTabLeaderCount)
            leaders[i] = static_cast<TTabLeader>(code);
    }
    return leaders;
}

void setTabLeaders(QTextBlockFormat &format, const QList<TTabLeader> &leaders) {
    QString codes;
    bool any = false;
    for (const TTabLeader leader : leaders) {
        codes += QChar(u'0' + char16_t(leader));
        any = any || leader != TTabLeader::None;
    }
    if (any)
        format.setProperty(TabLeadersProperty, codes);
    else
        format.clearProperty(TabLeadersProperty);
}

TParaBorders paraBorders(const QTextBlockFormat &format) {
    TParaBorders borders;
    for (const TBorderSide side : cBorderSides) {
        if (!format.hasProperty(borderProperty(side, 0)))
            continue;
        TParaBorder &b = borders[std::size_t(side)];
        b.style =
            static_cast<QTextFrameFormat::BorderStyle>(format.intProperty(borderProperty(side, 0)));
        b.widthPx = format.doubleProperty(borderProperty(side, 1));
        b.color = format.colorProperty(borderProperty(side, 2));
        b.spacePx = format.doubleProperty(borderProperty(side, 3));
    }
    return borders;
}

void setParaBorders(QTextBlockFormat &format, const TParaBorders &borders) {
    for (const TBorderSide side : cBorderSides) {
        const TParaBorder &b = borders[std::size_t(side)];
        for (int field = 0; field < 4; ++field)
            format.clearProperty(borderProperty(side, field));
        if (!b.present())
            continue;
        format.setProperty(borderProperty(side, 0), int(b.style));
        format.setProperty(borderProperty(side, 1), b.widthPx);
        if (b.color.isValid())
            format.setProperty(borderProperty(side, 2), b.color);
        if (b.spacePx > 0)
            format.setProperty(borderProperty(side, 3), b.spacePx);
    }
}

bool hasParaBorders(const QTextBlockFormat &format) {
    for (const TBorderSide side : cBorderSides)
        if (format.hasProperty(borderProperty(side, 0)))
            return true;
    return false;
}

} // namespace qv::zirur
