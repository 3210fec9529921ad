#include "QvLeakReport.h"
#include "QvLeakTracker.h"

#include <QMessageBox>

#include <cstdio>
#include <map>
#include <utility>

QString QvLeakReportText() {
    const auto live = QvLiveAllocations();
    if (live.empty())
        return {};
    std::map<std::pair<std::size_t, std::string>, int> counts;
    for (const auto &block : live)
        ++counts[{block.size, block.kind}];
    QString text = QStringLiteral(
        "An unexpected memory leak has occurred. The blocks still allocated are:\n\n");
    for (const auto &[key, count] : counts)
        text += QStringLiteral("%1 bytes: %2 x %3\n")
                    .arg(key.first)
                    .arg(QString::fromStdString(key.second))
                    .arg(count);
    return text;
}

void QvShowLeakReport() {
    const QString text = QvLeakReportText();
    if (text.isEmpty())
        return;
    std::fputs(text.toLocal8Bit().constData(), stderr);
    QMessageBox::critical(nullptr, QStringLiteral("Unexpected Memory Leak"), text);
}
